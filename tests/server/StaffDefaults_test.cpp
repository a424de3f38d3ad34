// New staff members saved by the staff editor into an account set made
// before the login flags defaulted to on.

#include "MethodFixture.h"

namespace {

class StaffDefaultsTest : public MethodFixture
{
};

TEST_F(StaffDefaultsTest, ANewMemberMayLogInAlsoWhereTheTableStillDefaultsTheFlagsToOff)
{
    // SQLite cannot alter a column's default in place, so the table is renamed, made again with
    // default 0 and filled from the old one. The select * copies by position: the columns listed
    // here must keep the number and order of those in the fixture's table.
    db().writer().exec(QStringLiteral(
        "alter table aa_staff rename to aa_staff_made;"
        "create table aa_staff (staffid integer primary key autoincrement, tablecode nvarchar(50), name nvarchar(50), "
        "namecode nvarchar(50), departmentname nvarchar(50), type nvarchar(50), loginflag bit default 0, "
        "loginflag_mobile bit default 0, idlemin integer);"
        "insert into aa_staff select * from aa_staff_made; drop table aa_staff_made;"));
    // Inserts one member and reads both flags back as one text, loginflag first. The reply's first
    // text is empty on success and its second is the new staffid.
    auto save = [&](const QString &columns, const QString &values) {
        const QStringList r = callTexts(
            QStringLiteral("admin"), QStringLiteral("AA_MutliTB"),
            {array({"0", "0", "1", "1"}), array({"0", "2", "1"}),
             array({"aa_staff", columns, values, "tablecode='x'", "编号", "staffid", "0"}), QJsonValue(),
             array({"xt_authoritydetail"}), array({"0"}), array({}), QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue()});
        EXPECT_EQ(r.value(0), QString());
        return db().writer()
            .scalar(QStringLiteral("select loginflag || '|' || loginflag_mobile from aa_staff where staffid = ?"), {r.value(1).toInt()})
            .toString();
    };
    EXPECT_EQ(save("tablecode,name", "'101','甲'"), QStringLiteral("1|1"));
    EXPECT_EQ(save("tablecode,name, loginflag_mobile", "'102','乙',0"), QStringLiteral("1|0"));
    // Capitals in the column list still count as naming the flag, so both zeros are kept.
    EXPECT_EQ(save("tablecode,name,LOGINFLAG,loginflag_mobile", "'103','丙',0,0"), QStringLiteral("0|0"));
}

} // namespace
