#pragma once

#include "ServerHarness.h"
#include "SqliteDb.h"
#include "StaffPasswords.h"

#include <QString>

// Staff members first .. first + count - 1 added to the demo account set
// beside the server, all of one type with one password and 30 idle
// minutes, as the staff editor leaves them: the crowds of the login tests.
inline void seedStaff(const ServerHarness &server, int first, int count, const QString &password,
                      const QString &type = QStringLiteral("收款人"))
{
    SqliteDb db(server.dataDir() + QStringLiteral("/account_1.db"), SqliteDb::Mode::ReadWrite);
    db.exec(QStringLiteral("pragma busy_timeout = 10000; begin immediate"));
    const QString hash = StaffPasswords::hash(password);
    for (int id = first; id < first + count; ++id) {
        SqliteStatement st = db.prepare(QStringLiteral(
            "insert into aa_staff (staffid, tablecode, name, departmentname, type, loginflag, idlemin) values (?, ?, ?, '营业厅', ?, 1, 30)"));
        st.bindAll({id, QStringLiteral("S%1").arg(id), QStringLiteral("员工%1").arg(id), type});
        st.run();
        StaffPasswords::store(db, id, hash);
    }
    db.exec(QStringLiteral("commit"));
}
