// The customer requests as the texts they send, the list fragments, and the
// same requests against the stand-in server.

#include "../core/OperatorSession.h"
#include "RequestTexts.h"
#include "basedata/BaseDataWrites.h"
#include "basedata/CustomerFilters.h"
#include "basedata/CustomerRequests.h"
#include "core/DataFetch.h"
#include "core/SessionState.h"

#include <gtest/gtest.h>

namespace {

// The columns in the order of the values. tablecode is not among them because its place varies: it
// comes first when a number is given and last when the server assigns one.
const QString kAllColumns = QStringLiteral(
    "name,namecode,linkman,phone,adr,remark,s_curqty1,s_lostqty1,s_price1,s_curqty2,s_lostqty2,s_price2,"
    "s_curqty3,s_lostqty3,s_price3,s_curqty4,s_lostqty4,s_price4,s_curqty5,s_lostqty5,s_price5,s_curqty6,s_lostqty6,s_price6,"
    "chargetype,cycledays,nextdate,companytypeid,idcard,q_qty1,q_price1,q_qty2,q_price2");

// The base record of these tests. Its number is empty, fields not set here are sent as 0 or as
// empty text, and 0.80 keeps its trailing zero, which matters when values are compared as text or
// as numbers.
CompanyRecord resident()
{
    CompanyRecord r;
    r.name = "王一";
    r.namecode = "WY";
    r.linkman = "王一";
    r.phone = "13900000001";
    r.adr = "人民路1号";
    r.curQty[0] = "120";
    r.price[0] = "2.8";
    r.price[1] = "0.80";
    r.chargeType = 1;
    r.cycleDays = "5";
    r.nextDate = "2024-03-05";
    r.companyTypeId = 2;
    return r;
}

TEST(CustomerRequests, InsertsAsGoldenTexts)
{
    CompanyRecord blanks = resident();
    blanks.tablecode = "   ";   // blanks only: the server numbers the customer

    CompanyRecord quoted = resident();
    quoted.tablecode = " A'01 ";
    quoted.name = "O'Neil";
    quoted.remark = "旧'表";
    quoted.curQty[0] = "-3";   // not a number or negative: 0
    quoted.lostQty[2] = "abc";
    quoted.customPrice2 = "1.50";
    // A missing date and category 0 are both sent as NULL, while payment kind 0 is a real value
    // and is sent as 0.
    quoted.nextDate.clear();
    quoted.companyTypeId = 0;
    quoted.chargeType = 0;
    // 45 goes through unchanged: building the request does not check the range, and kind 0 is not
    // bound to 0 to 31 anyway.
    quoted.cycleDays = "45";

    // The request texts are the table, columns, values, duplicate condition, label and key column,
    // then 1 or 0 for whether the server is to assign the number, another 1, and the operator id.
    const struct {
        const char *what;
        CompanyRecord record;
        QStringList request;
    } cases[] = {
        {"empty number", resident(),
         {"aa_company", kAllColumns + ",tablecode",
          "'王一','WY','王一','13900000001','人民路1号','',120,0,2.8,0,0,0.80,0,0,0,0,0,0,0,0,0,0,0,0,1,5,'2024-03-05',2,'',0,0,0,0",
          "tablecode=''", "客户户号", "companyid", "1", "1", "7"}},
        {"blank number", blanks,
         {"aa_company", kAllColumns + ",tablecode",
          "'王一','WY','王一','13900000001','人民路1号','',120,0,2.8,0,0,0.80,0,0,0,0,0,0,0,0,0,0,0,0,1,5,'2024-03-05',2,'',0,0,0,0",
          "tablecode=''", "客户户号", "companyid", "1", "1", "7"}},
        {"given number with quotes", quoted,
         {"aa_company", "tablecode," + kAllColumns,
          "'A''01','O''Neil','WY','王一','13900000001','人民路1号','旧''表',0,0,2.8,0,0,0.80,0,0,0,0,0,0,0,0,0,0,0,0,0,45,NULL,NULL,'',0,0,0,1.50",
          "tablecode='A''01'", "客户户号", "companyid", "0", "1", "7"}},
    };
    for (const auto &c : cases) {
        // 7 is the operator id and comes back as the last text. Counting commas below compares
        // columns with values only because no value in these records contains a comma.
        const QStringList r = texts(CustomerInsertRequest(c.record, 7));
        EXPECT_EQ(r, c.request) << c.what;
        // With an empty number the columns are one more than the values.
        EXPECT_EQ(r[1].count(',') - r[2].count(','), r[6] == "1" ? 1 : 0) << c.what;
    }
}

// The update sends just the columns whose values differ, and with no difference there is no
// request at all. The duplicate condition names the new number if that changed and is companyid<0
// otherwise.
TEST(CustomerRequests, UpdatesSendTheChangedFieldsOnly)
{
    CompanyRecord loaded = resident();
    loaded.tablecode = "KH0001";
    // Each case starts from a copy of the loaded record, so it differs only in what its lambda
    // changes.
    auto with = [&](auto change) {
        CompanyRecord r = loaded;
        change(r);
        return r;
    };
    const struct {
        const char *what;
        CompanyRecord now;
        QString set, duplicate;   // set empty: no request at all
    } cases[] = {
        {"nothing", loaded, "", ""},
        {"numbers compared as numbers", with([](CompanyRecord &r) { r.price[0] = "2.80"; r.price[1] = ".8"; r.curQty[0] = "120.0"; }), "", ""},
        {"number trimmed", with([](CompanyRecord &r) { r.tablecode = " KH0001 "; }), "", ""},
        {"one field", with([](CompanyRecord &r) { r.remark = "新表"; }), "remark='新表'", "companyid<0"},
        {"category cleared", with([](CompanyRecord &r) { r.companyTypeId = 0; }), "companytypeid=NULL", "companyid<0"},
        {"next date cleared", with([](CompanyRecord &r) { r.nextDate.clear(); }), "nextdate=NULL", "companyid<0"},
        {"number changed", with([](CompanyRecord &r) { r.tablecode = " K'2 "; }), "tablecode='K''2'", "tablecode='K''2'"},
        {"in the update's order",
         with([](CompanyRecord &r) {
             // The fields are set here in a different order from the expected text: the set list
             // follows the builder's own column order, not the order of the changes.
             r.cycleDays = "30";
             r.chargeType = 0;
             r.nextDate = "2024-04-05";
             r.customQty1 = "2";
             // The array counts from 0 and the columns from 1, so price[5] is sent as s_price6.
             r.price[5] = "1";
             r.idcard = "110";
             r.name = "王'二";
             r.companyTypeId = 5;
         }),
         "name='王''二',companytypeid=5,idcard='110',s_price6=1,q_qty1=2,nextdate='2024-04-05',chargetype=0,cycledays=30",
         "companyid<0"},
    };
    for (const auto &c : cases) {
        const auto request = CustomerUpdateRequest(9, loaded, c.now);
        // An empty set text marks the cases without a request; there is nothing to compare
        // further, so the loop moves on.
        if (c.set.isEmpty()) {
            EXPECT_FALSE(request.has_value()) << c.what;
            continue;
        }
        ASSERT_TRUE(request.has_value()) << c.what;
        EXPECT_EQ(texts(*request), (QStringList{"aa_company", c.set, "companyid=9", c.duplicate, "companyid=9"})) << c.what;
    }
    // The editor asks about a number typed with a blank; the save then finds nothing to send.
    EXPECT_TRUE(CompanyRecordChanged(loaded, with([](CompanyRecord &r) { r.tablecode = "KH0001 "; })));
    // The view's own columns never count as a change.
    EXPECT_FALSE(CompanyRecordChanged(loaded, with([](CompanyRecord &r) { r.newDate = "2024-01-01"; r.companyTypeName = "x"; })));
}

// The number is checked first, then the name, then the days. The first case has both a blank
// number and no name and must report the number; the empty name with day 45 must report the name.
// A number of blanks counts as empty, but a name of one blank passes.
TEST(CustomerRequests, SaveChecksInTheirOrder)
{
    auto with = [](auto change) {
        CompanyRecord r = resident();
        r.tablecode = "KH0001";
        change(r);
        return r;
    };
    const struct {
        const char *what;
        CompanyRecord record;
        // A blank number is refused only when modifying; on insert it is allowed, because the
        // server then assigns one.
        bool asModify;
        const char *message;   // nullptr: passes
        // The field that gets the focus after a refusal. Cases that pass never reach this
        // comparison, so their value has no effect.
        CustomerField focus;
    } cases[] = {
        {"blank number on modify", with([](CompanyRecord &r) { r.tablecode = "  "; r.name.clear(); }), true, "客户户号不能为空！", CustomerField::Code},
        {"blank number on insert", with([](CompanyRecord &r) { r.tablecode = "  "; }), false, nullptr, CustomerField::Code},
        {"empty name", with([](CompanyRecord &r) { r.name.clear(); r.cycleDays = "45"; }), false, "户名不能为空！", CustomerField::Name},
        {"blank name", with([](CompanyRecord &r) { r.name = " "; }), false, nullptr, CustomerField::Name},
        {"kind 1 day 45", with([](CompanyRecord &r) { r.cycleDays = "45"; }), true, "天数/日期请填写0至31之间的整数！", CustomerField::CycleDays},
        {"kind 1 day 5.5", with([](CompanyRecord &r) { r.cycleDays = "5.5"; }), true, "天数/日期请填写0至31之间的整数！", CustomerField::CycleDays},
        {"kind 15 empty", with([](CompanyRecord &r) { r.chargeType = 15; r.cycleDays = ""; }), true, "天数/日期请填写0至31之间的整数！", CustomerField::CycleDays},
        {"kind 1 day 31", with([](CompanyRecord &r) { r.cycleDays = "31"; }), true, nullptr, CustomerField::Code},
        {"kind 1 day 0", with([](CompanyRecord &r) { r.cycleDays = "0"; }), true, nullptr, CustomerField::Code},
        {"kind 0 days 45", with([](CompanyRecord &r) { r.chargeType = 0; r.cycleDays = "45"; }), true, nullptr, CustomerField::Code},
    };
    for (const auto &c : cases) {
        const auto stop = CheckCustomerSave(c.record, c.asModify);
        if (!c.message) {
            EXPECT_FALSE(stop.has_value()) << c.what;
            continue;
        }
        ASSERT_TRUE(stop.has_value()) << c.what;
        EXPECT_EQ(stop->message, QString::fromUtf8(c.message)) << c.what;
        EXPECT_EQ(stop->focus, c.focus) << c.what;
    }
}

// The first element decides: a text that is not empty is a refusal, with done and failed both
// false. If it is empty and an id is expected, the second element must be a positive number, so
// "0", "x" and "" all count as failed. A first element that is no string, or an empty reply, is a
// failure too.
TEST(CustomerRequests, RepliesAreReadMessageFirst)
{
    const struct {
        QJsonArray reply;
        // Without withId a single empty text is already a success, as for updates.
        bool withId, done, failed;
        const char *message;
        // newId stays -1 unless a valid key was read.
        int id;
        const char *number;
    } cases[] = {
        {{"", "12", "KH0401"}, true, true, false, "", 12, "KH0401"},
        // A refusal with "" where the key would be: its text is shown, never "保存失败！".
        {{"客户户号【A01】已存在！", "", ""}, true, false, false, "客户户号【A01】已存在！", -1, ""},
        {{"客户户号【A01】已存在！", "0", ""}, true, false, false, "客户户号【A01】已存在！", -1, ""},
        {{"", "", ""}, true, false, true, "", -1, ""},
        {{"", "x", ""}, true, false, true, "", -1, ""},
        {{"", "0", ""}, true, false, true, "", -1, ""},
        {{12}, true, false, true, "", -1, ""},
        {{}, false, false, true, "", -1, ""},
        {{""}, false, true, false, "", -1, ""},
        {{"修改失败"}, false, false, false, "修改失败", -1, ""},
    };
    for (const auto &c : cases) {
        const WriteOutcome o = ReadWriteReply(c.reply, c.withId);
        // The joined reply names the failing case in the output.
        const std::string what = texts(c.reply).join('|').toStdString();
        EXPECT_EQ(o.done, c.done) << what;
        EXPECT_EQ(o.failed, c.failed) << what;
        EXPECT_EQ(o.message, QString::fromUtf8(c.message)) << what;
        EXPECT_EQ(o.newId, c.id) << what;
        EXPECT_EQ(o.number, QString::fromUtf8(c.number)) << what;
    }
}

TEST(CustomerRequests, CategoryMovesAndRowIds)
{
    // A move touches only companytypeid. Its duplicate condition is companyid=0, so the key 9 of
    // the moved row cannot match it.
    EXPECT_EQ(texts(CustomerCategoryMoveRequest(9, 4)),
              (QStringList{"aa_company", "companytypeid=4", "companyid=9", "companyid=0", "companyid=9"}));
    // Both 0 and -1 stand for no category and are written as null.
    for (int none : {0, -1})
        EXPECT_EQ(texts(CustomerCategoryMoveRequest(9, none))[1], "companytypeid=null");
    EXPECT_EQ(CustomerKeyWhere(12), "companyid=12");

    EXPECT_EQ(ParseRowId("12"), 12);
    // The whole text has to be a positive number in plain digits: signs, exponents, a trailing
    // blank and full-width digits are refused, and 99999999999 does not fit into a 32-bit int.
    for (const char *bad : {"", "0", "-1", "1 or 1=1", "12 ", "1e3", "+5", "99999999999", "１２"})
        EXPECT_FALSE(ParseRowId(QString::fromUtf8(bad)).has_value()) << bad;
}

TEST(CustomerRequests, PaymentCycleKinds)
{
    // The kinds are numbered from 0 without gaps up to the count. Since 16 must be refused below,
    // the count can be 16 at most; adding a kind numbered 16 means changing that check as well.
    for (int k = 0; k < kPaymentCycleKindCount; ++k)
        EXPECT_TRUE(PaymentCycleKindOf(k).has_value()) << k;
    EXPECT_EQ(PaymentCycleCaption(PaymentCycleKind::FixedDays), "固定天数");
    EXPECT_EQ(PaymentCycleCaption(PaymentCycleKind::EveryYearAndHalf), "固定一年半日期");
    EXPECT_FALSE(PaymentCycleKindOf(16).has_value());
    EXPECT_FALSE(PaymentCycleKindOf(-1).has_value());
}

// The fragments are compared character by character, including leading and trailing blanks. A null
// node or the root adds no category condition, while a real category adds a prefix match on its
// levelcode. ShowAll together with a keyword gives no condition at all.
TEST(CustomerFilters, SearchFragmentsOfTheSevenModes)
{
    CompanyTypeNode category;
    category.id = 3;
    // The quote in the code shows that category codes are escaped just like typed keywords.
    category.levelcode = "01'02";
    const CompanyTypeNode root = CategoryRootNode();
    using M = CustomerSearchMode;
    const struct {
        M mode;
        const char *keyword;
        const CompanyTypeNode *node;
        const char *where;   // nullptr: the search does nothing
    } cases[] = {
        {M::ByCode, "", nullptr, " 1=1"},
        {M::ShowAll, "", &category, " 1=1 and a.levelcode like '01''02%'"},
        {M::ByCode, "K'1", nullptr, " a.tablecode like '%K''1%'"},
        {M::ByName, "王", &root, " (a.name like '%王%' or a.namecode like '%王%')"},
        {M::ByLinkman, "李", &category, " a.linkman like '%李%' and a.levelcode like '01''02%'"},
        {M::ByPhone, "139", nullptr, " (a.phone like '%139%')"},
        {M::ByAddress, "路", nullptr, " a.adr like '%路%' "},
        {M::Fuzzy, "1",
         nullptr, " (a.tablecode like '%1%' or  (a.name like '%1%' or a.namecode like '%1%') or a.linkman like '%1%' or "
                  "a.phone like '%1%' or a.adr like '%1%')"},
        {M::ShowAll, "王", &category, nullptr},
    };
    for (const auto &c : cases) {
        const auto where = CustomerSearchWhere(c.mode, QString::fromUtf8(c.keyword), c.node);
        // A null where means the search must not run, which is different from an empty condition
        // that would list everything.
        if (!c.where) {
            EXPECT_FALSE(where.has_value()) << c.keyword;
            continue;
        }
        ASSERT_TRUE(where.has_value()) << c.keyword;
        EXPECT_EQ(*where, QString::fromUtf8(c.where)) << c.keyword;
    }

    EXPECT_EQ(PickerSearchWhere("O'N", &category),
              "1=1 and (tablecode like '%O''N%' or name like '%O''N%' or namecode like '%O''N%' or linkman like '%O''N%' "
              "or phone like '%O''N%' or remark like '%O''N%' or adr like '%O''N%') and a.levelcode like '01''02%'");
    EXPECT_EQ(CategoryClickWhere(category), " (levelcode like '01''02%')");
    // For the root, a click gives companyid>0 while ShowAllWhere gives an empty text; both select
    // without regard to category.
    EXPECT_EQ(CategoryClickWhere(root), "companyid>0");
    EXPECT_EQ(ShowAllWhere(&category), "levelcode like '01''02%'");
    EXPECT_EQ(ShowAllWhere(&root), "");
    EXPECT_EQ(ShowAllWhere(nullptr), "");
    // The key columns are put in front without looking for repeats, so tablecode appears twice
    // when the caller also asks for it.
    EXPECT_EQ(CustomerListFields({"tablecode", "name"}), "companyid,tablecode,companytypeid,tablecode,name");
    EXPECT_EQ(ReminderListFields({"name"}), "companyid,tablecode,name");
}

TEST(CustomerFilters, ReminderAndUnpaidConditions)
{
    // A limit of 7 takes dates from today up to seven days ahead and also everything overdue,
    // where the difference is negative. Rows without a next date are left out.
    EXPECT_EQ(ReminderWhere(7), " nextdate is not null and (datediff(d,convert(nvarchar,getdate(),23),nextdate) between 0 and 7"
                                " or datediff(d,convert(nvarchar,getdate(),23),nextdate)<0)");
    // The default is the first day of the month of the given date: 15 March gives 1 March.
    EXPECT_EQ(UnpaidDefaultDate(QDate(2024, 3, 15)), QDate(2024, 3, 1));
    const QDate d(2024, 3, 1);
    EXPECT_EQ(UnpaidWhere(UnpaidKind::NeverPaid, d), " newdate is null");
    EXPECT_EQ(UnpaidWhere(UnpaidKind::NotPaidSince, d), " newdate<='2024-03-01'");
    // The brackets keep the or together when a category condition is appended with and.
    EXPECT_EQ(UnpaidWhere(UnpaidKind::Either, d), " (newdate is null or newdate<='2024-03-01')");
}

// The requests against the demo account set of the stand-in.
class CustomerServerTest : public ::testing::Test
{
protected:
    void SetUp() override { op.login(1); }

    // Reads the customer view in its usual order. ASSERT cannot be used in a function that returns
    // a value, so a failed fetch is reported with EXPECT together with its condition.
    rpc::DataSet read(const QString &where, const QString &fields = QStringLiteral("*"))
    {
        auto fetched = FetchDataSet(0, kCustomerView, fields, kCustomerOrder, 1, where);
        EXPECT_TRUE(fetched) << where.toStdString();
        return *fetched;
    }
    OperatorSession op;
};

// One customer goes through its whole life here: inserted without a number, read back, refused as
// a twin, updated, and refused again when given another customer's number. Each step uses the row
// left by the one before.
TEST_F(CustomerServerTest, SavedCustomersReadBackUnchanged)
{
    CompanyRecord r = resident();
    r.name = "O'Neil";
    const WriteOutcome added = InsertNumberedRow(CustomerInsertRequest(r, Session().OperatorId));
    ASSERT_TRUE(added.done) << added.message.toStdString();
    // The record has no number of its own, so this one was assigned by the server and is needed
    // for the comparisons below.
    EXPECT_FALSE(added.number.isEmpty());

    // The row as the editor loads it is the record it saved: "5" comes back
    // as 5 and 0.80 as 0.8, so nothing counts as changed and the 0-31 check passes.
    const rpc::DataSet row = read(CustomerKeyWhere(added.newId));
    ASSERT_EQ(row.recordCount(), 1);
    const CompanyRecord loaded = CompanyRecordFromRow(row, 0);
    EXPECT_EQ(loaded.tablecode, added.number);
    EXPECT_EQ(loaded.cycleDays, "5");
    EXPECT_EQ(loaded.price[1], "0.8");
    EXPECT_EQ(loaded.curQty[0], "120");
    EXPECT_EQ(loaded.chargeTypeCaption, "固定每月日期");
    // A customer just added has no newdate, which is the state the NeverPaid condition looks for.
    EXPECT_TRUE(loaded.newDate.isEmpty());
    CompanyRecord typed = r;
    // r still has an empty number. Without this line tablecode would show up as changed, and the
    // comparison is meant to cover the typed values.
    typed.tablecode = added.number;
    EXPECT_EQ(ChangedCompanyColumns(loaded, typed), QStringList{});
    EXPECT_FALSE(CheckCustomerSave(loaded, true).has_value());

    // A second customer under the same number: the server's text, shown as it is.
    CompanyRecord twin = r;
    // With a number given, the insert carries it in its duplicate condition, and the first
    // customer already has it.
    twin.tablecode = added.number;
    const WriteOutcome refused = InsertNumberedRow(CustomerInsertRequest(twin, Session().OperatorId));
    EXPECT_FALSE(refused.done);
    EXPECT_FALSE(refused.failed);
    EXPECT_EQ(refused.message, QStringLiteral("客户户号【%1】已存在！").arg(added.number));

    // One field, the category cleared and the next date removed.
    CompanyRecord now = loaded;
    now.remark = "新'表";
    now.companyTypeId = 0;
    now.nextDate.clear();
    const auto update = CustomerUpdateRequest(added.newId, loaded, now);
    ASSERT_TRUE(update.has_value());
    const WriteOutcome changed = UpdateRow(*update);
    ASSERT_TRUE(changed.done) << changed.message.toStdString();
    // Read afresh from the server, so the checks below see what was stored and not what was sent.
    const CompanyRecord again = CompanyRecordFromRow(read(CustomerKeyWhere(added.newId)), 0);
    EXPECT_EQ(again.remark, "新'表");
    EXPECT_EQ(again.companyTypeId, 0);
    EXPECT_TRUE(again.nextDate.isEmpty());
    // No changed columns means that the cleared category and date came back in the same form the
    // record holds them.
    EXPECT_EQ(ChangedCompanyColumns(again, now), QStringList{});

    // A number another customer has is refused on update too.
    now.tablecode = "KH0001";
    // Compared with again, only the number differs, so nothing but the number can cause the
    // refusal. KH0001 has to belong to another customer of the demo data.
    const WriteOutcome taken = UpdateRow(*CustomerUpdateRequest(added.newId, again, now));
    EXPECT_FALSE(taken.done);
    // In the insert's words.
    EXPECT_EQ(taken.message, QStringLiteral("客户户号【KH0001】已存在！"));
}

// Runs the fragments as real conditions, so a mistake in their syntax or in a column name shows up
// here, where the text comparisons could not notice it.
TEST_F(CustomerServerTest, FragmentsRunOnTheServer)
{
    // The number of all customers is the yardstick for every condition below that should not
    // filter anything.
    const int all = read("companyid>0", "companyid").recordCount();
    EXPECT_GE(all, 300);
    // The same customer by every mode that reaches its number or name.
    const CompanyRecord first = CompanyRecordFromRow(read(CustomerKeyWhere(1)), 0);
    using M = CustomerSearchMode;
    for (M mode : {M::ByCode, M::Fuzzy})
        EXPECT_GE(read(*CustomerSearchWhere(mode, first.tablecode, nullptr), "companyid").recordCount(), 1);
    EXPECT_GE(read(*CustomerSearchWhere(M::ByName, first.name, nullptr), "companyid").recordCount(), 1);
    EXPECT_GE(read(*CustomerSearchWhere(M::ByPhone, first.phone, nullptr), "companyid").recordCount(), 1);
    EXPECT_GE(read(*CustomerSearchWhere(M::ByAddress, first.adr, nullptr), "companyid").recordCount(), 1);
    EXPECT_GE(read(*CustomerSearchWhere(M::ByLinkman, first.linkman, nullptr), "companyid").recordCount(), 1);
    // The quote in the keyword would end the SQL text early if it were not doubled; here it has to
    // give an ordinary empty result.
    EXPECT_EQ(read(*CustomerSearchWhere(M::ByName, "无'此人", nullptr), "companyid").recordCount(), 0);
    EXPECT_EQ(read(PickerSearchWhere("", nullptr), "companyid").recordCount(), all);

    // A category lists its own customers and those of its subcategories.
    CompanyTypeNode residents;
    residents.id = 1;
    residents.levelcode = "01";
    CompanyTypeNode town;
    town.id = 2;
    // 0101 begins with 01, so the prefix match for the parent also finds the customers of this
    // category, but not the other way round.
    town.levelcode = "0101";
    const int inResidents = read(CategoryClickWhere(residents), "companyid").recordCount();
    const int inTown = read(CategoryClickWhere(town), "companyid").recordCount();
    EXPECT_GT(inTown, 0);
    // Strictly more, so the parent must have customers outside this one subcategory.
    EXPECT_GT(inResidents, inTown);
    EXPECT_EQ(read(ShowAllWhere(&town), "companyid").recordCount(), inTown);
    // An empty keyword leaves just the category condition, so the search, the click and
    // ShowAllWhere must all count the same rows.
    EXPECT_EQ(read(*CustomerSearchWhere(M::ByCode, "", &town), "companyid").recordCount(), inTown);
    EXPECT_EQ(read(CategoryClickWhere(CategoryRootNode()), "companyid").recordCount(), all);

    // The demo shows due customers and unpaid ones on the first run.
    const QDate monthStart = UnpaidDefaultDate(QDate::currentDate());
    const int never = read(UnpaidWhere(UnpaidKind::NeverPaid, monthStart), "companyid").recordCount();
    const int since = read(UnpaidWhere(UnpaidKind::NotPaidSince, monthStart), "companyid").recordCount();
    EXPECT_GT(never, 0);
    EXPECT_GT(since, 0);
    // The two groups cannot overlap: a null newdate never satisfies newdate<=, so the counts
    // simply add up.
    EXPECT_EQ(read(UnpaidWhere(UnpaidKind::Either, monthStart), "companyid").recordCount(), never + since);
    // The suffix starts with its own and, so it can be appended directly to any of these
    // conditions; the same condition written out by hand must give the same count.
    EXPECT_EQ(read(UnpaidWhere(UnpaidKind::NeverPaid, monthStart) + CategorySuffix(&town), "companyid").recordCount(),
              read(UnpaidWhere(UnpaidKind::NeverPaid, monthStart) + " and a.levelcode like '0101%'", "companyid").recordCount());
}

TEST_F(CustomerServerTest, TheCounterCountsTheReminderRows)
{
    // The demo account set looks 7 days ahead.
    auto fetched2 = FetchDataSet(0, kCustomerView, ReminderListFields({"name", "nextdate"}), kReminderOrder, 1, ReminderWhere(7));
    ASSERT_TRUE(fetched2);
    const rpc::DataSet due = *fetched2;
    EXPECT_GT(due.recordCount(), 0);
    // ISO dates have a fixed width with the year first, so comparing them as text gives the order
    // of the dates.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString limit = QDate::currentDate().addDays(7).toString(Qt::ISODate);
    for (int i = 0; i < due.recordCount(); ++i)
        EXPECT_LE(due.value(i, QStringLiteral("nextdate")).toString(), limit);
    // The first row must already be overdue, which needs both an overdue customer in the demo data
    // and an order that puts the earlier dates first.
    EXPECT_LT(due.value(0, QStringLiteral("nextdate")).toString(), today);   // overdue ones too

    // The counter comes from a call of its own, so this holds only while the server counts with
    // the same 7 days and the same condition as the list. It sends the number as text in the first
    // element.
    const QJsonArray counted = Session().Proxy->XT_Warndata().value();
    ASSERT_FALSE(counted.isEmpty());
    EXPECT_EQ(counted.at(0).toString(), QString::number(due.recordCount()));
}

} // namespace
