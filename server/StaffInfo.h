#pragma once

#include "KeptReads.h"
#include "SqliteDb.h"

#include <QString>

// The most idle minutes a staff member may have: a day. They set the
// program's idle lock and how long the server keeps an unused login.
inline constexpr int kMostIdleMinutes = 24 * 60;

inline QString idleMinutesRefusal()
{
    return QStringLiteral("离开锁定时间应为0到%1之间的整数分钟！").arg(kMostIdleMinutes);
}

// The operator a client has logged in, as the server's checks need it.
struct StaffInfo {
    int id = 0;
    QString name;
    QString role;
    QString department;

    bool isAdministrator() const { return role.contains(QStringLiteral("管理员")); }

    // Administrators hold every right; the others the codes granted to them.
    bool hasRight(SqliteDb &db, const QString &code) const
    {
        if (isAdministrator())
            return true;
        return db.scalar(QStringLiteral("select count(*) from xt_authoritydetail where staffid = ? and tablecode = ?"),
                         {id, code})
                   .toLongLong() > 0;
    }

    static StaffInfo load(SqliteDb &db, int staffId)
    {
        return KeptReads::keptOrRead<StaffInfo>(db.keptReads(), KeptReads::Staff, QString::number(staffId), [&] {
            StaffInfo out;
            SqliteStatement st =
                db.prepare(QStringLiteral("select name, type, departmentname from aa_staff where staffid = ?"));
            st.bind(1, staffId);
            if (st.step()) {
                out.id = staffId;
                out.name = st.text(0);
                out.role = st.text(1);
                out.department = st.text(2);
            }
            return out;
        });
    }
};
