/*
 * Checks how the edits logged in an rpc::ClientDataSet become SQL fragments. The tests build a
 * small table in memory, edit and post it, then compare the lists from DeltaSqlOf with literal
 * text. An updated row takes four strings (set-list, key condition, the same condition with key 0,
 * key condition again), an inserted row five and a deleted row one. BuildDeltaSql appends these
 * flat lists table by table to one MultiTableChanges, whose per-table counts tell how many rows
 * each table contributed.
 */
#include "admin/DeltaSql.h"
#include "core/SessionState.h"
#include "platform/rpc/RpcError.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

using rpc::Column;

// Settings rows as the server sends xt_accountset.
rpc::ClientDataSet settings()
{
    // Record numbers start at 0 and open() leaves the cursor on the first row: an edit without
    // setRecNo hits key 3, one after setRecNo(1) hits key 4.
    rpc::DataSet d({Column{"accountsetid", rpc::ftInt32}, Column{"cfgkey", rpc::ftWideString},
                    Column{"cfgvalues", rpc::ftWideString}, Column{"remark", rpc::ftWideString}},
                   {{qlonglong(3), "editminus", "0", "1---是   0---否"}, {qlonglong(4), "pagesize", "100", ""}});
    rpc::ClientDataSet out;
    out.open(d);
    return out;
}

// Numbering rules, with the display columns the window adds.
rpc::ClientDataSet rules()
{
    // by_departmentlimit and BY_note differ in the case of their prefix, which decides whether a
    // column is written or skipped as display-only.
    rpc::DataSet d({Column{"billconfigid", rpc::ftInt32}, Column{"billmark", rpc::ftWideString},
                    Column{"startno", rpc::ftWideString}, Column{"by_departmentlimit", rpc::ftWideString},
                    Column{"dateseparator", rpc::ftBoolean}, Column{"BY_note", rpc::ftWideString},
                    Column{"example", rpc::ftWideString}},
                   {{qlonglong(6), "SF", "001", "", false, "a", "SF001"}, {qlonglong(7), "KH", "01", "", false, "b", "KH01"}});
    rpc::ClientDataSet out;
    out.open(d);
    return out;
}

TEST(DeltaSqlLiteral, ByFieldType)
{
    // Text, blobs and dates come out in quotes with inner quotes doubled; numbers and booleans
    // stay bare. Blob bytes are read as UTF-8. A date gains a zero time, so ftDate and a midnight
    // ftTimestamp give the same literal. A whole currency amount has no decimals: 3.0 becomes 3.
    struct Case {
        int type;
        QVariant value;
        const char *literal;
    } const cases[] = {
        {rpc::ftWideString, QString("O'Brien"), "'O''Brien'"},
        {rpc::ftWideString, QString(""), "''"},
        {rpc::ftAnsiString, QString("a'b"), "'a''b'"},
        {rpc::ftBlob, QByteArray("备注'"), "'备注'''"},
        {rpc::ftDate, QDate(2017, 10, 16), "'2017-10-16 00:00:00'"},
        {rpc::ftTimestamp, QDateTime(QDate(2017, 10, 16), QTime(18, 5, 9)), "'2017-10-16 18:05:09'"},
        {rpc::ftTimestamp, QDateTime(QDate(2017, 10, 16), QTime(0, 0)), "'2017-10-16 00:00:00'"},
        {rpc::ftBoolean, false, "0"},
        {rpc::ftBoolean, true, "1"},
        {rpc::ftInt32, qlonglong(20), "20"},
        {rpc::ftDouble, 12.5, "12.5"},
        {rpc::ftCurrency, 3.0, "3"},
    };
    // The expected literal is printed on failure, since the loop alone would not tell which case
    // broke.
    for (const Case &c : cases)
        EXPECT_EQ(DeltaSqlLiteral(c.type, c.value), QString::fromUtf8(c.literal)) << c.literal;
}

TEST(DeltaSqlOf, NoChangeGivesNothing)
{
    const rpc::ClientDataSet d = settings();
    const DeltaSqlItems items = DeltaSqlOf(d, "accountsetid");
    EXPECT_TRUE(items.insertItems.isEmpty() && items.updateItems.isEmpty() && items.deleteItems.isEmpty());
    EXPECT_EQ(items.insertCount + items.updateCount + items.deleteCount, 0);
    // Without changes not even the key is looked for.
    EXPECT_NO_THROW(DeltaSqlOf(d, "nosuchkey"));
}

TEST(DeltaSqlOf, ModifiedRowsGiveTheirChangedFieldsInFieldOrder)
{
    // Each edit works through the public dataset calls and must end in post(), as a user's edit
    // would. An empty updates list means the row must not appear as modified.
    struct Case {
        const char *what;
        std::function<void(rpc::ClientDataSet &)> edit;
        QStringList updates;
    };
    // First case traced: record 1 has key 4, so the strings are the set-list, accountsetid=4,
    // accountsetid=0 and accountsetid=4. Where the key itself is changed from 3 to 9, the
    // conditions still carry the loaded 3 and the 9 appears nowhere, so the statement finds the
    // stored row.
    const Case cases[] = {
        {"one text field",
         [](rpc::ClientDataSet &d) { d.setRecNo(1); d.setValue("cfgvalues", "30"); d.post(); },
         {"cfgvalues='30'", "accountsetid=4", "accountsetid=0", "accountsetid=4"}},
        {"two fields, in field order whatever the edit order",
         [](rpc::ClientDataSet &d) { d.setValue("remark", "x"); d.setValue("cfgkey", "k'"); d.post(); },
         {"cfgkey='k''',remark='x'", "accountsetid=3", "accountsetid=0", "accountsetid=3"}},
        {"a field set to null is not written",
         [](rpc::ClientDataSet &d) { d.setValue("remark", QVariant()); d.setValue("cfgvalues", "1"); d.post(); },
         {"cfgvalues='1'", "accountsetid=3", "accountsetid=0", "accountsetid=3"}},
        {"only a null change still gives an item with an empty set-list",
         [](rpc::ClientDataSet &d) { d.setValue("remark", QVariant()); d.post(); },
         {"", "accountsetid=3", "accountsetid=0", "accountsetid=3"}},
        {"the key column is never written",
         [](rpc::ClientDataSet &d) { d.setValue("accountsetid", qlonglong(9)); d.post(); },
         {"", "accountsetid=3", "accountsetid=0", "accountsetid=3"}},
        {"edited back to the loaded value: no change",
         [](rpc::ClientDataSet &d) { d.setValue("cfgvalues", "9"); d.post(); d.setValue("cfgvalues", "0"); d.post(); },
         {}},
    };
    for (const Case &c : cases) {
        // A fresh dataset for each case keeps the change log of one edit out of the next.
        rpc::ClientDataSet d = settings();
        c.edit(d);
        const DeltaSqlItems items = DeltaSqlOf(d, "accountsetid");
        EXPECT_EQ(items.updateItems, c.updates) << c.what;
        // Four strings make one row, so the list size divided by 4 is the row count. A null-only
        // change still counts as 1, because its empty set-list is an element too.
        EXPECT_EQ(items.updateCount, c.updates.size() / 4) << c.what;
        EXPECT_EQ(items.insertCount + items.deleteCount, 0) << c.what;
    }
}

TEST(DeltaSqlOf, DisplayColumnsAndBooleans)
{
    // Four columns of row 6 are edited and three are expected: by_departmentlimit is left out, and
    // true is written as 1.
    rpc::ClientDataSet d = rules();
    d.setValue("startno", "0001");
    d.setValue("dateseparator", true);
    d.setValue("by_departmentlimit", QStringLiteral("√"));
    d.setValue("BY_note", "c");
    d.post();
    const DeltaSqlItems items = DeltaSqlOf(d, "billconfigid");
    // by_ is matched case-sensitively: BY_note is an ordinary column.
    EXPECT_EQ(items.updateItems,
              (QStringList{"startno='0001',dateseparator=1,BY_note='c'", "billconfigid=6", "billconfigid=0", "billconfigid=6"}));
}

TEST(DeltaSqlOf, InsertsAndDeletesInLogOrder)
{
    // One dataset carries all three kinds of change, so this also shows that each lands in its own
    // list and raises its own count.
    rpc::ClientDataSet d = rules();
    d.setRecNo(1);
    d.remove();                                    // billconfigid 7
    d.append();
    // The new row has key 0, which gives billconfigid=0 as its condition. The key is missing from
    // the column list, as is by_departmentlimit; startno, BY_note and example were never set and
    // are missing as well.
    d.setValue("billconfigid", qlonglong(0));
    d.setValue("billmark", "QT");
    d.setValue("dateseparator", false);
    d.setValue("by_departmentlimit", "√");
    d.post();
    // append() left the cursor on the new row; without first() the edit of example would go into
    // the insert instead of updating row 6.
    d.first();
    d.setValue("example", "SF-1");
    d.post();
    const DeltaSqlItems items = DeltaSqlOf(d, "billconfigid");
    EXPECT_EQ(items.deleteItems, QStringList{"billconfigid=7"});
    // The five insert strings are the column names, the values in the same order, the key
    // condition, an empty text and the key's name.
    EXPECT_EQ(items.insertItems, (QStringList{"billmark,dateseparator", "'QT',0", "billconfigid=0", "", "billconfigid"}));
    EXPECT_EQ(items.updateItems, (QStringList{"example='SF-1'", "billconfigid=6", "billconfigid=0", "billconfigid=6"}));
    EXPECT_EQ(items.insertCount, 1);
    EXPECT_EQ(items.updateCount, 1);
    EXPECT_EQ(items.deleteCount, 1);
}

TEST(DeltaSqlOf, MissingKeyOrNonIntegerKeyThrows)
{
    // A change must be posted first: an unchanged dataset returns before the key is looked for and
    // would not throw.
    rpc::ClientDataSet d = settings();
    d.setValue("cfgvalues", "1");
    d.post();
    EXPECT_THROW(DeltaSqlOf(d, "billconfigid"), rpc::RpcError);
    // cfgkey exists but is a text column, so finding the name is not enough; the key's type is
    // checked too.
    EXPECT_THROW(DeltaSqlOf(d, "cfgkey"), rpc::RpcError);
}

TEST(BuildDeltaSql, TablesPileUpInTheListsAndCountTheirOwnRows)
{
    // Table a contributes one update, table b one delete and one update, which gives the total of
    // 3 checked below.
    rpc::ClientDataSet a = settings();
    a.setRecNo(1);
    a.setValue("cfgvalues", "30");
    a.post();
    rpc::ClientDataSet b = rules();
    b.setRecNo(1);
    b.remove();
    b.first();
    b.setValue("billmark", "X");
    b.post();
    // The cursor is moved on before the build, yet the items expected are those of row 6 and the
    // removed row 7: they come from the logged changes, not from the current record.
    b.next();

    MultiTableChanges changes;
    BuildDeltaSql(changes, a, "accountsetid");
    EXPECT_EQ(changes.total, 1);
    BuildDeltaSql(changes, b, "billconfigid");
    // The counts are JSON strings, not numbers, one element per BuildDeltaSql call in call order.
    // With updateCounts "1","1", the first four update strings belong to a and the next four to b.
    EXPECT_EQ(changes.insertCounts, (QJsonArray{"0", "0"}));
    EXPECT_EQ(changes.updateCounts, (QJsonArray{"1", "1"}));
    EXPECT_EQ(changes.deleteCounts, (QJsonArray{"0", "1"}));
    EXPECT_EQ(changes.total, 3);
    EXPECT_EQ(changes.updateItems, (QStringList{"cfgvalues='30'", "accountsetid=4", "accountsetid=0", "accountsetid=4",
                                                "billmark='X'", "billconfigid=6", "billconfigid=0", "billconfigid=6"}));
    EXPECT_EQ(changes.deleteItems, QStringList{"billconfigid=7"});
    EXPECT_TRUE(changes.insertItems.isEmpty());

    // A dataset without changes adds zero counts and leaves the lists.
    const rpc::ClientDataSet unchanged = settings();
    // The third zero keeps the count arrays aligned with the tables; skipping an unchanged table
    // would shift the counts of any table after it.
    BuildDeltaSql(changes, unchanged, "accountsetid");
    EXPECT_EQ(changes.updateCounts, (QJsonArray{"1", "1", "0"}));
    EXPECT_EQ(changes.total, 3);
    EXPECT_EQ(changes.updateItems.size(), 8);
    EXPECT_EQ(changes.deleteItems.size(), 1);
}

} // namespace
