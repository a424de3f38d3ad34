/*
 * Checks how SMS templates are filled from bill, detail and customer rows. Small datasets are
 * built in memory, passed to the replace functions and compared with the finished text. Bill and
 * customer templates are expanded by a fixed sequence of replacements over the whole text, so a
 * value put in early can itself be expanded by a later step; detail lines are expanded one by one
 * and joined. The company name comes from the global Session(), which the fixture sets before each
 * of its tests and restores afterwards.
 */
#include "admin/SmsExpansion.h"
#include "admin/SmsTemplates.h"
#include "core/SessionState.h"

#include <QDate>
#include <QDateTime>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

using Values = std::vector<std::pair<QString, QVariant>>;

// One row of the given columns, typed as the server's datasets type them.
rpc::DataSet Rows(const std::vector<Values> &rows)
{
    // The first row alone fixes the column names and types, so at least one row must be given.
    // Doubles become ftBcd and everything else, dates and NULL included, ftWideString; a Values
    // list that starts with NULL therefore gives a text column.
    QVector<rpc::Column> columns;
    for (const auto &[name, value] : rows.front()) {
        rpc::Column c;
        c.name = name;
        c.type = value.typeId() == QMetaType::Double ? rpc::ftBcd : rpc::ftWideString;
        columns.append(c);
    }
    rpc::DataSet data(columns, {});
    for (const Values &row : rows) {
        QVector<QVariant> v;
        for (const auto &cell : row)
            v.append(cell.second);
        // Cells go in by position and their names are not looked at again, so later rows must keep
        // the column order of the first.
        data.appendRow(v);
    }
    return data;
}

// The amounts cover the number formats: a large one with a fraction, a whole one, zero, a negative
// one, a very small one and NULL. 0.1 + 0.2 is not exactly 0.3 in binary, so amt5 shows that the
// rounding error does not reach the text.
Values BillValues()
{
    return {{"saleid", 7},
            {"companyno", "KH0007"},
            {"companyname", "王伟"},
            {"linkman", "王先生"},
            {"phone", "13812345678"},
            {"adr", "人民路5号"},
            {"zgname", "王经理"},
            {"kjname", "李芳"},
            {"skrname", "张明"},
            {"skfsname", "微信"},
            {"totalamt", 1234567.5},
            {"cnamt", "壹佰贰拾叁万肆仟伍佰陆拾柒元伍角"},
            {"amt1", 28.0},
            {"amt2", 2.25},
            {"amt3", 0.0},
            {"amt4", -3.75},
            {"amt5", 0.1 + 0.2},
            {"amt6", QVariant()},
            {"q_amt1", 5.0},
            {"q_amt2", 0.0001},
            {"remark", "按时交费"},
            {"departmentname", "营业厅"},
            {"billdate", QDateTime(QDate(2017, 10, 16), QTime(9, 30, 5))},
            {"billcode", "SF201710160001"}};
}

// Gives the standard bill with some values replaced by column name. A name that BillValues lacks
// changes nothing and raises no error, so a misspelt column leaves the default value in place.
rpc::DataSet Bill(const Values &changes = {})
{
    Values v = BillValues();
    for (const auto &[name, value] : changes)
        for (auto &cell : v)
            if (cell.first == name)
                cell.second = value;
    return Rows({v});
}

// Session() is global, so the company name is saved and put back around each test; otherwise the
// value set here would leak into tests that run later.
class SmsExpansionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_company = Session().SmsCompanyName;
        Session().SmsCompanyName = QStringLiteral("清泉水务");
    }
    void TearDown() override { Session().SmsCompanyName = m_company; }

private:
    QString m_company;
};

TEST_F(SmsExpansionTest, EachBillPlaceholderTakesItsColumnsText)
{
    // Numbers appear in their shortest form: 28.0 becomes 28 and 1234567.5 keeps its single
    // decimal. The last entry is a bare word without angle brackets, which is replaced wherever it
    // occurs.
    const struct {
        const char *placeholder;
        const char *value;
    } cases[] = {
        {"<客户户号>", "KH0007"},
        {"<户名>", "王伟"},
        {"<联系人>", "王先生"},
        {"<联系电话>", "13812345678"},
        {"<地址>", "人民路5号"},
        {"<主管>", "王经理"},
        {"<会计>", "李芳"},
        {"<收款人>", "张明"},
        {"<收款方式>", "微信"},
        {"<总金额>", "1234567.5"},   // no grouping, no padding
        {"<大写金额>", "壹佰贰拾叁万肆仟伍佰陆拾柒元伍角"},
        {"<水费1>", "28"},
        {"<水费2>", "2.25"},
        {"<水费3>", "0"},
        {"<水费4>", "-3.75"},
        {"<水费5>", "0.3"},
        {"<水费6>", ""},   // NULL
        {"<自定义费用1>", "5"},
        {"<自定义费用2>", "0.0001"},
        {"<备注>", "按时交费"},
        {"<业务部门>", "营业厅"},
        {"<开单日期>", "2017-10-16 09:30:05"},
        {"<单据编号>", "SF201710160001"},
        {"公司简称", "清泉水务"},
    };
    const rpc::DataSet bill = Bill();
    for (const auto &c : cases) {
        const QString placeholder = QString::fromUtf8(c.placeholder);
        const QString value = QString::fromUtf8(c.value);
        // The square brackets show that the text around a placeholder is left alone; the second
        // check uses the placeholder twice, so replacing just the first occurrence would fail.
        EXPECT_EQ(ReplaceBillFields(QStringLiteral("[") + placeholder + QStringLiteral("]"), bill),
                  QStringLiteral("[") + value + QStringLiteral("]"))
            << c.placeholder;
        EXPECT_EQ(ReplaceBillFields(placeholder + QStringLiteral("与") + placeholder, bill),
                  value + QStringLiteral("与") + value)
            << c.placeholder;
    }
}

TEST_F(SmsExpansionTest, MissingBillValuesGiveTheEmptyText)
{
    // Seven of the eight placeholders below read NULL columns, so the result is seven bars
    // followed by the bill code. A NULL removes its placeholder instead of leaving it in the
    // message.
    Values nulls;
    for (const char *column : {"companyname", "linkman", "phone", "totalamt", "cnamt", "remark", "billdate"})
        nulls.push_back({QString::fromLatin1(column), QVariant()});
    EXPECT_EQ(ReplaceBillFields(QStringLiteral("<户名>|<联系人>|<联系电话>|<总金额>|<大写金额>|<备注>|<开单日期>|<单据编号>"),
                                Bill(nulls)),
              QStringLiteral("||||||" "|SF201710160001"));
    // A date without its time, and a midnight date-time, read as the date.
    EXPECT_EQ(ReplaceBillFields(QStringLiteral("<开单日期>"), Bill({{"billdate", QDate(2017, 1, 2)}})),
              QStringLiteral("2017-01-02"));
    EXPECT_EQ(ReplaceBillFields(QStringLiteral("<开单日期>"), Bill({{"billdate", QDateTime(QDate(2017, 1, 2), QTime(0, 0))}})),
              QStringLiteral("2017-01-02"));
}

TEST_F(SmsExpansionTest, ATypicalBillTemplate)
{
    // The detail placeholder at the end stays as written: ReplaceBillFields does not fill it, and
    // the detail text is built by DetailListText.
    EXPECT_EQ(ReplaceBillFields(QStringLiteral("【公司简称】尊敬的<户名>（<客户户号>），您于<开单日期>交纳水费<总金额>元（<大写金额>），"
                                               "单号<单据编号>。<收费明细>"),
                                Bill({{"totalamt", 30.25}, {"billdate", QDate(2017, 10, 16)}})),
              QStringLiteral("【清泉水务】尊敬的王伟（KH0007），您于2017-10-16交纳水费30.25元（壹佰贰拾叁万肆仟伍佰陆拾柒元伍角），"
                             "单号SF201710160001。<收费明细>"));
}

// The order of the steps is part of the result. A customer name of 甲<备注> first replaces <户名>, then
// the later remark step turns it into 甲按时交费. Reordering the replacements would change messages
// whose values contain placeholders.
TEST_F(SmsExpansionTest, LaterStepsSeeWhatEarlierOnesPutIn)
{
    // The remark (step 20) comes before the company name (24)...
    EXPECT_EQ(ReplaceBillFields(QStringLiteral("<备注>"), Bill({{"remark", "公司简称提醒"}})), QStringLiteral("清泉水务提醒"));
    // ...and after the customer name (2), so a name may carry a remark.
    EXPECT_EQ(ReplaceBillFields(QStringLiteral("<户名>"), Bill({{"companyname", "甲<备注>"}})), QStringLiteral("甲按时交费"));
    // What a step inserts is not searched by that step again, nor by the ones before.
    EXPECT_EQ(ReplaceBillFields(QStringLiteral("<户名>"), Bill({{"companyname", "<户名>"}})), QStringLiteral("<户名>"));
    EXPECT_EQ(ReplaceBillFields(QStringLiteral("<备注>"), Bill({{"remark", "<户名>"}})), QStringLiteral("<户名>"));
}

TEST_F(SmsExpansionTest, TextThatIsNoPlaceholderStays)
{
    // Matching is exact: a blank or extra letter inside the brackets or full-width parentheses
    // prevent it. Placeholders that belong to customer or detail templates are ordinary text here.
    for (const char *text : {"< 户名>", "<户名 >", "<户名x>", "<户 名>", "（户名）", "<天数/日期>", "<下次交费>", "<项目>",
                             "<未知>", "户名", "<收费明细>", "公司 简称"}) {
        const QString t = QString::fromUtf8(text);
        EXPECT_EQ(ReplaceBillFields(t, Bill()), t) << text;
    }
}

TEST_F(SmsExpansionTest, AnEmptyCompanyNameLeavesTheBrackets)
{
    // The name is cleared after SetUp and needs no restoring here, because TearDown puts the saved
    // one back.
    Session().SmsCompanyName.clear();
    EXPECT_EQ(ReplaceBillFields(QStringLiteral("【公司简称】<户名>"), Bill()), QStringLiteral("【】王伟"));
}

TEST_F(SmsExpansionTest, BillReceiver)
{
    // The phone follows the NormalizeMobile rules: text after the eleventh digit is cut, and a
    // fixed line gives no receiver at all, even with a contact name. The comma is added only when
    // there is a name. A name may contain commas itself, since SplitReceiverLine cuts at the first
    // one.
    const struct {
        QVariant phone, linkman;
        const char *expected;
    } cases[] = {
        {"13812345678", "王先生", "13812345678,王先生"},
        {"13812345678", "", "13812345678"},
        {"13812345678", QVariant(), "13812345678"},
        {"13812345678 转总机", "王先生", "13812345678,王先生"},
        {"88123456", "王先生", ""},
        {"0571-88123456", "王先生", ""},
        {QVariant(), "王先生", ""},
        {"13812345678", "王先生,李太太", "13812345678,王先生,李太太"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BillReceiver(Bill({{"phone", c.phone}, {"linkman", c.linkman}})), QString::fromUtf8(c.expected))
            << c.phone.toString().toStdString() << " / " << c.linkman.toString().toStdString();
}

// The key goes into defaultname and identifies the kind of fee, while name is what <项目> prints.
// Readings are QVariant so that a line can have NULL ones; quantity, price and amount are always
// numbers.
Values Line(const char *key, const char *name, QVariant last, QVariant cur, QVariant lost, double qty, double price,
            double amt, const char *remark = "")
{
    return {{"saledetailid", 0}, {"defaultname", key}, {"name", name}, {"lastqty", last}, {"curqty", cur},
            {"lostqty", lost},   {"qty", qty},         {"price", price}, {"amt", amt}, {"remark", remark}};
}

// Uses each detail placeholder once, with different signs between them, so a value that is missing
// or in the wrong place shows up in the joined text.
const QString kLineTemplate = QStringLiteral("<项目>[<上月计数>-<本月计数>+<损耗>]<实用>×<单价>=<金额><备注>");

TEST_F(SmsExpansionTest, DetailLinesJoinedInTheirOrder)
{
    // The second line has readings 7, 9 and 1, yet its brackets come out as [-+]: a custom fee,
    // recognised by its key 自定义费用1, hides its readings. Quantity, price and amount are still
    // printed, and the lines keep the row order although the custom fee stands between two water
    // fees.
    const rpc::DataSet lines = Rows({Line("水费1", "自来水费", 100.0, 110.0, 0.0, 10, 2.8, 28),
                                     Line("自定义费用1", "垃圾费", 7.0, 9.0, 1.0, 1, 5, 5, "按户"),
                                     Line("水费2", "污水处理费", 100.0, 110.5, 0.5, 11, 0.8, 8.8)});
    EXPECT_EQ(DetailListText(lines, kLineTemplate),
              QStringLiteral("自来水费[100-110+0]10×2.8=28、垃圾费[-+]1×5=5按户、污水处理费[100-110.5+0.5]11×0.8=8.8"));
    // The second custom fee has no readings either; a plain fee with NULL readings shows blanks.
    const rpc::DataSet custom = Rows({Line("自定义费用2", "手续费", 3.0, 4.0, 0.0, 2, 1.5, 3),
                                      Line("水费3", "加压费", QVariant(), QVariant(), QVariant(), 0, 0, 0)});
    EXPECT_EQ(DetailListText(custom, kLineTemplate), QStringLiteral("手续费[-+]2×1.5=3、加压费[-+]0×0=0"));
}

TEST_F(SmsExpansionTest, DetailLinesThatExpandToNothing)
{
    // The remarks are "", "x", "" and "y". A separator goes in once the text so far is not empty:
    // the first line adds nothing, the second gives x, the third x、 and the fourth x、、y.
    const rpc::DataSet lines = Rows({Line("水费1", "a", 0.0, 0.0, 0.0, 0, 0, 0, ""),
                                     Line("水费2", "b", 0.0, 0.0, 0.0, 0, 0, 0, "x"),
                                     Line("水费3", "c", 0.0, 0.0, 0.0, 0, 0, 0, ""),
                                     Line("水费4", "d", 0.0, 0.0, 0.0, 0, 0, 0, "y")});
    // Empty first lines leave no leading separator; later empty ones keep theirs.
    EXPECT_EQ(DetailListText(lines, QStringLiteral("<备注>")), QStringLiteral("x、、y"));
    // With an empty template every line expands to nothing, so no separator is ever added and the
    // result is empty.
    EXPECT_EQ(DetailListText(lines, QString()), QString());
    // Bill placeholders and the company word inside a line stay as written.
    EXPECT_EQ(DetailListText(Rows({Line("水费1", "a", 1.0, 2.0, 0.0, 1, 1, 1)}), QStringLiteral("<项目><户名>公司简称")),
              QStringLiteral("a<户名>公司简称"));
}

TEST_F(SmsExpansionTest, EachCustomerPlaceholderTakesItsColumnsText)
{
    // The remark contains the company word, and the expected 清泉水务老客户 shows that the company step
    // follows the remark step for customers as it does for bills. The cycle of 30.0 days prints as
    // 30.
    const Values customer{{"companyid", 3},          {"tablecode", "KH0003"},       {"name", "李娜"},
                          {"linkman", "李先生"},     {"phone", "13512345678"},      {"adr", "建设路8号"},
                          {"cycledays", 30.0},       {"newdate", QDate(2017, 9, 1)}, {"nextdate", QDate(2017, 10, 1)},
                          {"remark", "公司简称老客户"}};
    const rpc::DataSet row = Rows({customer});
    const struct {
        const char *placeholder;
        const char *value;
    } cases[] = {
        {"<客户户号>", "KH0003"}, {"<户名>", "李娜"},          {"<联系人>", "李先生"},
        {"<联系电话>", "13512345678"}, {"<地址>", "建设路8号"}, {"<天数/日期>", "30"},
        {"<最新交费>", "2017-09-01"}, {"<下次交费>", "2017-10-01"}, {"<备注>", "清泉水务老客户"},
        {"公司简称", "清泉水务"},
        // Bill placeholders are no customer placeholders.
        {"<总金额>", "<总金额>"}, {"<收费明细>", "<收费明细>"}, {"<开单日期>", "<开单日期>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReplaceCustomerFields(QString::fromUtf8(c.placeholder), row), QString::fromUtf8(c.value)) << c.placeholder;

    // Works on a copy with both dates set to NULL. The words around the placeholders remain, so
    // the message reads on without a date.
    Values missing = customer;
    for (auto &cell : missing)
        if (cell.first == QLatin1String("nextdate") || cell.first == QLatin1String("newdate"))
            cell.second = QVariant();
    EXPECT_EQ(ReplaceCustomerFields(QStringLiteral("<户名>最新<最新交费>下次<下次交费>"), Rows({missing})),
              QStringLiteral("李娜最新下次"));
}

TEST(SmsTemplate, ByNumber)
{
    // This test does not use the fixture, so it saves and restores the global templates itself.
    // The EXPECT checks do not end the test when they fail, so the restoring line at the end is
    // still reached.
    SessionState &s = Session();
    const auto saved = s.SmsTemplates;
    s.SmsTemplates = {QStringLiteral("格式1"), QStringLiteral("格式2"), QStringLiteral("格式3"),
                      QStringLiteral("明细"), QStringLiteral("提醒1"), QStringLiteral("提醒2")};
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(SmsTemplate(n), s.SmsTemplates[size_t(n)]) << n;
    // Numbers outside 0 to 5 give an empty text instead of reading past the array, on both sides:
    // -2 below, 6 just above the last template.
    for (int n : {int(SmsTemplateNone), -2, 6, 100})
        EXPECT_EQ(SmsTemplate(n), QString()) << n;
    s.SmsTemplates = saved;
}

} // namespace
