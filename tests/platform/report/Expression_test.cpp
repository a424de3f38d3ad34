/*
 * Checks the report expression language from source text to displayed text. A table of expressions
 * is evaluated against a context with fixed fields and variables, and each result is turned into
 * text by DelphiFormat::toText before it is compared. A second list holds expressions that must
 * fail with ExpressionError. The last test calls DelphiFormat directly for number formats,
 * rounding and the default text of values.
 */
#include "ReportTestSupport.h"
#include "platform/report/DelphiFormat.h"
#include "platform/report/EvalContext.h"
#include "platform/report/Expression.h"
#include "platform/report/ExpressionEvaluator.h"
#include "platform/report/FunctionRegistry.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace report;

namespace {

// Stands in for report data. std::nullopt means the name is unknown, which the evaluator reports
// as an error, while an invalid QVariant means a known field without a value: "nosuch" throws, but
// "empty" + 1 gives 1.
class FixedContext : public EvalContext
{
public:
    std::optional<QVariant> field(const QString &alias, const QString &name) override
    {
        // The alias is matched without regard to case, as the FRXDBDATASET1 row needs. The field
        // names below are compared exactly.
        if (alias.compare(QLatin1String("frxDBDataset1"), Qt::CaseInsensitive) != 0)
            return std::nullopt;
        if (name == QLatin1String("totalamt")) return QVariant(1234.5);
        if (name == QLatin1String("custname")) return QVariant(QStringLiteral("王小明"));
        if (name == QLatin1String("qty")) return QVariant(qint64(12));
        // Month, day, minute and second are single digits and the hour is past noon, so the rows
        // can tell padded from unpadded forms (03 and 3) and 14 from a 12-hour 2.
        if (name == QLatin1String("billdate")) return QVariant(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
        if (name == QLatin1String("field with space")) return QVariant(QStringLiteral("ok"));
        if (name == QLatin1String("empty")) return QVariant();
        return std::nullopt;
    }
    std::optional<QVariant> variable(const QString &name) override
    {
        if (name.compare(QLatin1String("Page#"), Qt::CaseInsensitive) == 0) return QVariant(qint64(3));
        if (name.compare(QLatin1String("Line#"), Qt::CaseInsensitive) == 0) return QVariant(qint64(4));
        if (name.compare(QLatin1String("UserName"), Qt::CaseInsensitive) == 0) return QVariant(QStringLiteral("Nancy"));
        return std::nullopt;
    }
};

// Both strings are UTF-8 and are decoded with fromUtf8, since many rows hold Chinese text.
struct Case {
    const char *expression;
    const char *expected;    // the value's text
};

class ExpressionCases : public ::testing::TestWithParam<Case>
{
protected:
    // Runs once before the first row. The registry is shared by the whole process, so Twice stays
    // registered afterwards. It is added as "Twice" and also called as "twice", which shows that
    // function lookup ignores case.
    static void SetUpTestSuite()
    {
        FunctionRegistry::instance().add({QStringLiteral("Twice"), QStringLiteral("function Twice(x: Double): Double;"),
                                          QStringLiteral("测试"), QString(),
                                          [](const QVariantList &a) { return QVariant(a.value(0).toDouble() * 2); }});
    }
};

TEST_P(ExpressionCases, Evaluates)
{
    FixedContext ctx;
    const Case c = GetParam();
    QVariant v;
    // Fatal on purpose: after an exception v would still be empty, and the comparison would only
    // add a misleading second failure.
    ASSERT_NO_THROW(v = ExpressionEvaluator::evaluate(QString::fromUtf8(c.expression), ctx)) << c.expression;
    EXPECT_EQ(DelphiFormat::toText(v), QString::fromUtf8(c.expected)) << c.expression;
}

// Rows worth knowing before changing the evaluator: iif(False, 1/0, 'lazy') passes only if the
// branch not taken is never evaluated, as 1/0 throws. Copy counts from 1, so Copy('abc', 0, 2)
// covers positions 0 and 1 and returns just "a". In 'hh:mm' the mm after hours means minutes,
// giving 14:07, while in 'yyyy-mm-dd' it is the month. IncMonth from 31 January 2024 stops at 29
// February. DayOfWeek gives 1 for 3 March 2024, a Sunday.
const Case kCases[] = {
    {"1 + 2 * 3", "7"},
    {"(1 + 2) * 3", "9"},
    {"7 / 2", "3.5"},
    {"7 div 2", "3"},
    {"7 mod 3", "1"},
    {"-3 + 1", "-2"},
    {"2 - 3 - 4", "-5"},
    {"1.5e2", "150"},
    {"'a' + 'b'", "ab"},
    {"'It''s'", "It's"},
    {"'合计：' + FloatToStr(12.5)", "合计：12.5"},
    {"'No. ' + 5", "No. 5"},
    {"3 > 2", "True"},
    {"3 <> 3", "False"},
    {"'abc' < 'abd'", "True"},
    {"2 >= 2 and 1 < 0", "False"},
    {"1 > 2 or 2 > 1", "True"},
    {"not (1 = 1)", "False"},
    {"True xor True", "False"},
    {"<frxDBDataset1.\"totalamt\"> * 2", "2469"},
    {"frxDBDataset1.\"totalamt\"", "1234.5"},
    {"<FRXDBDATASET1.\"custname\">", "王小明"},
    {"<frxDBDataset1.\"field with space\">", "ok"},
    {"<frxDBDataset1.\"empty\"> + 1", "1"},
    {"<frxDBDataset1.\"qty\"> mod 5", "2"},
    {"<Line#> mod 2 = 0", "True"},
    {"Page#", "3"},
    {"UserName", "Nancy"},
    {"<UserName>", "Nancy"},
    {"IIF(<frxDBDataset1.\"qty\"> > 10, '多', '少')", "多"},
    {"iif(False, 1/0, 'lazy')", "lazy"},
    {"FormatFloat('#,##0.00', 1234567.891)", "1,234,567.89"},
    {"FormatFloat('0.00', 2.005)", "2.01"},
    {"FormatFloat('0.##', 2.5)", "2.5"},
    {"FormatFloat('0', -0.4)", "0"},
    {"FormatFloat('￥0.00', 3)", "￥3.00"},
    {"FormatFloat('0.00;(0.00)', -3)", "(3.00)"},
    {"FormatDateTime('yyyy-mm-dd hh:nn:ss', <frxDBDataset1.\"billdate\">)", "2024-03-05 14:07:09"},
    {"FormatDateTime('yyyy年m月d日', <frxDBDataset1.\"billdate\">)", "2024年3月5日"},
    {"FormatDateTime('hh:mm', <frxDBDataset1.\"billdate\">)", "14:07"},
    {"Copy('abcdef', 2, 3)", "bcd"},
    {"Copy('abc', 0, 2)", "a"},
    {"Copy('abc', 5, 2)", ""},
    {"Pos('c', 'abc')", "3"},
    {"Pos('z', 'abc')", "0"},
    {"Length('水费')", "2"},
    {"Trim('  x ')", "x"},
    {"UpperCase('ab')", "AB"},
    {"LowerCase('AB')", "ab"},
    {"IntToStr(12.9)", "12"},
    {"FloatToStr(0.1 + 0.2)", "0.3"},
    {"StrToFloat('2.5') * 2", "5"},
    {"DateToStr(<frxDBDataset1.\"billdate\">)", "2024-03-05"},
    {"Format('%2.2n', 1234.5)", "1,234.50"},
    {"Format('%5d', 42)", "   42"},
    {"Round(2.5)", "3"},
    {"FormatDateTime('yyyy-mm-dd', EncodeDate(2024, 2, 29))", "2024-02-29"},
    {"FormatDateTime('hh:nn:ss', EncodeTime(13, 5, 7))", "13:05:07"},
    {"EncodeDate(2024, 3, 5) - EncodeDate(2024, 2, 28)", "6"},
    {"FormatDateTime('yyyy-mm-dd', IncMonth(EncodeDate(2024, 1, 31), 1))", "2024-02-29"},
    {"YearOf(<frxDBDataset1.\"billdate\">) * 100 + MonthOf(<frxDBDataset1.\"billdate\">)", "202403"},
    {"DayOf(EncodeDate(2024, 3, 5))", "5"},
    {"DayOfWeek(EncodeDate(2024, 3, 3))", "1"},
    {"DaysInMonth(2023, 2)", "28"},
    {"IsLeapYear(2000) and not IsLeapYear(1900)", "True"},
    {"DateTimeToStr(<frxDBDataset1.\"billdate\">)", "2024-03-05 14:07:09"},
    {"FormatDateTime('m/d', StrToDate('2024-03-05'))", "3/5"},
    {"'SF2024'[3]", "2"},
    {"<frxDBDataset1.\"custname\">[1]", "王"},
    {"Copy('abc', 2, 2)[2]", "c"},
    {"Variables['UserName']", "Nancy"},
    {"Report.Variables['UserName'] + '!'", "Nancy!"},
    {"Trunc(-2.7)", "-2"},
    {"Twice(21)", "42"},
    {"twice(<frxDBDataset1.\"qty\">)", "24"},
    {"'a'#13#10'b'", "a\r\nb"},
};

// Each row becomes a test of its own, numbered by its position, so inserting a row in the middle
// renumbers those after it in test filters and logs.
INSTANTIATE_TEST_SUITE_P(Table, ExpressionCases, ::testing::ValuesIn(kCases));

TEST(Expression, ErrorsAreTypedNotCrashes)
{
    FixedContext ctx;
    // The list mixes broken syntax, unknown names, wrong argument counts, values of the wrong kind
    // and impossible dates. 'abc'[0] and 'abc'[4] lie just outside the valid indexes 1 to 3. An
    // integer 5 mod 0 has to be caught before C++ computes it, where it would be undefined
    // behaviour.
    const char *bad[] = {
        "1 +", "(1 + 2", "'open", "<frxDBDataset1.\"nosuch\">", "<other.\"x\">", "NoSuchVariable",
        "NoSuchFunction(1)", "1 / 0", "5 mod 0", "'x' * 2", "SUM(<frxDBDataset1.\"qty\">, MasterData1)",
        "Copy('a')", "1 2", "EncodeDate(2023, 2, 29)", "'abc'[4]", "'abc'[0]", "'abc'[1", "Variables['NoSuch']",
        "DayOf('not a date')",
    };
    // EXPECT_THROW also fails on an exception of another type, so callers can rely on catching
    // ExpressionError alone. Being non-fatal, it lets the loop report every expression that
    // misbehaves.
    for (const char *e : bad)
        EXPECT_THROW(ExpressionEvaluator::evaluate(QString::fromUtf8(e), ctx), ExpressionError) << e;
}

TEST(DelphiFormatTest, DisplayFormats)
{
    // The first number is a minimum width and the second the count of decimals, so "%2.2f" never
    // cuts a longer amount.
    EXPECT_EQ(DelphiFormat::format(QStringLiteral("%2.2f"), 3.14159), QStringLiteral("3.14"));
    EXPECT_EQ(DelphiFormat::format(QStringLiteral("%2.2m"), 1234.5), QStringLiteral("¥1,234.50"));
    EXPECT_EQ(DelphiFormat::format(QStringLiteral("%2.2n"), -1234.5), QStringLiteral("-1,234.50"));
    // The optional third argument is the decimal separator. With "," the thousands separator
    // becomes ".", so the two stay distinct.
    EXPECT_EQ(DelphiFormat::format(QStringLiteral("%2.2n"), 1234.5, QStringLiteral(",")), QStringLiteral("1.234,50"));
    EXPECT_EQ(DelphiFormat::format(QStringLiteral("共 %d 吨"), 12), QStringLiteral("共 12 吨"));
    // Amounts round like the capitals beside them: half away from zero on
    // the shortest decimal form, whatever the size.
    const struct {
        double value;
        const char *text;
    } amounts[] = {
        {2.675, "2.68"}, {1.005, "1.01"}, {-2.675, "-2.68"}, {0.125, "0.13"}, {-0.001, "0.00"},
        {12345678.90, "12345678.90"}, {5000000.00, "5000000.00"}, {99999999.99, "99999999.99"},
        {123456789012.34, "123456789012.34"},
    };
    // The double nearest 2.675 lies slightly below it, so rounding the binary value would give
    // 2.67; working from the digits "2.675" gives 2.68. 0.125 is an exact tie, which half-to-even
    // would turn into 0.12. A result that rounds to zero loses its sign, so -0.001 prints as 0.00.
    for (const auto &a : amounts)
        EXPECT_EQ(DelphiFormat::format(QStringLiteral("%2.2f"), a.value), QString::fromLatin1(a.text)) << a.value;
    EXPECT_EQ(DelphiFormat::toText(QVariant(QDate(2024, 1, 2))), QStringLiteral("2024-01-02"));
    // Default text carries 15 significant digits, which is also why 0.1 + 0.2 shows as 0.3 in the
    // table above.
    EXPECT_EQ(DelphiFormat::toText(QVariant(1.0 / 3)), QStringLiteral("0.333333333333333"));
    EXPECT_EQ(DelphiFormat::toText(QVariant(true)), QStringLiteral("True"));
}

} // namespace
