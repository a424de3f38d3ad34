// The staff editor's save request (the eleven arrays of AA_MutliTB) as the
// server receives it, and the rights matrix that supplies its rights.

#include "basedata/RightsMatrix.h"
#include "basedata/StaffRequests.h"

#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Pins the exact argument text that NewStaffArrays and ModifiedStaffArrays build for saving a
// staff member, and the rights lists that RightsMatrix derives from loaded codes and later ticks.
// The array tests turn the whole nested result into compact JSON and compare it with one golden
// string, so a change in order, in quoting or from null to an empty array shows up. The matrix
// tests load codes, apply the operator's steps and read granted() and revoked(), the same kind of
// code lists that the array tests pass in by hand.
std::string json(const QJsonArray &a)
{
    return QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString();
}

// One granted right takes five consecutive strings in a flat list, so this text has no brackets of
// its own and is spliced between those of a golden. The count in the array before it counts
// rights, not strings: two rights give "2" and then ten strings.
const char *const kRightItem0100310 = R"("tablecode","'0100310'","authoritydetailid=0","","authoritydetailid")";

// With an empty number the second array starts with "1", tablecode ends the field list without a
// value of its own, and the duplicate test reads tablecode=''. With the number A'01 the array
// starts with "0", and the quoted form 'A''01' leads the values and stands in the test.
TEST(StaffArrays, ANewMemberSendsWhatIsFilledInAndTheTableDefaultsTheTickedFlags)
{
    // Empty texts are left out. The flags work the other way round: a ticked one is left out and
    // an unticked one is sent as an unquoted 0. The third case therefore sends its number, its
    // name and loginflag_mobile only.
    const struct {
        const char *what;
        StaffValues member;
        QStringList rights;
        std::string golden;
    } cases[] = {
        {"numbered by the server, both flags ticked",
         {"", "王五", "WW", "收费一部", "管理员", true, true},
         {"0100310"},
         std::string(R"([["0","0","1","1"],["1","2","7"],)"
                     R"(["aa_staff","name,namecode,departmentname,type,tablecode","'王五','WW','收费一部','管理员'","tablecode=''","编号","staffid","0"],)"
                     R"(null,["xt_authoritydetail"],["1"],[)") +
             kRightItem0100310 + "],null,null,null,null]"},
        {"own number with a quote, empty fields and unticked flags left out or sent as 0",
         {"A'01", "O'Neil", "", "", "收款人", false, false},
         {},
         R"([["0","0","1","1"],["0","2","7"],)"
         R"(["aa_staff","tablecode,name,type,loginflag,loginflag_mobile","'A''01','O''Neil','收款人',0,0","tablecode='A''01'","编号","staffid","0"],)"
         R"(null,["xt_authoritydetail"],["0"],[],null,null,null,null])"},
        {"only the mobile flag unticked",
         {"009", "赵六", "", "", "", true, false},
         {"0100102", "0101704"},
         R"([["0","0","1","1"],["0","2","7"],)"
         R"(["aa_staff","tablecode,name,loginflag_mobile","'009','赵六',0","tablecode='009'","编号","staffid","0"],)"
         R"(null,["xt_authoritydetail"],["2"],)"
         R"(["tablecode","'0100102'","authoritydetailid=0","","authoritydetailid",)"
         R"("tablecode","'0101704'","authoritydetailid=0","","authoritydetailid"],null,null,null,null])"},
    };
    for (const auto &k : cases)
        EXPECT_EQ(json(NewStaffArrays(k.member, k.rights, 7)), k.golden) << k.what;
}

// The rights changes hold the granted codes first and the revoked ones second. A granted code
// becomes a five-string item after the first count; a revoked one becomes a where condition after
// the third count, as in "2" followed by two conditions on staffid=12.
TEST(StaffArrays, AModificationSendsTheChangedFieldsAndTheChangedRights)
{
    // One flag is on and the other off, so the cases cover both directions: switching off sends 0,
    // switching on sends -1.
    const StaffValues loaded{"002", "张明", "ZM", "收费一部", "收款人", true, false};
    // Works on a copy, so a case differs from the loaded values only in what its lambda sets.
    auto with = [&](auto change) {
        StaffValues v = loaded;
        change(v);
        return v;
    };
    // The second element of array 0 is "1" when a field changed and "0" when only rights did. The
    // duplicate test carries the new number if the number changed, otherwise staffid<0.
    const struct {
        const char *what;
        StaffValues now;
        StaffRightChanges rights;
        std::string golden;
    } cases[] = {
        {"name, pc flag off and mobile flag on",
         with([](StaffValues &v) {
             v.name = "张'明";
             v.pcLogin = false;
             v.mobileLogin = true;
         }),
         {},
         R"([["1","1","1","1"],["0","3","7"],null,)"
         R"(["aa_staff","name='张''明',loginflag=0,loginflag_mobile=-1","staffid=12","staffid<0","staffid=12","staffid","12"],)"
         R"(["xt_authoritydetail"],["0"],[],["0"],[],["0"],[]])"},
        {"a new number with a quote is tested for duplicates quoted",
         with([](StaffValues &v) { v.number = "0'2"; }),
         {},
         R"([["1","1","1","1"],["0","3","7"],null,)"
         R"(["aa_staff","tablecode='0''2'","staffid=12","tablecode='0''2'","staffid=12","staffid","12"],)"
         R"(["xt_authoritydetail"],["0"],[],["0"],[],["0"],[]])"},
        {"only rights: an empty set list and 0 in array 0",
         loaded,
         {{"0100310"}, {"0100702", "0101202"}},
         std::string(R"([["1","0","1","1"],["0","3","7"],null,)"
                     R"(["aa_staff","","staffid=12","staffid<0","staffid=12","staffid","12"],)"
                     R"(["xt_authoritydetail"],["1"],[)") +
             kRightItem0100310 +
             R"(],["0"],[],["2"],["staffid=12 and tablecode='0100702'","staffid=12 and tablecode='0101202'"]])"},
        {"every field",
         {"X1", "李四", "LS", "财务部", "主管/管理员", false, true},
         {},
         R"([["1","1","1","1"],["0","3","7"],null,)"
         R"(["aa_staff","tablecode='X1',name='李四',namecode='LS',departmentname='财务部',type='主管/管理员',loginflag=0,loginflag_mobile=-1",)"
         R"("staffid=12","tablecode='X1'","staffid=12","staffid","12"],)"
         R"(["xt_authoritydetail"],["0"],[],["0"],[],["0"],[]])"},
    };
    for (const auto &k : cases)
        EXPECT_EQ(json(ModifiedStaffArrays(12, loaded, k.now, k.rights, 7)), k.golden) << k.what;
}

TEST(StaffArrays, TheFlagsOfTheListAndOfTheEditorBothReadAsOnOrOff)
{
    // A leading blank must not turn a flag off.
    for (const char *on : {"-1", "1", " 1"})
        EXPECT_TRUE(StaffFlagIsOn(QString::fromLatin1(on))) << on;
    for (const char *off : {"0", "", "x"})
        EXPECT_FALSE(StaffFlagIsOn(QString::fromLatin1(off))) << off;
    // The given id is excluded, and the pattern also matches a combined type such as 主管/管理员.
    EXPECT_EQ(OtherAdministratorsWhere(4), QStringLiteral("type like '%管理员%' and staffid<>4"));
    EXPECT_EQ(json(ResetStaffPasswordRequest(4, 1, "admin")), R"(["1","","","1","4","admin"])");
}

// The matrix after a load of loadedCodes and the operator's steps.
struct MatrixCase {
    const char *what;
    QStringList loadedCodes;
    std::function<void(RightsMatrix &)> steps;
    // Compared as ordered lists, so the codes must come out ascending.
    QStringList granted, revoked;
};

// A code here is 01, then the row and the column in two digits each. Changes are net: granted()
// holds what is ticked now but was not loaded, revoked() what was loaded but is no longer ticked.
TEST(RightsMatrix, TogglesAndBatchTicksSendOnlyWhatDiffersFromTheLoadedTicks)
{
    // Padding to two digits gives 0100702 for column 2 and 0100711 for column 11.
    auto row7 = [] {
        QStringList codes;
        for (int a = 2; a <= 11; ++a)
            codes << QStringLiteral("01007%1").arg(a, 2, 10, QLatin1Char('0'));
        return codes;
    }();
    // toggle(row, column) counts rows from 1 and index() from 0, so toggle(3, 10) and index(2, 10)
    // both reach 0100310. row7.mid(1) drops 0100702, which was loaded and is thus no change. In
    // the last case only 0100205 lies within rows 01 to 17 and columns 02 to 11.
    const MatrixCase cases[] = {
        {"a tick on row 3 column 10", {}, [](RightsMatrix &m) { m.toggle(3, 10); }, {"0100310"}, {}},
        {"a cleared loaded tick", {"0100310", "0100702"}, [](RightsMatrix &m) { m.toggle(m.index(2, 10)); }, {}, {"0100310"}},
        {"tick then untick sends nothing", {}, [](RightsMatrix &m) { m.toggle(5, 4); m.toggle(5, 4); }, {}, {}},
        {"untick then tick a loaded one sends nothing", {"0100504"}, [](RightsMatrix &m) { m.toggle(5, 4); m.toggle(5, 4); }, {}, {}},
        {"the number and the caption columns toggle nothing", {},
         [](RightsMatrix &m) { m.toggle(m.index(0, 0)); m.toggle(m.index(0, 1)); m.toggle(QModelIndex()); }, {}, {}},
        {"添加本行所有权限 on row 7", {"0100702"}, [](RightsMatrix &m) { m.setModule(7, true); }, row7.mid(1), {}},
        {"清除本行所有权限 on row 7", {"0100702", "0100310"}, [](RightsMatrix &m) { m.setModule(7, false); }, {}, {"0100702"}},
        {"添加本列所有权限 on 导出", {"0100110"}, [](RightsMatrix &m) { m.setAction(10, true); },
         {"0100210", "0100310", "0100410", "0100510", "0100610", "0100710", "0100810", "0100910", "0101010", "0101110",
          "0101210", "0101310", "0101410", "0101510", "0101610", "0101710"}, {}},
        {"a column outside the actions changes nothing", {}, [](RightsMatrix &m) { m.setAction(1, true); m.setModule(18, true); }, {}, {}},
        {"清除所有权限 after 添加所有权限 leaves the cleared loaded ones", {"0100102", "0101711"},
         [](RightsMatrix &m) { m.setAll(true); m.setAll(false); }, {}, {"0100102", "0101711"}},
        {"codes outside the grid are neither shown nor sent", {"0200102", "0101801", "0100112", "0100101", "01001", "0100205"},
         [](RightsMatrix &m) { m.setAll(false); }, {}, {"0100205"}},
    };
    for (const MatrixCase &k : cases) {
        RightsMatrix m;
        m.load(k.loadedCodes);
        k.steps(m);
        EXPECT_EQ(m.granted(), k.granted) << k.what;
        EXPECT_EQ(m.revoked(), k.revoked) << k.what;
        // Must be false again once a tick has been undone, not just when nothing was touched.
        EXPECT_EQ(m.hasChanges(), !k.granted.isEmpty() || !k.revoked.isEmpty()) << k.what;
    }
}

TEST(RightsMatrix, ShowsTicksUnderTheActionCaptionsAndAllOfThemAreSentForACopy)
{
    RightsMatrix m;
    // One row per module; the columns are the number, the caption and ten actions in 2 to 11.
    ASSERT_EQ(m.rowCount(), 17);
    ASSERT_EQ(m.columnCount(), 12);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "序");
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "模块名称");
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), "浏览");
    EXPECT_EQ(m.headerData(11, Qt::Horizontal).toString(), "打印");
    EXPECT_EQ(m.data(m.index(16, 0)).toString(), "17");
    EXPECT_EQ(m.data(m.index(16, 1)).toString(), "修改单据编号");
    // Loaded in descending order, while ticked() returns the codes ascending.
    m.load({"0101704", "0100310"});
    m.toggle(1, 2);
    // 0101704 is module 17, column 4, hence model row 16.
    EXPECT_EQ(m.data(m.index(16, 4)).toString(), "√");
    EXPECT_EQ(m.data(m.index(16, 5)).toString(), "");
    EXPECT_FALSE(m.flags(m.index(3, 1)) & Qt::ItemIsSelectable);
    EXPECT_TRUE(m.flags(m.index(3, 2)) & Qt::ItemIsSelectable);
    // A new member made from the one shown gets every shown tick, loaded or not.
    EXPECT_EQ(m.ticked(), (QStringList{"0100102", "0100310", "0101704"}));
    EXPECT_EQ(m.granted(), QStringList{"0100102"});
    // The loaded codes must be forgotten along with the ticks; otherwise the two loaded here would
    // count as revoked.
    m.clear();
    EXPECT_TRUE(m.ticked().isEmpty());
    EXPECT_FALSE(m.hasChanges());
}

} // namespace
