/*
 * Stores values in a fresh account database, reads them back through DataReader and compares the
 * data set with the form the wire expects. One test puts a single value at a time into a declared
 * column and checks how it comes out; the other selects expressions and checks the column types as
 * well. Both write through the database's writer and read with a DataReader made for that one
 * request. Each test has its own temporary folder and database.
 */
#include "AccountDb.h"
#include "DataReader.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// What a read answers for the stored forms a value may take: the wire's own
// texts pass unchanged, other date forms are brought to the wire's form, and
// what is no date reads as null.
class WireValuesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = std::make_unique<AccountDb>(dir.filePath(QStringLiteral("account.db")));
    }

    // The value a read of the column gives for one stored value.
    QVariant readBack(const QString &table, const QString &column, const QVariant &stored)
    {
        // The table is emptied first, so the one row read back is the one just stored and value(0,
        // 0) can be nothing else. Table and column names go into the SQL text, as SQL takes no
        // parameters there; the value is bound, so text, number or null goes in without quoting.
        db->writer().exec(QStringLiteral("delete from %1").arg(table));
        SqliteStatement st = db->writer().prepare(QStringLiteral("insert into %1 (%2) values (?)").arg(table, column));
        st.bind(1, stored);
        st.run();
        DataReader::Request r;
        r.from = table;
        r.fields = column;
        const rpc::DataSet d = DataReader(*db).read(r);
        EXPECT_EQ(d.recordCount(), 1);
        return d.value(0, 0);
    }

    // Declared before db so that it is destroyed after it: the database object is gone before its
    // folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<AccountDb> db;
};

TEST_F(WireValuesTest, StampsDatesAndDecimalsTakeTheWiresForms)
{
    const QVariant null;
    // Each row is a column, the value stored and the value expected. The date rows reach past the
    // shape of the text: 2024-02-29 exists and passes, 2023-02-29 does not and reads as null. A
    // date column drops the time of a full stamp. Among the numbers, 0.1 + 0.2 is
    // 0.30000000000000004 as a double yet must read as "0.3", and 3.75 in the integer column is
    // cut to 3, not rounded to 4.
    const struct {
        const char *table, *column;
        QVariant stored, wire;
    } cases[] = {
        {"ss_sale", "billdate", "2024-03-05 10:20:30.456", "2024-03-05 10:20:30.456"},
        {"ss_sale", "billdate", "2024-03-05 10:20:30", "2024-03-05 10:20:30.000"},
        {"ss_sale", "billdate", "2024-03-05 10:20:30.5", "2024-03-05 10:20:30.500"},
        {"ss_sale", "billdate", "2024-03-05 10:20:30.", "2024-03-05 10:20:30.000"},
        {"ss_sale", "billdate", "2024-03-05T10:20", "2024-03-05 10:20:00.000"},
        {"ss_sale", "billdate", "2024-03-05", "2024-03-05 00:00:00.000"},
        {"ss_sale", "billdate", "2024-02-29 23:59:59.999", "2024-02-29 23:59:59.999"},
        {"ss_sale", "billdate", "2023-02-29 10:00:00", null},
        {"ss_sale", "billdate", "2024-03-05 24:00:00", null},
        {"ss_sale", "billdate", "2024-03-05 10:60:00", null},
        {"ss_sale", "billdate", "2024-03-05 10:20:61", null},
        {"ss_sale", "billdate", "2024-03-05x10:20:30", null},
        {"ss_sale", "billdate", "2024-3-5", null},
        {"ss_sale", "billdate", "下午", null},
        {"ss_sale", "billdate", "", null},
        {"ss_sale", "billdate", null, null},
        {"aa_company", "nextdate", "2024-03-05", "2024-03-05"},
        {"aa_company", "nextdate", "2024-03-05 10:20:30", "2024-03-05"},
        {"aa_company", "nextdate", "2024-13-05", null},
        {"aa_company", "nextdate", "20240305", null},
        {"ss_sale", "totalamt", 12.5, "12.5"},
        {"ss_sale", "totalamt", 0.1 + 0.2, "0.3"},
        {"ss_sale", "totalamt", qlonglong(7), "7"},
        {"ss_sale", "totalamt", "壹", "壹"},
        {"ss_sale", "billcode", "SF-0001", "SF-0001"},
        {"ss_sale", "billcode", qlonglong(42), "42"},
        {"ss_sale", "billcode", 2.5, "2.5"},
        {"ss_sale", "printqty", qlonglong(3), qlonglong(3)},
        {"ss_sale", "printqty", 3.75, qlonglong(3)},
    };
    for (const auto &k : cases) {
        const QVariant got = readBack(QString::fromLatin1(k.table), QString::fromLatin1(k.column), k.stored);
        EXPECT_EQ(got, k.wire) << k.column << " " << k.stored.toString().toStdString() << " gave "
                               << got.toString().toStdString();
        // Equality of two QVariants does not by itself settle that both are null or neither is, so
        // the null state is compared on its own.
        EXPECT_EQ(got.isNull(), k.wire.isNull()) << k.column << " " << k.stored.toString().toStdString();
    }
}

TEST_F(WireValuesTest, AComputedColumnTakesItsTypeFromItsValues)
{
    // Row C has neither date nor amount, so each column computed from them must find its type
    // while one of its values is null.
    db->writer().exec(QStringLiteral(
        "insert into ss_sale (billcode, billdate, totalamt) values "
        "('A', '2024-03-05 10:20:30', 12.5), ('B', '2024-03-06 08:00:00', 3), ('C', null, null);"));
    DataReader::Request r;
    r.from = QStringLiteral("ss_sale a");
    // Apart from stamp, these are expressions, for which SQLite reports no declared type. The
    // first ten characters of '2024-03-05 10:20:30' are '2024-03-05', so day is expected as a
    // date, while code gives 'A-' and stays text.
    r.fields = QStringLiteral("a.saleid + 0 as n, a.totalamt * 2 as twice, substr(a.billdate, 1, 10) as day, "
                              "a.billcode || '-' as code, a.billdate as stamp");
    // The checks below address rows by number, so the order must be fixed: 0 is A, 1 is B and 2 is
    // C.
    r.order = QStringLiteral("a.saleid");
    const rpc::DataSet d = DataReader(*db).read(r);
    ASSERT_EQ(d.recordCount(), 3);
    EXPECT_EQ(d.columns()[0].type, rpc::ftInt32);
    EXPECT_EQ(d.columns()[1].type, rpc::ftBcd);
    EXPECT_EQ(d.columns()[2].type, rpc::ftDate);
    EXPECT_EQ(d.columns()[3].type, rpc::ftWideString);
    EXPECT_EQ(d.columns()[4].type, rpc::ftTimestamp);   // declared by the table it comes from
    // 12.5 * 2 is 25.0 in SQLite, and the decimal text drops the empty fraction.
    EXPECT_EQ(d.value(0, 1), QVariant(QStringLiteral("25")));
    EXPECT_EQ(d.value(1, 1), QVariant(QStringLiteral("6")));
    EXPECT_EQ(d.value(1, 2), QVariant(QStringLiteral("2024-03-06")));
    EXPECT_EQ(d.value(0, 4), QVariant(QStringLiteral("2024-03-05 10:20:30.000")));
    EXPECT_TRUE(d.value(2, 1).isNull());
    EXPECT_TRUE(d.value(2, 4).isNull());
}

} // namespace
