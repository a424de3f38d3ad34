/*
 * Checks an in-memory row set that records edits for sending back to a provider. Each test starts
 * from three fetched rows, moves the cursor, edits and posts, then compares the change log with
 * the expected old and new values. Row and column positions count from zero, and an edit reaches
 * the log only through post, while remove takes effect at once.
 */
#include "platform/rpc/ClientDataSet.h"
#include "platform/rpc/RpcError.h"

#include <gtest/gtest.h>

using rpc::ClientDataSet;
using Change = rpc::ClientDataSet::Change;

namespace {

// Three department rows as a provider would send them.
class ClientDataSetTest : public ::testing::Test
{
protected:
    // Runs before each test, so every test has its own rows and an empty change log.
    void SetUp() override
    {
        rpc::Column id;
        id.name = QStringLiteral("departmentid");
        id.type = rpc::ftInt32;
        rpc::Column name;
        name.name = QStringLiteral("name");
        cds.open(rpc::DataSet({id, name}, {{1, QStringLiteral("营业厅")}, {2, QStringLiteral("收费一部")},
                                           {3, QStringLiteral("财务部")}}));
    }
    // Builds expected values in column order, id then name, to compare with a whole log entry.
    static QVector<QVariant> row(int id, const char *name) { return {id, QString::fromUtf8(name)}; }

    ClientDataSet cds;
};

} // namespace

TEST_F(ClientDataSetTest, UnchangedRowsLogNothing)
{
    EXPECT_TRUE(cds.active());
    EXPECT_EQ(cds.recordCount(), 3);
    // Nothing here sets a provider, so this is the default name.
    EXPECT_EQ(cds.providerName(), QStringLiteral("MyDSP"));
    EXPECT_EQ(cds.changeCount(), 0);
    // Editing a field back to its value is no change.
    cds.setRecNo(1);
    // setValue needs no edit() before it; it puts the current row into editing itself.
    cds.setValue(QStringLiteral("name"), QStringLiteral("x"));
    // The outcome counts, not the number of writes: the row ends with its fetched value, so post
    // logs nothing.
    cds.setValue(QStringLiteral("name"), QStringLiteral("收费一部"));
    cds.post();
    EXPECT_EQ(cds.changeCount(), 0);
}

TEST_F(ClientDataSetTest, LogsInsertsModificationsAndDeletesInOrder)
{
    cds.setRecNo(2);
    cds.edit();
    // Column names are matched without regard to case.
    cds.setValue(QStringLiteral("NAME"), QStringLiteral("财务科"));
    cds.post();

    cds.append();
    cds.setValue(0, 4);
    cds.setValue(1, QStringLiteral("稽查部"));
    cds.post();
    // Three rows were there, so the appended one sits at position 3 and the cursor stays on it.
    EXPECT_EQ(cds.recNo(), 3);

    cds.first();
    cds.remove();
    EXPECT_EQ(cds.recordCount(), 3);
    EXPECT_EQ(cds.text(QStringLiteral("name")), QStringLiteral("收费一部"));   // the cursor moved on

    // The log follows the order of the edits, not of the rows: the deleted row was the first in
    // the set but comes last here.
    const QVector<Change> log = cds.changes();
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[0].kind, Change::Modified);
    EXPECT_EQ(log[0].oldValues, row(3, "财务部"));
    EXPECT_EQ(log[0].newValues, row(3, "财务科"));
    // The old and new values hold whole rows, with the id to find the row by; changedColumns
    // narrows them to what differs.
    EXPECT_EQ(log[0].changedColumns(), QVector<int>{1});
    EXPECT_EQ(log[1].kind, Change::Inserted);
    EXPECT_EQ(log[1].newValues, row(4, "稽查部"));
    EXPECT_TRUE(log[1].oldValues.isEmpty());
    EXPECT_EQ(log[2].kind, Change::Deleted);
    EXPECT_EQ(log[2].oldValues, row(1, "营业厅"));
    EXPECT_TRUE(log[2].newValues.isEmpty());
}

TEST_F(ClientDataSetTest, RowsKeepOneEntryWhateverHappensToThemLater)
{
    // Inserted, then edited: one insertion with the latest values.
    cds.insert();
    cds.setValue(0, 9);
    cds.setValue(1, QStringLiteral("a"));
    cds.post();
    cds.setValue(1, QStringLiteral("b"));
    cds.post();
    // Inserted, then deleted: gone without a trace.
    cds.append();
    cds.setValue(0, 10);
    cds.post();
    cds.remove();
    // Modified, then deleted: a deletion of the row as fetched.
    cds.setRecNo(2);   // "收费一部" after the insertion at the top
    cds.setValue(1, QStringLiteral("changed"));
    cds.post();
    cds.remove();

    const QVector<Change> log = cds.changes();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].kind, Change::Inserted);
    EXPECT_EQ(log[0].newValues, row(9, "b"));
    EXPECT_EQ(log[1].kind, Change::Deleted);
    // The old values are the fetched ones, not the "changed" posted just before, since the
    // provider only knows the row as it sent it.
    EXPECT_EQ(log[1].oldValues, row(2, "收费一部"));
    // Three fetched, one inserted and one deleted leave three.
    EXPECT_EQ(cds.recordCount(), 3);
}

TEST_F(ClientDataSetTest, CancelMergeAndUndo)
{
    cds.edit();
    cds.setValue(1, QStringLiteral("x"));
    cds.cancel();
    EXPECT_EQ(cds.text(QStringLiteral("name")), QStringLiteral("营业厅"));
    cds.append();
    // Cancelling an edit restores the values; cancelling an append removes the whole new row.
    cds.cancel();
    EXPECT_EQ(cds.recordCount(), 3);
    EXPECT_EQ(cds.changeCount(), 0);

    // The cancelled append has put the cursor back on the first row, which is why "x" is expected
    // in row 0 at the end.
    cds.setValue(1, QStringLiteral("x"));
    cds.post();
    // Merging makes the current rows the new baseline and empties the log. cancelUpdates later
    // returns to this state, not to the fetched one.
    cds.mergeChangeLog();
    EXPECT_EQ(cds.changeCount(), 0);
    EXPECT_EQ(cds.text(QStringLiteral("name")), QStringLiteral("x"));

    cds.remove();
    cds.append();
    // A row posted with no values still counts as an insertion, which with the deletion makes two
    // changes.
    cds.post();
    EXPECT_EQ(cds.changeCount(), 2);
    cds.cancelUpdates();
    EXPECT_EQ(cds.changeCount(), 0);
    ASSERT_EQ(cds.recordCount(), 3);
    EXPECT_EQ(cds.toDataSet().value(0, 1).toString(), QStringLiteral("x"));   // the merged state
}

TEST_F(ClientDataSetTest, MisuseRaisesInsteadOfCorrupting)
{
    EXPECT_THROW(cds.field(QStringLiteral("nosuch")), rpc::RpcError);
    EXPECT_THROW(cds.setValue(QStringLiteral("nosuch"), 1), rpc::RpcError);
    EXPECT_THROW(cds.setValue(7, 1), rpc::RpcError);
    // Moving past the end raises nothing and leaves no current row; edit and remove, which need
    // one, are what raise.
    cds.setRecNo(3);   // past the end
    EXPECT_TRUE(cds.eof());
    EXPECT_THROW(cds.edit(), rpc::RpcError);
    EXPECT_THROW(cds.remove(), rpc::RpcError);
    cds.close();
    EXPECT_FALSE(cds.active());
    EXPECT_THROW(cds.append(), rpc::RpcError);
    // Asking a closed set for its size gives 0 instead of raising.
    EXPECT_EQ(cds.recordCount(), 0);
}
