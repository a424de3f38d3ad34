#include "platform/rpc/DataSet.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <cmath>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>

using namespace rpc;

namespace {

// Sets just the name and the type; the other fields keep the defaults of Column, so a test that
// needs a size, scale or flag sets it afterwards.
Column column(const QString &name, int type)
{
    Column c;
    c.name = name;
    c.type = type;
    return c;
}

// The text a table goes out in must be the text of the JSON document of
// encodeTable's object, to the byte.
void expectSameText(const DataSet &d, const char *what)
{
    // Compact leaves out line breaks and indentation, which the direct writer must leave out too
    // for the bytes to match.
    const QByteArray expected = QJsonDocument(encodeTable(d)).toJson(QJsonDocument::Compact);
    const QByteArray written = encodeTableJson(d);
    EXPECT_EQ(written, expected) << what << "\n written: " << written.toStdString()
                                 << "\nexpected: " << expected.toStdString();
}

TEST(TableJson, EveryTypeIsWrittenAsTheJsonDocumentWritesIt)
{
    // JSON has no infinity or NaN, so both writers must put the same substitute there.
    const double inf = std::numeric_limits<double>::infinity();
    // The values sit where two writers are likely to part: null against empty text, control
    // characters, lone surrogates that UTF-8 cannot carry, and variants whose type is not the
    // column's. 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold, so a
    // detour through double would show. The smallest int is spelled -2147483647 - 1 because
    // 2147483648 does not fit an int literal.
    const struct {
        int type;
        QVector<QVariant> values;
    } columns[] = {
        {ftWideString,
         {QStringLiteral("it's 水费"), QString(), QStringLiteral(""), QStringLiteral("a\"b\\c/d"), QStringLiteral("tab\there\r\n"),
          QString(QChar(0x01)) + QChar(0x1f) + QChar(0x7f), QString::fromUtf8("é€😀"), QString(QChar(0xD800)) + QLatin1Char('x'),
          QString(QChar(0xDC00)), QVariant(qlonglong(42)), QVariant(2.5), QVariant()}},
        {ftAnsiString, {QStringLiteral("abc"), QVariant(true), QVariant(), QStringLiteral("x"), QStringLiteral("y"),
                        QStringLiteral("z"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                        QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")}},
        {ftInt32, {0, -1, 2147483647, -2147483647 - 1, QVariant(), QVariant(2.9), QVariant(QStringLiteral("17")), 7, 8, 9, 10, 11}},
        {ftInt64, {qlonglong(1) << 40, std::numeric_limits<qlonglong>::max(), std::numeric_limits<qlonglong>::min(),
                   qlonglong(9007199254740993LL), QVariant(), 0, 1, 2, 3, 4, 5, 6}},
        {ftDouble, {0.1, 12.5, 3.0, -0.0, 1e21, 1e-7, 2.5e-5, 123456789012345678.0, 9.223372036854775807e18, inf, -inf,
                    std::nan("")}},
        {ftCurrency, {12.34, -0.5, 1e15, 1e16, 0.000001, QVariant(), 1e5, 9007199254740992.0, 9007199254740994.0,
                      -9007199254740992.0, 1.5e17, 100.0}},
        {ftBcd, {QStringLiteral("12.50"), 12.5, 0.1 + 0.2, qlonglong(7), QVariant(), 1e20, -3.25, 0, 1, 2, 3, 4}},
        {ftBoolean, {true, false, QVariant(), 1, 0, QStringLiteral("x"), true, true, false, false, true, false}},
        {ftDate, {QDate(2024, 3, 5), QStringLiteral("2024-03-05"), QVariant(), QDate(1, 1, 1), QDate(2024, 12, 31),
                  QDate(2000, 2, 29), QDate(2024, 3, 5), QDate(2024, 3, 5), QDate(2024, 3, 5), QDate(2024, 3, 5),
                  QDate(2024, 3, 5), QDate(2024, 3, 5)}},
        {ftTime, {QTime(13, 4, 5), QStringLiteral("13:04:05"), QVariant(), QTime(0, 0), QTime(23, 59, 59), QTime(1, 2, 3),
                  QTime(1, 2, 3), QTime(1, 2, 3), QTime(1, 2, 3), QTime(1, 2, 3), QTime(1, 2, 3), QTime(1, 2, 3)}},
        {ftTimestamp, {QDateTime(QDate(2024, 3, 5), QTime(13, 4, 5, 67)), QStringLiteral("2024-03-05 13:04:05.067"), QVariant(),
                       QDateTime(QDate(2024, 3, 5), QTime(0, 0)), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"),
                       QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")}},
        {ftBlob, {QByteArray("\x00\x01\xff", 3), QByteArray(), QVariant(), QByteArray("a"), QByteArray("bc"), QByteArray("d"),
                  QByteArray("e"), QByteArray("f"), QByteArray("g"), QByteArray("h"), QByteArray("i"), QByteArray("j")}},
        {ftBinaryBlob, {QByteArray("\x7f\x80", 2), QVariant(), QByteArray("k"), QByteArray("l"), QByteArray("m"),
                        QByteArray("n"), QByteArray("o"), QByteArray("p"), QByteArray("q"), QByteArray("r"),
                        QByteArray("s"), QByteArray("t")}},
        {ftInt16, {-5, 5, QVariant(), 0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto &c : columns) {
        // Each type gets a table of its own with a single column, so the value lists may differ in
        // length.
        Column meta = column(QStringLiteral("v"), c.type);
        QVector<QVector<QVariant>> rows;
        for (const QVariant &v : c.values)
            rows.append({v});
        // The temporary behind qPrintable lives until the end of this full expression, long enough
        // for the call to print it. A mismatch is reported under the type's number.
        expectSameText(DataSet({meta}, rows), qPrintable(QString::number(c.type)));
    }
}

// QJsonObject hands out its members sorted by key, not in the order they were added. The "table"
// member with the metadata therefore falls among the columns: after "b", but before "zgname". A
// direct writer has to reproduce that order, and also what happens when names repeat or a column
// is itself called "table".
TEST(TableJson, MemberNamesAndMetadataFollowTheObjectsOrder)
{
    // These two columns fill the metadata fields that the column helper leaves alone, with
    // different values so that swapped slots are noticed.
    Column hidden = column(QStringLiteral("secret"), ftWideString);
    hidden.hidden = true;
    hidden.nullable = false;
    hidden.size = 40;
    hidden.precision = 40;
    Column amount = column(QStringLiteral("amt1"), ftBcd);
    amount.scale = 4;
    amount.precision = 18;
    amount.subType = 3;
    const struct {
        const char *what;
        QVector<Column> columns;
    } cases[] = {
        {"no column", {}},
        {"repeated names, any case", {column(QStringLiteral("name"), ftWideString), column(QStringLiteral("NAME"), ftWideString),
                                      column(QStringLiteral("name"), ftInt32), column(QStringLiteral("name_1"), ftWideString)}},
        {"a column called table", {column(QStringLiteral("table"), ftInt32), column(QStringLiteral("b"), ftInt32)}},
        {"names out of order", {column(QStringLiteral("zgname"), ftWideString), column(QStringLiteral("Adr"), ftWideString),
                                column(QStringLiteral("_x"), ftInt32), column(QStringLiteral("户名"), ftWideString),
                                column(QStringLiteral("é"), ftWideString), column(QStringLiteral("a\"b"), ftInt32)}},
        {"metadata slots", {hidden, amount}},
    };
    for (const auto &k : cases) {
        QVector<QVector<QVariant>> rows;
        // Row and column are both part of the cell: row 2, column 1 holds 21 or "v21". A value
        // written under the wrong column or in the wrong row changes the text. Without columns
        // this gives three empty rows.
        for (int r = 0; r < 3; ++r) {
            QVector<QVariant> row;
            for (int c = 0; c < k.columns.size(); ++c)
                row.append(k.columns[c].type == ftInt32 ? QVariant(r * 10 + c) : QVariant(QStringLiteral("v%1%2").arg(r).arg(c)));
            rows.append(row);
        }
        expectSameText(DataSet(k.columns, rows), k.what);
        // The same columns without rows, where names and metadata are all there is to write.
        expectSameText(DataSet(k.columns, {}), k.what);
    }
}

} // namespace

namespace {

TEST(TableText, DecimalTextsReadAsTheGeneralNumberParserReadsThem)
{
    // Besides plain decimals the list has exponents, blanks, signs, malformed numbers and
    // full-width digits. The 30-digit number does not fit a 64-bit integer, so a shortcut through
    // integers would fail on it. The texts go into the JSON unescaped below, so none may contain a
    // quote or a backslash.
    const char *texts[] = {"12.50", "-0.5", "0", "-0", "7", "0.1", "2.675", "123456789012345678901234567890",
                           "0.30000000000000004", "99999999999999999999.99", "1e5", "1E-3", " 12", "12 ", "+3", "1.",
                           ".5", "-", "--1", "1.2.3", "1,5", "abc", "", "inf", "nan", "１２"};
    for (const char *t : texts) {
        const QString text = QString::fromUtf8(t);
        const DataSet d = decodeTable(QJsonDocument::fromJson(
                                          QStringLiteral(R"({"table":[["amt",8]],"amt":["%1"]})").arg(text).toUtf8())
                                          .object());
        bool ok = false;
        const double expected = text.toDouble(&ok);
        const QVariant got = d.value(0, 0);
        if (!ok) {
            EXPECT_TRUE(got.isNull()) << t;
            continue;
        }
        ASSERT_EQ(got.typeId(), QMetaType::Double) << t;
        // NaN is not equal even to itself, so the comparison below would fail on it.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(got.toDouble())) << t;
            continue;
        }
        EXPECT_EQ(got.toDouble(), expected) << t;
        // -0.0 == 0.0 holds, so EXPECT_EQ alone would let a lost minus sign pass.
        EXPECT_EQ(std::signbit(got.toDouble()), std::signbit(expected)) << t;
    }
}

} // namespace

namespace {

// Sets TZ for the scope and puts the previous value back.
class ZoneScope
{
public:
    // The old value is read before TZ is overwritten. m_had is kept besides m_old because an empty
    // m_old does not tell an unset variable from one set to nothing.
    explicit ZoneScope(const char *zone) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // The C library keeps the zone it last read; tzset makes it read TZ again. The destructor
        // needs the same call after restoring.
        tzset();
    }
    ~ZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

// Decodes the text as the only cell of a one-row table. The text is inserted unescaped; a cell
// that does not convert comes back as an invalid QDateTime.
QDateTime decodedStamp(const QString &text)
{
    const QByteArray json = QStringLiteral(R"({"table":[["t",24]],"t":["%1"]})").arg(text).toUtf8();
    return decodeTable(QJsonDocument::fromJson(json).object()).value(0, 0).toDateTime();
}

// A stamp is the local time it names, also on the days the clocks change
// and after the zone changed, whatever stamps were read before.
TEST(TableText, StampsAreTheLocalTimeTheyName)
{
    // Berlin comes twice, the second time after Shanghai, so that anything remembered from another
    // zone would give a wrong result.
    const char *zones[] = {"UTC", "Europe/Berlin", "Asia/Shanghai", "Europe/Berlin"};
    // In Berlin 02:30 on 31 March 2024 does not exist, as the clock jumps from 02:00 to 03:00, and
    // 02:30 on 27 October happens twice. What counts there is the choice Qt makes.
    const char *stamps[] = {"2024-03-31 01:30:00.000", "2024-03-31 02:30:00.000", "2024-03-31 03:30:00.000",
                            "2024-10-27 02:30:00.000", "2024-10-27 03:30:00.000", "2024-07-01 12:00:00.250",
                            "2024-01-01 00:00:00.000"};
    for (const char *zone : zones) {
        // Lives for one pass, so TZ is back to its old value before the next zone is set.
        ZoneScope scope(zone);
        for (const char *stamp : stamps) {
            const QString text = QString::fromLatin1(stamp);
            const QDateTime local = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            const QDateTime got = decodedStamp(text);
            // The instant and the date and time shown are compared separately, since either can be
            // off while the other is right.
            EXPECT_EQ(got.toMSecsSinceEpoch(), local.toMSecsSinceEpoch()) << zone << " " << stamp;
            EXPECT_EQ(got.date(), local.date()) << zone << " " << stamp;
            EXPECT_EQ(got.time(), local.time()) << zone << " " << stamp;
        }
    }
}

} // namespace
