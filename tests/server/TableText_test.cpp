/*
 * Reads each request twice, through DataReader::read with rpc::encodeTableJson and through
 * DataReader::readJson, and compares the two byte arrays. The tests fill a fresh account database
 * through its writer, build a request and hand it to expectSameText, which reports where the texts
 * part. No expected text is written down: the dataset's text is the reference. One list of awkward
 * values feeds both the declared and the computed columns, while the last test draws its own
 * doubles.
 */
#include "AccountDb.h"
#include "DataReader.h"
#include "SqliteDb.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <sqlite3.h>

// A read's table text is written straight from SQLite's columns; it must be
// byte for byte the text the dataset of the same rows gives (rpc's table
// writer), for every column type and every form a stored value may take.

namespace {

class TableTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Opening the account file also provides the tables the tests insert into; nothing here
        // creates them.
        db = std::make_unique<AccountDb>(dir.filePath(QStringLiteral("account.db")));
    }

    // Stores each value once in its own row of table.column.
    void store(const QString &table, const QString &column, const QVariantList &values)
    {
        SqliteDb &w = db->writer();
        // One transaction around all the inserts spares a commit for each row, which counts with
        // the 3000 values of the last test.
        w.exec(QStringLiteral("begin"));
        // Table and column are put into the text because SQL parameters can stand only for values;
        // the value itself is bound, so it keeps its type.
        SqliteStatement st = w.prepare(QStringLiteral("insert into %1 (%2) values (?)").arg(table, column));
        for (const QVariant &v : values) {
            st.bind(1, v);
            st.run();
            // SQLite refuses to bind to a statement that has been stepped and not reset, so the
            // next value needs this.
            sqlite3_reset(st.handle());
        }
        w.exec(QStringLiteral("commit"));
    }

    // Both writers over the same request; their texts must be the same bytes.
    void expectSameText(const DataReader::Request &r, const char *what)
    {
        QByteArray before;
        DataReader::Table now;
        // An exception from either reader becomes a failure naming the case. FAIL leaves only this
        // helper, so the caller goes on with its next request.
        try {
            before = rpc::encodeTableJson(DataReader(*db).read(r));
            now = DataReader(*db).readJson(r);
        } catch (const std::exception &e) {
            FAIL() << what << ": " << e.what();
        }
        // Two empty texts would be equal and prove nothing.
        ASSERT_FALSE(before.isEmpty()) << what;
        if (now.json != before) {
            // Finds the first differing byte, or the end of the shorter text when one begins the
            // other. The message shows up to 200 bytes starting 80 before it: a difference at byte
            // 100 prints from byte 20, one at byte 30 from byte 0.
            qsizetype at = 0;
            while (at < before.size() && at < now.json.size() && before[at] == now.json[at])
                ++at;
            ADD_FAILURE() << what << ": the texts part at byte " << at
                          << "\n dataset: " << before.mid(std::max<qsizetype>(0, at - 80), 200).toStdString()
                          << "\n written: " << now.json.mid(std::max<qsizetype>(0, at - 80), 200).toStdString();
        }
    }

    static DataReader::Request request(const QString &from, const QString &fields, const QString &where = QString())
    {
        DataReader::Request r;
        r.from = from;
        r.fields = fields;
        r.where = where;
        // Both readers get the same order, since rows in a different sequence would make the texts
        // differ without any fault in how values are written.
        r.order = QStringLiteral("1");
        return r;
    }

    // Declared before db, so it is destroyed after it: the database is closed before its directory
    // is removed.
    QTemporaryDir dir;
    std::unique_ptr<AccountDb> db;
};

// Measures the literal up to its first nul, so a blob with a nul inside must be built with an
// explicit length, as the three-byte one below is.
QByteArray bytes(const char *p)
{
    return QByteArray(p);
}

// Texts, numbers and blobs as a column may hold them, whatever its type.
QVariantList awkwardValues()
{
    // An invalid QVariant, kept apart from the null QString and the empty literal that follow it
    // in the list.
    const QVariant null;
    QVariantList v{
        null,
        QString(),
        QStringLiteral(""),
        QStringLiteral("plain"),
        QStringLiteral("with \"quotes\" and /"),
        QStringLiteral("a \\ backslash"),
        QString::fromUtf8("tab\tline\nreturn\r bell\x07 nul-free \x1f end"),
        QString(QChar(0)) + QStringLiteral("after a nul"),
        QStringLiteral("王伟 幸福路 8 号 ￥１２"),
        QString::fromUtf8("emoji \xF0\x9F\x98\x80 past the BMP"),
        QString(QChar(0xFEFF)) + QStringLiteral("leading mark"),
        QString::fromUtf8("inner \xEF\xBB\xBF mark, U+FFFF \xEF\xBF\xBF, U+2028 \xE2\x80\xA8, DEL \x7F"),
        QString(2000, QLatin1Char('x')),
        QStringLiteral("12"),
        QStringLiteral("12.50"),
        QStringLiteral("-0"),
        QStringLiteral("1e3"),
        QStringLiteral("0"),
        QStringLiteral("true"),
        QStringLiteral("2024-03-05"),
        QStringLiteral("2024-02-29"),
        QStringLiteral("2023-02-29"),
        QStringLiteral("0000-01-01"),
        QStringLiteral("2024-03-05 10:20:30.456"),
        QStringLiteral("2024-03-05 10:20:30"),
        QStringLiteral("2024-03-05 10:20:30.5"),
        QStringLiteral("2024-03-05 10:20:30."),
        QStringLiteral("2024-03-05 10:20:30.45678"),
        QStringLiteral("2024-03-05T10:20"),
        QStringLiteral("2024-03-05 24:00:00"),
        QStringLiteral("2024-03-05x10:20:30"),
        QStringLiteral("2024-03-05\n"),
        QStringLiteral("2024-3-5"),
        QString::fromUtf8("２０２４-03-05"),
        QString::fromUtf8("2024-03-05 10:20:30.\xEF\xBC\x91"),   // a fullwidth digit in the fraction
        QString::fromUtf8("2024-03-05 10:20:30 下午"),
        qlonglong(0),
        qlonglong(1),
        qlonglong(-1),
        qlonglong(42),
        qlonglong(2147483647),
        qlonglong(2147483648LL),
        qlonglong(-2147483649LL),
        qlonglong(9007199254740993LL),
        std::numeric_limits<qlonglong>::max(),
        std::numeric_limits<qlonglong>::min(),
        20240305LL,
        0.1 + 0.2,
        12.5,
        -12.5,
        0.4,
        0.6,
        2.5,
        -0.0,
        1e-7,
        0.0001,
        123456789012345.67,
        999999999999999.9,
        1e15,
        1e20,
        3.75,
        45000.5,
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::denorm_min(),
        bytes("blob text"),
        QByteArray(),
        QByteArray("\x00\x01\xff", 3),
        bytes("\xC0\x80 overlong"),
        bytes("\xED\xA0\x80 a surrogate"),
        bytes("\xE4\xB8\xAD\xE6\x96\x87 as a blob"),
        bytes("truncated \xE4\xB8"),
    };
    return v;
}

// Every declared type of the schema (integer, bit, decimal, datetime, date,
// nvarchar) holding every awkward value, read whole, by page and counted.
TEST_F(TableTextTest, DeclaredColumnsHoldingAnyStoredFormReadTheSame)
{
    const QVariantList values = awkwardValues();
    const struct {
        const char *table, *column, *fields;
    } columns[] = {
        {"ss_sale", "billtype", "saleid, billtype"},
        {"ss_sale", "printqty", "saleid, printqty, billdate"},
        {"ss_sale", "totalamt", "saleid, totalamt, amt1"},
        {"ss_sale", "billdate", "saleid, billdate"},
        {"ss_sale", "billcode", "saleid, billcode, remark"},
        {"aa_company", "nextdate", "companyid, nextdate, cycledays"},
        {"aa_chargetype", "defaultflag", "chargetypeid, defaultflag, name"},
    };
    for (const auto &c : columns) {
        const QString table = QString::fromLatin1(c.table);
        // SQLite converts by the column's declared type as it stores: in an integer column the
        // text 12 becomes a number while plain stays text, so one list gives different stored
        // forms in each column. Rows add up from round to round, and the later reads of a table
        // meet the earlier values too.
        store(table, QString::fromLatin1(c.column), values);
        expectSameText(request(table, QString::fromLatin1(c.fields)), c.column);
        expectSameText(request(table, QStringLiteral("*")), c.table);
    }
    // The same request serves twice: mode 1 reads page 2, then mode 2 asks for the counts with the
    // page number still set.
    DataReader::Request page = request(QStringLiteral("ss_sale"), QStringLiteral("*"));
    page.mode = 1;
    page.page = 2;
    expectSameText(page, "a page");
    page.mode = 2;
    expectSameText(page, "counts");
    // Without rows there are no values to look at, yet the columns must still be described alike.
    expectSameText(request(QStringLiteral("ss_sale"), QStringLiteral("*"), QStringLiteral("1 = 0")), "no rows");
}

// Computed columns take their type from all their values: integers (wide
// ones too), decimals, dates, stamps, texts and mixtures, each with nulls;
// repeated names get their suffixes, a suffixed name meeting a real one
// keeps the later column, and members keep the JSON object's order.
TEST_F(TableTextTest, ComputedColumnsTypedFromTheirValuesReadTheSame)
{
    store(QStringLiteral("ss_sale"), QStringLiteral("billcode"), awkwardValues());
    // Gives every row valid, varied values to compute from. For saleid 10 the stamp is 2024-03-02
    // 10:20:30, as 10 % 9 + 1 is 2 and 10 % 10 is 0; days stay within 1 to 9 and seconds within 30
    // to 39.
    db->writer().exec(QStringLiteral("update ss_sale set billtype = saleid % 3, totalamt = saleid * 1.25, "
                                     "billdate = '2024-03-0' || (saleid % 9 + 1) || ' 10:20:3' || (saleid % 10)"));
    // Several cases hide one odd value among regular ones, so a type judged from the first row
    // alone would be wrong. The edge case starts one above the largest 32-bit integer, and low
    // starts one below the smallest, at -2147483649 for saleid 1. The fraction of a stamp is not
    // padded: saleid 7 gives .7 and saleid 45 gives .45.
    const struct {
        const char *what, *fields, *where;
    } cases[] = {
        {"integers", "saleid + 0 as n, saleid * 3000000000 as wide, -saleid as neg", ""},
        {"just past 32 bits",
         "case when saleid = 1 then 2147483648 else saleid end as edge, -2147483648 - saleid as low", ""},
        {"integers with nulls", "case when saleid % 2 = 0 then saleid end as half", ""},
        {"all null", "null as blank, case when 1 = 0 then 1 end as never", ""},
        {"decimals",
         "totalamt * 1 as amount, saleid / 3.0 as third, case when saleid % 2 = 0 then saleid else 0.5 end as mix", ""},
        {"dates", "substr(billdate, 1, 10) as day, substr(billdate, 1, 10) || char(10) as daynl", ""},
        {"a date that is none", "case when saleid = 3 then '2023-02-30' else substr(billdate, 1, 10) end as bad", ""},
        {"stamps", "billdate || '' as at, substr(billdate, 1, 19) || '.' || (saleid % 1000) as fraction", ""},
        {"stamps and a fullwidth one",
         "case when saleid = 2 then '２０２４-03-05 10:20:30' else billdate || '' end as at", ""},
        {"texts", "billcode || '' as code, cast(billcode as blob) as raw, billcode as BILLCODE", ""},
        {"text mixtures",
         "case when saleid % 3 = 0 then saleid when saleid % 3 = 1 then billcode else 2.5 end as mixed", ""},
        {"repeated names",
         "billcode, billcode, billcode as billcode_1, billtype as Billtype, saleid as 单号, saleid as b, saleid as A",
         ""},
        {"no rows", "saleid + 0 as n, billcode || '' as code", "1 = 0"},
    };
    // The fields are decoded as UTF-8 because some hold Chinese names or fullwidth digits; the
    // conditions are plain ASCII.
    for (const auto &k : cases)
        expectSameText(request(QStringLiteral("ss_sale"), QString::fromUtf8(k.fields), QString::fromLatin1(k.where)),
                       k.what);
}

// Decimals stored as doubles are written with 15 digits: many numbers of
// every magnitude and of a few decimal places read the same both ways.
TEST_F(TableTextTest, StoredDoublesOfEveryMagnitudeReadTheSame)
{
    // The fixed seed draws the same numbers on every run, so a failure can be repeated.
    QRandomGenerator random(20240305);
    QVariantList values;
    for (int i = 0; i < 3000; ++i) {
        // Four kinds in turn, 750 of each. The first gives numbers such as 12345 / 100 = 123.45;
        // the second spreads both signs over many powers of ten; the third adds thousandths to
        // multiples of 1e14, where 100000000000123.456 has more digits than the 15 written.
        const int kind = i % 4;
        double d = 0;
        if (kind == 0)
            d = double(random.bounded(100000000)) / std::pow(10.0, random.bounded(7));   // money-like
        else if (kind == 1)
            d = (random.generateDouble() - 0.5) * std::pow(10.0, random.bounded(-12, 22));
        else if (kind == 2)
            d = double(random.bounded(1000000)) / 1000.0 + 1e14 * random.bounded(10);
        else {
            // Any 64 bits taken as a double, which reaches exponents the other kinds do not;
            // memcpy is the defined way to reinterpret them.
            quint64 bits = random.generate64();
            std::memcpy(&d, &bits, sizeof d);
            // Such bits may also spell an infinity or a NaN. SQLite stores a NaN as NULL, so these
            // give way to an ordinary number.
            if (!std::isfinite(d))
                d = 1.5;
        }
        values << d;
    }
    store(QStringLiteral("ss_sale"), QStringLiteral("totalamt"), values);
    expectSameText(request(QStringLiteral("ss_sale"), QStringLiteral("saleid, totalamt")), "decimal column");
    // Multiplying by 1 makes it a computed column without a declared type, so the same numbers go
    // through the typing by value.
    expectSameText(request(QStringLiteral("ss_sale"), QStringLiteral("totalamt * 1 as computed")), "computed decimals");
    // Here SQLite itself turns the numbers into text, once by a cast and once by joining, and both
    // readers must pass that text on alike.
    expectSameText(
        request(QStringLiteral("ss_sale"), QStringLiteral("cast(totalamt as text) || '' as t, totalamt || '' as u")),
        "texts");
}

}   // namespace
