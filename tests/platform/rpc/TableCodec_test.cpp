/*
 * Pins the JSON form in which tables travel, where "table" describes the columns and each column's
 * values form a list under its own name. The tests decode handwritten JSON, encode tables built in
 * memory, and do both in a row to show that nothing is lost. A table with a broken structure
 * raises a Protocol error, while a date or time that cannot be read only becomes an invalid value
 * in its row.
 */
#include "platform/rpc/DataSet.h"
#include "platform/rpc/RpcError.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace rpc;

namespace {

// Text that is not valid JSON gives an empty object, so a typo in a sample shows up as missing
// metadata.
QJsonObject parse(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// Sets only the name and type; the other members keep their defaults.
Column column(const char *name, int type)
{
    Column c;
    c.name = QString::fromLatin1(name);
    c.type = type;
    return c;
}

} // namespace

TEST(TableCodec, ReadsTheWireSample)
{
    // Values are stored by column, so a row is read across the lists: row 1 is 2 from "saleid" and
    // "SF0002" from "billcode".
    const DataSet d = decodeTable(parse(R"({"table":[["saleid",6,0,0,0,4,10,0,true,false,0,false,false],
                                                     ["billcode",26,1,0,0,40,40,0,true,false,0,false,false]],
                                           "saleid":[1,2],"billcode":["SF0001","SF0002"]})"));
    ASSERT_EQ(d.fieldCount(), 2);
    ASSERT_EQ(d.recordCount(), 2);
    EXPECT_EQ(d.columns()[0].name, QStringLiteral("saleid"));
    EXPECT_EQ(d.columns()[0].type, ftInt32);
    // The size comes from the sixth slot, index 5, of the column's entry.
    EXPECT_EQ(d.columns()[1].size, 40);
    EXPECT_EQ(d.value(1, 0), QVariant(2));
    // Names are found without regard to case.
    EXPECT_EQ(d.value(1, QStringLiteral("BILLCODE")).toString(), QStringLiteral("SF0002"));
}

TEST(TableCodec, EveryTypeAndNullSurvivesTheRoundTrip)
{
    // Each case gives a value in memory and its exact JSON form. BCD travels as text, "12.5",
    // while currency travels as a number. Blobs become lists of byte values from 0 to 255, and the
    // sample includes a zero byte to show that it does not end the data. 1 << 40 is below 2^53, so
    // the double in the JSON holds it exactly.
    const struct {
        int type;
        QVariant value;
        QJsonValue wire;
    } cases[] = {
        {ftWideString, QStringLiteral("it's 水费"), QStringLiteral("it's 水费")},
        {ftAnsiString, QStringLiteral("abc"), QStringLiteral("abc")},
        {ftInt32, 2147483647, 2147483647},
        {ftInt16, -5, -5},
        {ftInt64, qlonglong(1) << 40, double(qlonglong(1) << 40)},
        {ftDouble, 2.5, 2.5},
        {ftCurrency, 12.34, 12.34},
        {ftBcd, 12.5, QStringLiteral("12.5")},
        {ftBoolean, true, true},
        {ftBoolean, false, false},
        {ftDate, QDate(2024, 3, 5), QStringLiteral("2024-03-05")},
        {ftTime, QTime(13, 4, 5), QStringLiteral("13:04:05")},
        {ftTimestamp, QDateTime(QDate(2024, 3, 5), QTime(13, 4, 5, 67)), QStringLiteral("2024-03-05 13:04:05.067")},
        {ftBlob, QByteArray("\x00\xff\x10", 3), QJsonArray{0, 255, 16}},
        {ftBinaryBlob, QByteArray("ab"), QJsonArray{97, 98}},
    };
    for (const auto &c : cases) {
        // Row 0 holds the value and row 1 a null, so every type is tested with both.
        DataSet d({column("v", c.type)}, {{c.value}, {QVariant()}});
        const QJsonObject wire = encodeTable(d);
        const QJsonArray values = wire.value(QStringLiteral("v")).toArray();
        EXPECT_EQ(values.at(0), c.wire) << "type " << c.type;
        // A null must be a JSON null; an empty text or a zero would come back as a real value.
        EXPECT_TRUE(values.at(1).isNull()) << "type " << c.type;
        // Through text, as it travels.
        const DataSet back = decodeTable(QJsonDocument::fromJson(QJsonDocument(wire).toJson()).object());
        ASSERT_EQ(back.recordCount(), 2);
        EXPECT_EQ(back.columns()[0].type, c.type);
        EXPECT_EQ(back.value(0, 0), c.value) << "type " << c.type;
        EXPECT_TRUE(back.value(1, 0).isNull()) << "type " << c.type;
    }
}

TEST(TableCodec, MetadataHasThirteenSlotsInOrder)
{
    Column c = column("amt", ftBcd);
    c.size = 18;
    c.precision = 18;
    c.scale = 2;
    c.nullable = false;
    // The column under test comes second, so that its ordinal is 1 and cannot be mistaken for a
    // slot left at zero. The table has no rows, yet its metadata is complete.
    const QJsonArray meta = encodeTable(DataSet({column("id", ftInt32), c}, {})).value(QStringLiteral("table")).toArray();
    ASSERT_EQ(meta.size(), 2);
    const QJsonArray entry = meta.at(1).toArray();
    ASSERT_EQ(entry.size(), 13);
    EXPECT_EQ(entry.at(0).toString(), QStringLiteral("amt"));
    EXPECT_EQ(entry.at(1).toInt(), ftBcd);
    EXPECT_EQ(entry.at(2).toInt(), 1);     // ordinal
    EXPECT_EQ(entry.at(4).toInt(), 2);     // scale
    EXPECT_EQ(entry.at(5).toInt(), 18);    // size
    // The fallback is true, so a missing slot or one that is not a boolean fails the check too.
    EXPECT_FALSE(entry.at(8).toBool(true));
    const DataSet back = decodeTable(encodeTable(DataSet({column("id", ftInt32), c}, {})));
    EXPECT_EQ(back.columns()[1].scale, 2);
    EXPECT_FALSE(back.columns()[1].nullable);
    EXPECT_EQ(back.recordCount(), 0);
}

TEST(TableCodec, RepeatedNamesTravelWithSuffixes)
{
    // Column names are also the member names of one JSON object, so repeats would overwrite each
    // other. Case is ignored when looking for repeats: "TableCode" counts as the second
    // "tablecode" and gets _1, the next one _2, and each keeps its own spelling.
    DataSet d({column("tablecode", ftWideString), column("name", ftWideString), column("TableCode", ftWideString),
               column("tablecode", ftWideString)},
              {{QStringLiteral("a"), QStringLiteral("n"), QStringLiteral("b"), QStringLiteral("c")}});
    const QJsonObject wire = encodeTable(d);
    const QJsonArray meta = wire.value(QStringLiteral("table")).toArray();
    EXPECT_EQ(meta.at(0).toArray().at(0).toString(), QStringLiteral("tablecode"));
    EXPECT_EQ(meta.at(2).toArray().at(0).toString(), QStringLiteral("TableCode_1"));
    EXPECT_EQ(meta.at(3).toArray().at(0).toString(), QStringLiteral("tablecode_2"));
    EXPECT_EQ(wire.value(QStringLiteral("tablecode_2")).toArray().at(0).toString(), QStringLiteral("c"));

    // Decoding leaves the suffixes in place, so a column that was a repeat can be reached by its
    // suffixed name.
    const DataSet back = decodeTable(wire);
    ASSERT_EQ(back.fieldCount(), 4);
    // Position stays exact; a name finds its first match.
    EXPECT_EQ(back.value(0, 2).toString(), QStringLiteral("b"));
    EXPECT_EQ(back.value(0, QStringLiteral("tablecode")).toString(), QStringLiteral("a"));
    EXPECT_EQ(back.value(0, QStringLiteral("tablecode_2")).toString(), QStringLiteral("c"));
}

TEST(TableCodec, MalformedTablesAreRefused)
{
    // Each sample is well-formed JSON, so the refusal has to come from decodeTable and not from
    // the parser.
    const char *cases[] = {
        R"({})",                                                       // no metadata
        R"({"table":{}})",                                             // metadata not a list
        R"({"table":[["a"]],"a":[1]})",                                // entry without a type
        R"({"table":[[1,6]],"1":[1]})",                                // name not a text
        R"({"table":[["a",6]]})",                                      // column member missing
        R"({"table":[["a",6]],"a":5})",                                // column member not a list
        R"({"table":[["a",6],["b",26]],"a":[1,2],"b":["x"]})",         // columns of different lengths
    };
    for (const char *json : cases) {
        try {
            decodeTable(parse(json));
            // Records a failure without leaving the loop, so the remaining samples are still
            // tried.
            ADD_FAILURE() << "accepted " << json;
        } catch (const RpcError &e) {
            EXPECT_EQ(e.kind(), RpcError::Kind::Protocol) << json;
            EXPECT_FALSE(e.message().isEmpty()) << json;
        }
    }
    // No columns at all is a valid, empty table.
    EXPECT_EQ(decodeTable(parse(R"({"table":[]})")).fieldCount(), 0);
}

TEST(TableCodec, StampFormsReadAsLocalDateTimes)
{
    // The entries give only a name and a type, so the later slots are optional. Each list mixes
    // good, impossible and unreadable values, and all must have five entries because lists of
    // different lengths are refused.
    const DataSet d = decodeTable(parse(R"({"table":[["t",24],["d",2],["h",10]],
        "t":["2024-03-05 13:04:05.067","2024-03-05 13:04:05","2024-03-05","2024-13-05 10:00:00","bad"],
        "d":["2024-03-05","2024-02-30","x","2024-03-05",null],
        "h":["13:04:05","25:00:00","13:04","00:00:00",null]})"));
    ASSERT_EQ(d.recordCount(), 5);
    // The text names no time zone, so it is read as local time. The offset is compared as well,
    // since a UTC value showing the same clock time would be a different instant in most zones.
    const QDateTime local(QDate(2024, 3, 5), QTime(13, 4, 5, 67));
    EXPECT_EQ(d.value(0, 0).toDateTime(), local);   // the same instant as the local time
    EXPECT_EQ(d.value(0, 0).toDateTime().date(), QDate(2024, 3, 5));
    EXPECT_EQ(d.value(0, 0).toDateTime().time(), QTime(13, 4, 5, 67));
    EXPECT_EQ(d.value(0, 0).toDateTime().offsetFromUtc(), local.offsetFromUtc());
    EXPECT_EQ(DataSet::displayText(d.value(1, 0)), QStringLiteral("2024-03-05 13:04:05"));
    // A stamp with a date alone is shown without a midnight time; the one above it has no
    // milliseconds and shows none.
    EXPECT_EQ(DataSet::displayText(d.value(2, 0)), QStringLiteral("2024-03-05"));
    // There is no month 13. The value is invalid, but the rest of the table stays usable.
    EXPECT_FALSE(d.value(3, 0).toDateTime().isValid());
    EXPECT_FALSE(d.value(4, 0).toDateTime().isValid());

    EXPECT_EQ(d.value(0, 1).toDate(), QDate(2024, 3, 5));
    // February 2024 has 29 days, so the 30th has the right form but does not exist.
    EXPECT_FALSE(d.value(1, 1).toDate().isValid());
    EXPECT_FALSE(d.value(2, 1).toDate().isValid());
    EXPECT_TRUE(d.value(4, 1).isNull());

    EXPECT_EQ(d.value(0, 2).toTime(), QTime(13, 4, 5));
    EXPECT_FALSE(d.value(1, 2).toTime().isValid());
    // Seconds are required: "13:04" is not accepted as a time.
    EXPECT_FALSE(d.value(2, 2).toTime().isValid());
    // Midnight is a valid time and must not be confused with a null or an invalid one.
    EXPECT_EQ(d.value(3, 2).toTime(), QTime(0, 0));
}
