#include "ImportSession.h"
#include "admin/SmsTemplates.h"
#include "import/BillImport.h"

#include <QRegularExpression>
#include <cmath>
#include <optional>

namespace {

const QString kMode = QStringLiteral("*收据模式(0-输入框模式 1-列表模式)");

// The sheet header the tests write: every bill key, the first two and the
// required ones without their star, as the sample workbooks head them.
xlstest::Row Header()
{
    xlstest::Row h;
    for (QString k : BillImportKeys())
        h.push_back(k.remove(QLatin1Char('*')));
    return h;
}

// One sheet row, by key (without star); missing keys stay empty.
xlstest::Row Line(std::initializer_list<std::pair<const char *, QVariant>> cells)
{
    xlstest::Row r(size_t(BillImportKeys().size()));
    for (const auto &[key, value] : cells) {
        int at = -1;
        for (int i = 0; i < BillImportKeys().size(); ++i)
            if (QString(BillImportKeys().at(i)).remove(QLatin1Char('*')) == QString::fromUtf8(key))
                at = i;
        if (at < 0)
            throw std::logic_error(std::string("no key ") + key);
        r[size_t(at)] = value;
    }
    return r;
}

class BillImportTest : public ImportSuite
{
protected:
    static rpc::DataSet Bill(const QString &where)
    {
        return Rows(QStringLiteral("ss_sale a"), where, QStringLiteral("saleid asc"));
    }
    static rpc::DataSet Lines(int saleId)
    {
        return Rows(QStringLiteral("ss_saledetail a"), QStringLiteral("saleid=%1").arg(saleId), QStringLiteral("saledetailid asc"));
    }
    static int Count(const QString &from, const QString &where = QString())
    {
        auto fetched = FetchDataSet(0, from, QStringLiteral("count(*) as n"), QString(), 1, where);
        EXPECT_TRUE(fetched);
        return fetched->integer(QStringLiteral("n"));
    }
    static ImportOutcome Import(const std::vector<xlstest::Row> &rows)
    {
        std::vector<xlstest::Row> all{Header()};
        all.insert(all.end(), rows.begin(), rows.end());
        const excel::SheetTable sheet = Sheet(all);
        const ImportMapping m = AutoMapping(ImportKind::Bills, sheet.columns);
        EXPECT_EQ(FirstUnmappedRequiredKey(m), QString());
        return ImportBillRows(sheet, m);
    }
};

TEST(ImportDateTextTest, DaysTimesAndWhatIsNoDate)
{
    const QDate today(2020, 2, 29);
    struct Case {
        const char *cell, *text;   // no text: refused, a time alone has no day
    } cases[] = {
        {"2017-10-16", "2017-10-16"},          {"2017-1-6", "2017-01-06"},
        {"2017-10-16 08:30:00", "2017-10-16 08:30:00"}, {"2017-10-16 8:30", "2017-10-16 08:30:00"},
        {"2017-10-16 00:00:00", "2017-10-16"}, {"08:30:00", nullptr},
        {"8:30", nullptr},                     {"明天", "2020-02-29"},
        {"", "2020-02-29"},                    {"2017-02-30", "2020-02-29"},
        {"16/10/2017", "2020-02-29"},
    };
    for (const Case &c : cases) {
        const std::optional<QString> text = ImportDateText(QString::fromUtf8(c.cell), today);
        if (c.text)
            EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.cell;
        else
            EXPECT_FALSE(text) << c.cell;
    }
}

TEST(CellNumberTest, ReadsWhatTheCellShowsAndNothingElse)
{
    const struct {
        const char *cell;
        std::optional<double> value;
    } cases[] = {
        {"3.5", 3.5},          {"-2", -2},            {"+4", 4},           {"1e-07", 1e-7},   {".5", 0.5},
        {"1,234.50", 1234.5},  {"12,345,678", 12345678}, {"１０", 10},      {"－３．５", -3.5}, {"１，２３４", 1234},
        {"", std::nullopt},    {"abc", std::nullopt}, {"1,2,3", std::nullopt}, {"12,34", std::nullopt},
        {"3.5元", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"0x10", std::nullopt},
        {"1 000", std::nullopt}, {"--1", std::nullopt},
        {"1.", 1},             {"-.5", -0.5},         {"2E+3", 2000},      {"1,234.", 1234},  {"+", std::nullopt},
        {".", std::nullopt},   {"1e", std::nullopt},  {"1.2.3", std::nullopt}, {",123", std::nullopt},
        {"1,234,", std::nullopt}, {"1234,567", std::nullopt}, {"1,234e5", std::nullopt}, {"1,2345", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CellNumber(QString::fromUtf8(c.cell)), c.value) << c.cell;
}

TEST_F(BillImportTest, BillsAreGroupedComputedAndSavedWithTheirLines)
{
    SessionState &s = Session();
    const int before = Count(QStringLiteral("ss_sale a"));
    const ImportOutcome out = Import({
        // Bill 1: three lines; the count, mode and header cells of rows 2 and 3 do not count.
        Line({{"明细行数", 3}, {"收据模式(0-输入框模式 1-列表模式)", 1}, {"单据编号", T("IMPB'001")},
              {"开单日期", T("2017-10-16")}, {"客户户号", T("KH0001")}, {"户名", T("测试户")}, {"联系人", T("老王")},
              {"联系电话", T("13800000001")}, {"地址", T("人民路1号")}, {"单据备注", T("O'Brien 的单")},
              {"系统项目名称", T("水费1")}, {"自定义项目名称", T("自来水费")}, {"上月计数", 100}, {"本月计数", 130},
              {"损耗", 2}, {"实用", 999}, {"单价", 3.5}, {"明细备注", T("抄表")}}),
        Line({{"明细行数", 9}, {"收据模式(0-输入框模式 1-列表模式)", 0}, {"客户户号", T("KH0002")},
              {"系统项目名称", T("自定义费用1")}, {"自定义项目名称", T("垃圾费")}, {"单价", 20}}),
        Line({{"系统项目名称", T("自定义费用3")}, {"自定义项目名称", T("杂费")}, {"实用", 5}, {"单价", 2}}),
        // Bill 2: two lines of one fee key, the server numbers it, 开单人 and 收款人 from the sheet.
        Line({{"明细行数", 2}, {"单据备注", T("B2-MARK")}, {"收据模式(0-输入框模式 1-列表模式)", 2}, {"开单人", T("张明")}, {"收款人", T("李芳")},
              {"客户户号", T("KH0003")}, {"开单日期", T("2017-10-16 08:30:00")}, {"系统项目名称", T("水费2")},
              {"自定义项目名称", T("污水费")}, {"上月计数", 10}, {"本月计数", 20}, {"单价", 0.333}}),
        Line({{"系统项目名称", T("水费2")}, {"自定义项目名称", T("污水费")}, {"上月计数", 20}, {"本月计数", 25}, {"单价", 1}}),
        // Bill 3: empty 开单人 and 收款人 cells give the operator; a mode that is no number gives 0.
        Line({{"明细行数", 1}, {"单据备注", T("B3-MARK")}, {"收据模式(0-输入框模式 1-列表模式)", T("a")}, {"开单人", T(" ")}, {"收款人", T("")},
              {"客户户号", T("KH0004")}, {"开单日期", T("不是日期")}, {"系统项目名称", T("自定义费用2")},
              {"自定义项目名称", T("加收")}, {"实用", T("")}, {"单价", 7}}),
    });
    EXPECT_EQ(out.successes, (QStringList{QStringLiteral("导入成功！第(1)笔收据！"), QStringLiteral("导入成功！第(2)笔收据！"),
                                          QStringLiteral("导入成功！第(3)笔收据！")}));
    EXPECT_TRUE(out.errors.isEmpty()) << out.errors.join("\n").toStdString();
    EXPECT_EQ(Count(QStringLiteral("ss_sale a")), before + 3);

    const rpc::DataSet b1 = Bill(QStringLiteral("billcode='IMPB''001'"));
    ASSERT_EQ(b1.recordCount(), 1);
    EXPECT_EQ(b1.integer(QStringLiteral("billtype")), 1);
    EXPECT_EQ(b1.text(QStringLiteral("companyno")), QStringLiteral("KH0001"));
    EXPECT_EQ(b1.text(QStringLiteral("companyname")), QStringLiteral("测试户"));
    EXPECT_EQ(b1.text(QStringLiteral("linkman")), QStringLiteral("老王"));
    EXPECT_EQ(b1.text(QStringLiteral("remark")), QStringLiteral("O'Brien 的单"));
    EXPECT_EQ(b1.text(QStringLiteral("billdate")).left(10), QStringLiteral("2017-10-16"));
    EXPECT_EQ(b1.text(QStringLiteral("opname")), QStringLiteral("admin"));    // empty 开单人 cell: the operator
    EXPECT_EQ(b1.text(QStringLiteral("skrname")), QStringLiteral("admin"));   // empty 收款人 cell: the operator
    EXPECT_DOUBLE_EQ(b1.number(QStringLiteral("amt1")), 112);
    EXPECT_DOUBLE_EQ(b1.number(QStringLiteral("q_amt1")), 20);
    EXPECT_DOUBLE_EQ(b1.number(QStringLiteral("totalamt")), 142);   // 自定义费用3 counts in the total only
    EXPECT_DOUBLE_EQ(b1.number(QStringLiteral("amt2")) + b1.number(QStringLiteral("q_amt2")), 0);
    EXPECT_EQ(b1.text(QStringLiteral("cnamt")), QStringLiteral("壹佰肆拾贰元整"));
    EXPECT_EQ(b1.text(QStringLiteral("b1")), QStringLiteral("1"));
    EXPECT_EQ(b1.text(QStringLiteral("s1")), QStringLiteral("4"));
    EXPECT_EQ(b1.text(QStringLiteral("y1")), QStringLiteral("2"));
    const rpc::DataSet l1 = Lines(b1.integer(QStringLiteral("saleid")));
    ASSERT_EQ(l1.recordCount(), 3);
    const struct {
        const char *defaultname, *name;
        double qty, price, amt;
        int printno;
    } lines[] = {{"水费1", "自来水费", 32, 3.5, 112, 0}, {"自定义费用1", "垃圾费", 1, 20, 20, 1}, {"自定义费用3", "杂费", 5, 2, 10, 2}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l1.value(i, QStringLiteral("defaultname")).toString(), QString::fromUtf8(lines[i].defaultname));
        EXPECT_EQ(l1.value(i, QStringLiteral("name")).toString(), QString::fromUtf8(lines[i].name));
        EXPECT_DOUBLE_EQ(l1.value(i, QStringLiteral("qty")).toDouble(), lines[i].qty);
        EXPECT_DOUBLE_EQ(l1.value(i, QStringLiteral("price")).toDouble(), lines[i].price);
        EXPECT_DOUBLE_EQ(l1.value(i, QStringLiteral("amt")).toDouble(), lines[i].amt);
        EXPECT_EQ(l1.value(i, QStringLiteral("printno")).toInt(), lines[i].printno);
    }
    EXPECT_DOUBLE_EQ(l1.value(0, QStringLiteral("lastqty")).toDouble(), 100);
    EXPECT_DOUBLE_EQ(l1.value(0, QStringLiteral("curqty")).toDouble(), 130);
    EXPECT_DOUBLE_EQ(l1.value(0, QStringLiteral("lostqty")).toDouble(), 2);
    EXPECT_EQ(l1.value(0, QStringLiteral("remark")).toString(), QStringLiteral("抄表"));

    const rpc::DataSet b2 = Bill(QStringLiteral("remark='B2-MARK'"));
    ASSERT_EQ(b2.recordCount(), 1);
    EXPECT_FALSE(b2.text(QStringLiteral("billcode")).isEmpty());   // numbered by the server
    EXPECT_EQ(b2.integer(QStringLiteral("billtype")), 1);
    EXPECT_EQ(b2.text(QStringLiteral("skrname")), QStringLiteral("李芳"));
    EXPECT_EQ(b2.text(QStringLiteral("billdate")), QStringLiteral("2017-10-16 08:30:00"));
    EXPECT_EQ(b2.text(QStringLiteral("companyno")), QStringLiteral("KH0003"));
    // 10 x 0.333 = 3.33 to two decimals; the slot keeps the later line, the total both.
    EXPECT_DOUBLE_EQ(b2.number(QStringLiteral("amt2")), 5);
    EXPECT_DOUBLE_EQ(b2.number(QStringLiteral("totalamt")), 8.33);
    EXPECT_EQ(Lines(b2.integer(QStringLiteral("saleid"))).recordCount(), 2);

    const rpc::DataSet b3 = Bill(QStringLiteral("remark='B3-MARK'"));
    ASSERT_EQ(b3.recordCount(), 1);
    EXPECT_EQ(b3.integer(QStringLiteral("billtype")), 0);
    EXPECT_DOUBLE_EQ(b3.number(QStringLiteral("q_amt2")), 7);
    EXPECT_EQ(b3.text(QStringLiteral("opname")), s.OperatorName);
    EXPECT_EQ(b3.text(QStringLiteral("skrname")), s.OperatorName);
    EXPECT_EQ(b3.text(QStringLiteral("billdate")).left(10), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

TEST_F(BillImportTest, WithoutAColumnTheIssuerIsTheOperatorAndThePayeeEmpty)
{
    std::vector<xlstest::Row> rows{Header()};
    rows.push_back(Line({{"明细行数", 1}, {"单据备注", T("B4-MARK")}, {"开单人", T("张明")}, {"收款人", T("李芳")},
                         {"客户户号", T("KH0004")}, {"系统项目名称", T("水费1")}, {"自定义项目名称", T("水费")}}));
    const excel::SheetTable sheet = Sheet(rows);
    ImportMapping m = AutoMapping(ImportKind::Bills, sheet.columns);
    for (auto &[key, column] : m)
        if (key == QStringLiteral("开单人") || key == QStringLiteral("收款人"))
            column.clear();
    const ImportOutcome out = ImportBillRows(sheet, m);
    EXPECT_EQ(out.successes, QStringList{QStringLiteral("导入成功！第(1)笔收据！")});
    const rpc::DataSet b = Bill(QStringLiteral("remark='B4-MARK'"));
    ASSERT_EQ(b.recordCount(), 1);
    EXPECT_EQ(b.text(QStringLiteral("opname")), Session().OperatorName);
    EXPECT_EQ(b.text(QStringLiteral("skrname")), QString());
}

TEST_F(BillImportTest, RefusedRowsAndBillsAreListedAndTheirBillsNotSent)
{
    RemoveErrorLog();
    const int before = Count(QStringLiteral("ss_sale a"));
    const int linesBefore = Count(QStringLiteral("ss_saledetail a"));
    const ImportOutcome out = Import({
        // Bill 1: two rows, no customer number: listed once, not sent.
        Line({{"单据备注", T("RT")}, {"明细行数", 2}, {"收据模式(0-输入框模式 1-列表模式)", 0}, {"客户户号", T(" ")}, {"系统项目名称", T("水费1")},
              {"自定义项目名称", T("水费")}, {"上月计数", 1}, {"本月计数", 2}, {"单价", 1}}),
        Line({{"客户户号", T("KH0001")}, {"系统项目名称", T("水费2")}, {"自定义项目名称", T("水费")}, {"本月计数", 5}, {"单价", 1}}),
        // Bill 2: saved with its own line and total only.
        Line({{"单据备注", T("RT")}, {"明细行数", 1}, {"单据编号", T("IMPR-002")}, {"客户户号", T("KH0005")}, {"系统项目名称", T("水费1")},
              {"自定义项目名称", T("水费")}, {"上月计数", 0}, {"本月计数", 4}, {"单价", 1}}),
        // Bill 3: a count that is no number is a bill of its own.
        Line({{"单据备注", T("RT")}, {"明细行数", T("三")}, {"客户户号", T("KH0006")}, {"系统项目名称", T("水费1")}, {"自定义项目名称", T("水费")}}),
        // Bill 4: the server refuses the number it already has.
        Line({{"单据备注", T("RT")}, {"明细行数", 1}, {"单据编号", T("IMPR-002")}, {"客户户号", T("KH0007")}, {"系统项目名称", T("水费1")},
              {"自定义项目名称", T("水费")}, {"单价", 1}}),
        // Bill 5: a count below one is refused like a count that is no number.
        Line({{"单据备注", T("RT")}, {"明细行数", 0}, {"客户户号", T("KH0008")}, {"系统项目名称", T("水费1")}, {"自定义项目名称", T("水费")}}),
        // Bill 6: saved.
        Line({{"单据备注", T("RT")}, {"明细行数", 1}, {"客户户号", T("KH0009")}, {"系统项目名称", T("自定义费用1")}, {"自定义项目名称", T("杂费")},
              {"实用", 3}, {"单价", 2}}),
        // Bill 7: the sheet ends inside it: not sent, and listed with the reason.
        Line({{"单据备注", T("RT")}, {"明细行数", 2}, {"客户户号", T("KH0010")}, {"系统项目名称", T("水费1")}, {"自定义项目名称", T("水费")}}),
    });
    EXPECT_EQ(out.successes, (QStringList{QStringLiteral("导入成功！第(2)笔收据！"), QStringLiteral("导入成功！第(6)笔收据！")}));
    EXPECT_EQ(out.errors, (QStringList{QStringLiteral("导入失败！客户户号为空！第2行"),
                                       QStringLiteral("导入失败！明细行数错误！第5行：【明细行数】“三”"),
                                       QStringLiteral("导入失败！第【4】笔收据！第6行：单据编号【IMPR-002】已存在！"),
                                       QStringLiteral("导入失败！明细行数错误！第7行：【明细行数】“0”"),
                                       QStringLiteral("导入失败！第【7】笔收据！第9行：明细行数为2，工作表只剩1行！")}));
    EXPECT_EQ(Count(QStringLiteral("ss_sale a")), before + 2);
    EXPECT_EQ(Count(QStringLiteral("ss_saledetail a")), linesBefore + 2);
    EXPECT_EQ(Count(QStringLiteral("ss_sale a"), QStringLiteral("remark='RT'")), 2);
    const rpc::DataSet b2 = Bill(QStringLiteral("billcode='IMPR-002'"));
    ASSERT_EQ(b2.recordCount(), 1);
    EXPECT_EQ(b2.text(QStringLiteral("companyno")), QStringLiteral("KH0005"));
    EXPECT_DOUBLE_EQ(b2.number(QStringLiteral("totalamt")), 4);
    EXPECT_DOUBLE_EQ(b2.number(QStringLiteral("amt2")), 0);

    const QString log = ErrorLogText();
    // Every line ends with its break, the last one too.
    ASSERT_TRUE(log.endsWith(QStringLiteral("\r\n"))) << log.toStdString();
    const QStringList lines = log.chopped(2).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 5) << log.toStdString();
    static const QRegularExpression stamp(QStringLiteral("【\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d】$"));
    const QString first = stamp.match(lines[0]).captured();
    ASSERT_FALSE(first.isEmpty());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(lines[i], out.errors[i] + first);
}

TEST_F(BillImportTest, TheBillSmsIsQueuedForEachSavedBillOnlyWhenSavesAskForIt)
{
    SessionState &s = Session();
    s.SmsDefaultTemplate = SmsTemplateBill1;
    s.SmsTemplates = {QStringLiteral("<户名>：本次水费<总金额>元。"), QString(), QString(), QString(), QString(), QString()};
    s.SmsSignature = QStringLiteral("【演示水务】");
    auto sheet = [](const char *code) {
        return std::vector<xlstest::Row>{
            Line({{"明细行数", 1}, {"单据编号", QVariant(QString::fromUtf8(code) + QStringLiteral("-1"))}, {"客户户号", T("KH0011")},
                  {"户名", T("短信户")}, {"联系人", T("短信户")}, {"联系电话", T("13912345678")}, {"系统项目名称", T("自定义费用1")},
                  {"自定义项目名称", T("费")}, {"单价", 9}}),
            Line({{"明细行数", 1}, {"客户户号", T("")}, {"系统项目名称", T("水费1")}, {"自定义项目名称", T("费")}}),
            Line({{"明细行数", 1}, {"单据编号", QVariant(QString::fromUtf8(code) + QStringLiteral("-3"))}, {"客户户号", T("KH0012")},
                  {"户名", T("短信户")}, {"联系人", T("短信户")}, {"联系电话", T("13912345679")}, {"系统项目名称", T("自定义费用1")},
                  {"自定义项目名称", T("费")}, {"单价", 4}}),
        };
    };
    for (int sendType : {0, 2, 1}) {
        SCOPED_TRACE(sendType);
        s.SmsSendType = SmsSendModeOf(sendType);
        const int queued = Count(QStringLiteral("v_oa_sms a"));
        const QString code = QStringLiteral("SMS%1").arg(sendType);
        const ImportOutcome out = Import(sheet(code.toUtf8().constData()));
        EXPECT_EQ(out.successes.size(), 2);
        const int expected = sendType == 1 ? 2 : 0;
        ASSERT_EQ(Count(QStringLiteral("v_oa_sms a")), queued + expected);
        if (expected) {
            const rpc::DataSet sms = Rows(QStringLiteral("v_oa_sms a"), QString(), QStringLiteral("smsid desc"));
            ASSERT_GE(sms.recordCount(), 2);
            EXPECT_EQ(sms.value(0, QStringLiteral("mobile")).toString(), QStringLiteral("13912345679"));
            EXPECT_EQ(sms.value(0, QStringLiteral("billcode")).toString(), code + QStringLiteral("-3"));
            const QString content = sms.value(0, QStringLiteral("content")).toString();
            EXPECT_TRUE(content.startsWith(QStringLiteral("短信户：本次水费4")) && content.endsWith(QStringLiteral("元。【演示水务】")))
                << content.toStdString();
            EXPECT_EQ(sms.value(1, QStringLiteral("mobile")).toString(), QStringLiteral("13912345678"));
            EXPECT_EQ(sms.value(1, QStringLiteral("billcode")).toString(), code + QStringLiteral("-1"));
        }
    }
}

TEST_F(BillImportTest, ASheetWithoutDataRowsSendsNothing)
{
    RemoveErrorLog();
    const int before = Count(QStringLiteral("ss_sale a"));
    const ImportOutcome out = Import({});
    EXPECT_TRUE(out.successes.isEmpty());
    EXPECT_TRUE(out.errors.isEmpty());
    EXPECT_EQ(Count(QStringLiteral("ss_sale a")), before);
    EXPECT_EQ(ErrorLogText(), QString());
}

// A mapped column the sheet lacks cannot be read: the run ends there, at
// its first row, with nothing sent and nothing said, and returns.
TEST_F(BillImportTest, AColumnTheSheetLacksEndsTheRunAtItsFirstRow)
{
    const int before = Count(QStringLiteral("ss_sale a"));
    std::vector<xlstest::Row> all{Header()};
    for (int i = 1; i <= 3; ++i)
        all.push_back(Line({{"明细行数", 1}, {"客户户号", T("KH0001")}, {"系统项目名称", T("水费1")}}));
    const excel::SheetTable sheet = Sheet(all);
    ImportMapping mapping = AutoMapping(ImportKind::Bills, sheet.columns);
    mapping.at(2).second = QStringLiteral("不在表中的列");
    std::vector<int> progress;
    const ImportOutcome out = ImportBillRows(sheet, mapping, [&](int done) { progress.push_back(done); });
    EXPECT_TRUE(out.successes.isEmpty());
    EXPECT_TRUE(out.errors.isEmpty());
    EXPECT_FALSE(out.cancelled);
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(Count(QStringLiteral("ss_sale a")), before);
}

TEST_F(BillImportTest, CellsThatAreNoNumbersOrNoDatesRefuseTheirBillWithRowColumnAndText)
{
    RemoveErrorLog();
    const int before = Count(QStringLiteral("ss_sale a"));
    const ImportOutcome out = Import({
        // Bill 1, rows 2-3: a price that is no number on its second row.
        Line({{"单据备注", T("NUM")}, {"明细行数", 2}, {"客户户号", T("KH0001")}, {"系统项目名称", T("自定义费用1")},
              {"自定义项目名称", T("费")}, {"单价", 5}}),
        Line({{"系统项目名称", T("自定义费用2")}, {"自定义项目名称", T("费")}, {"单价", T("abc")}, {"损耗", T("x")}}),
        // Bill 2, row 4: a time where the date belongs.
        Line({{"单据备注", T("NUM")}, {"明细行数", 1}, {"开单日期", T("08:30:00")}, {"客户户号", T("KH0002")},
              {"系统项目名称", T("自定义费用1")}, {"自定义项目名称", T("费")}, {"单价", 5}}),
        // Bill 3, row 5: thousands separators and full-width digits read as they show.
        Line({{"单据备注", T("NUM-OK")}, {"明细行数", 1}, {"客户户号", T("KH0003")}, {"系统项目名称", T("水费1")},
              {"自定义项目名称", T("水费")}, {"上月计数", T("1,000")}, {"本月计数", T("１０１０")}, {"单价", T("1,234.50")}}),
        // Bill 4, row 6: the server refuses a negative total and says so.
        Line({{"单据备注", T("NUM")}, {"明细行数", 1}, {"客户户号", T("KH0004")}, {"系统项目名称", T("自定义费用1")},
              {"自定义项目名称", T("退费")}, {"单价", T("-5")}}),
        // Bill 5, row 7: empty number cells are 0, an empty 实用 is 1.
        Line({{"单据备注", T("NUM-OK")}, {"明细行数", 1}, {"客户户号", T("KH0005")}, {"系统项目名称", T("自定义费用1")},
              {"自定义项目名称", T("费")}, {"实用", T("")}, {"单价", T("２")}, {"损耗", T("")}}),
    });
    EXPECT_EQ(out.successes, (QStringList{QStringLiteral("导入成功！第(3)笔收据！"), QStringLiteral("导入成功！第(5)笔收据！")}));
    EXPECT_EQ(out.errors, (QStringList{QStringLiteral("导入失败！第【1】笔收据！第3行：【损耗】“x”不是数字，【单价】“abc”不是数字！"),
                                       QStringLiteral("导入失败！第【2】笔收据！第4行：【开单日期】“08:30:00”只有时间，没有日期！"),
                                       QStringLiteral("导入失败！第【4】笔收据！第6行：总金额不能为负！")}));
    EXPECT_EQ(Count(QStringLiteral("ss_sale a")), before + 2);
    EXPECT_EQ(Count(QStringLiteral("ss_sale a"), QStringLiteral("remark='NUM'")), 0);
    const rpc::DataSet b3 = Bill(QStringLiteral("companyno='KH0003' and remark='NUM-OK'"));
    ASSERT_EQ(b3.recordCount(), 1);
    EXPECT_DOUBLE_EQ(b3.number(QStringLiteral("totalamt")), 12345);   // (1010 - 1000) x 1234.5
    const rpc::DataSet b5 = Bill(QStringLiteral("companyno='KH0005' and remark='NUM-OK'"));
    ASSERT_EQ(b5.recordCount(), 1);
    EXPECT_DOUBLE_EQ(b5.number(QStringLiteral("totalamt")), 2);
    EXPECT_EQ(ErrorLogText().count(QStringLiteral("\r\n")), 3);   // three lines, each with its break
}

TEST_F(BillImportTest, ACancelStopsBetweenBillsAndSaysHowManyWereSaved)
{
    std::vector<xlstest::Row> rows;
    for (int i = 1; i <= 5; ++i)
        rows.push_back(Line({{"单据备注", T("CANCEL")}, {"明细行数", i == 2 ? 2 : 1}, {"客户户号", T("KH0001")},
                             {"系统项目名称", T("自定义费用1")}, {"自定义项目名称", T("费")}, {"单价", i}}));
    std::vector<xlstest::Row> all{Header()};
    all.insert(all.end(), rows.begin(), rows.end());
    const excel::SheetTable sheet = Sheet(all);
    // 取消 is pressed while bill 2 is read: it is still saved, then the run stops.
    std::vector<int> asked;
    const ImportOutcome out = ImportBillRows(sheet, AutoMapping(ImportKind::Bills, sheet.columns), {}, [&] {
        asked.push_back(int(Count(QStringLiteral("ss_sale a"), QStringLiteral("remark='CANCEL'"))));
        return asked.size() == 3;
    });
    EXPECT_TRUE(out.cancelled);
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2}));   // asked before each bill, never inside one
    EXPECT_EQ(out.successes.size(), 2);
    EXPECT_EQ(out.errors, QStringList{QStringLiteral("导入已取消！已保存2笔收据，第5行起未导入！")});
    EXPECT_EQ(Count(QStringLiteral("ss_sale a"), QStringLiteral("remark='CANCEL'")), 2);
}

TEST(BillImportLostConnectionTest, BillsAfterALostConnectionFailWithTheirNumbers)
{
    OperatorSession session;
    ASSERT_NO_FATAL_FAILURE(session.login(1));
    Session().AmountDecimals = 2;
    std::vector<xlstest::Row> rows{Header()};
    for (int i = 1; i <= 3; ++i)
        rows.push_back(Line({{"明细行数", 1}, {"客户户号", T("KH0001")}, {"系统项目名称", T("水费1")}, {"自定义项目名称", T("水费")}}));
    const QString path = session.path(QStringLiteral("lost.xls"));
    xlstest::XlsFile::write(path, {{QStringLiteral("s"), rows}});
    const auto sheet = excel::WorkbookReader::readSheet(path, QStringLiteral("s"));
    ASSERT_TRUE(sheet);
    const ImportOutcome out = ImportBillRows(*sheet, AutoMapping(0, sheet->columns), [&](int done) {
        if (done == 1)
            session.server.stop();
    });
    EXPECT_EQ(out.successes, QStringList{QStringLiteral("导入成功！第(1)笔收据！")});
    EXPECT_EQ(out.errors, (QStringList{QStringLiteral("导入失败！第【2】笔收据！第3行：保存失败！"),
                                       QStringLiteral("导入失败！第【3】笔收据！第4行：保存失败！")}));
}

} // namespace
