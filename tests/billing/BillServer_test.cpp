// Bill save requests and customer lookups against the stand-in server.

#include "../core/OperatorSession.h"
#include "billing/BillComputation.h"
#include "billing/BillLoader.h"
#include "billing/BillSave.h"
#include "billing/CustomerLookup.h"
#include "billing/EntryLookups.h"
#include "billing/EntrySheet.h"
#include "core/DataFetch.h"

#include <gtest/gtest.h>

namespace {

// Kept as ISO text because newDraft parses it with Qt::ISODate, and the first test compares it
// with the first ten characters of the stored billdate.
const QString kDate = QStringLiteral("2024-05-01");

// Every draft made here points at the one sheet member, so a test works on a single sheet at a
// time. Reloading the configuration replaces that sheet's content but not its address: older
// drafts stay valid and see the new, empty rows.
class BillServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Login comes first, as the deletion below works on the account set it opens. That
        // deletion must in turn precede readConfig, since fee rows found on the server win over
        // the local ones.
        op.login(1);
        // The fees under their delivered names, which the local rows give:
        // the demo account set names its own.
        op.deleteServerData(QStringLiteral("xt_lvcfg"), QStringLiteral("gridname='单据录入打印明细'"));
        // Set after login so that the tests run on known values. The formula and the two decimals
        // are the same ones typeLine and total pass on as literals; change them together.
        Session().DefaultFormula = QStringLiteral("实用*单价");
        Session().AmountDecimals = 2;
        Session().EditMinus = false;
        config = std::make_unique<localdb::LocalDb>(op.configDb());
        readConfig();
    }

    // Builds the sheet anew from the entry columns and the fees, which ReadGridColumns takes from
    // the server or else from config. Typed cells and keptAmount are lost, so a test types its
    // lines after this call.
    void readConfig()
    {
        sheet = EntrySheet();
        // Both lists are loaded before reset, which lays out the rows from the columns and fees
        // known at that moment.
        sheet.columns.load(EntryConfigRows(*ReadGridColumns(GridReader::BillEntry, gridname::EntryColumns, *config)));
        sheet.fees.load(EntryConfigRows(*ReadGridColumns(GridReader::BillEntry, gridname::EntryFees, *config)));
        sheet.reset();
    }

    // Hides a fee as the configuration does, by a column width of -1. The update touches the local
    // rows, so it takes effect only while the server holds no fee rows, which SetUp sees to. The
    // reload at the end also empties the sheet.
    void hideFee(const QString &key)
    {
        config->exec(QStringLiteral("update g_config set colwidth=-1 where gridname='单据录入打印明细' and defaultcaption=?"),
                     {key});
        readConfig();
    }

    // The draft takes the sheet as it stands and does not clear it, so lines typed earlier count
    // in its total. Lines typed afterwards need another call of total, because the header keeps
    // copies of the sum.
    BillDraft newDraft(const QString &companyNo)
    {
        BillDraft d;
        d.header.billdate = QDate::fromString(kDate, Qt::ISODate);
        // With the placeholder as its number the bill gets one from the server; a test that wants
        // its own number overwrites this field.
        d.header.billcode = kBillNumberPlaceholder;
        d.header.companyno = companyNo;
        d.sheet = &sheet;
        d.operatorId = 1;
        d.operatorName = QStringLiteral("admin");
        total(d);
        return d;
    }

    // Copies the sheet's sum and its wording in capitals into the header. Nothing else refreshes
    // these two fields, so call it after the last change to the sheet and before building the
    // request. A line of 62.50 gives 62.5 and 陆拾贰元伍角.
    static void total(BillDraft &d)
    {
        const BillTotal t = RecalcTotal(*d.sheet, 2);
        d.header.totalamt = t.total;
        d.header.cnamt = t.capitals;
    }

    // Fills one fee row, where row 1 is 水费1, and recalculates it as if the current reading had
    // just been edited. With 100, 125 and 2.5 the usage becomes 25 and the amount 62.50. The
    // header total is left alone.
    void typeLine(int row, const QString &last, const QString &cur, const QString &price, const QString &remark = {})
    {
        sheet.setAt(QStringLiteral("上月计数"), row, last);
        sheet.setAt(QStringLiteral("本月计数"), row, cur);
        sheet.setAt(QStringLiteral("单价"), row, price);
        sheet.setAt(QStringLiteral("备注"), row, remark);
        RecalcRow(sheet, sheet.columns.GridColumnOf(QStringLiteral("本月计数")), row, QStringLiteral("实用*单价"), 2);
    }

    // Builds a new request from the draft on each call. Tests that inspect the request or send it
    // twice build it themselves instead.
    SaveReply save(const BillDraft &d) { return SendBillSave(BuildBillSaveRequest(d)); }

    // A modify draft of a stored bill as the frame loads it.
    BillDraft modifyDraft(int saleId)
    {
        // Starts from an empty sheet, so cells typed for the earlier save cannot pass for stored
        // values and keptAmount starts over before the loop below adds to it.
        readConfig();
        stored = LoadStoredBill(saleId);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(stored.loaded) << stored.error.toStdString();
        BillDraft d;
        d.mode = EntryMode::Modify;
        d.saleId = saleId;
        d.header = BillFromRow(stored.master);
        d.sheet = &sheet;
        d.storedMaster = stored.master;
        d.storedLines = LinesFromRows(stored.detail);
        // Stored lines go into their rows on the sheet. Those whose row is hidden come back as
        // keptLines, to be left as they are on the server.
        d.keptLines = PlaceStoredLines(stored.detail, sheet);
        // Hidden lines still belong to the bill, so their amounts are carried in keptAmount, which
        // RecalcTotal adds. A shown line of 20 and a hidden one of 5 give 25.
        for (const BillLine &l : d.keptLines)
            sheet.keptAmount += NumberValue(l.amt);
        d.operatorId = 1;
        d.operatorName = QStringLiteral("admin");
        return d;
    }

    // Reads the rows back from the server, so that the checks see what was stored and not what the
    // draft holds. The condition goes out as text, with ids and keys already put in by the caller.
    rpc::DataSet read(const QString &table, const QString &where, const QString &order)
    {
        auto fetched = FetchDataSet(0, table, QStringLiteral("*"), order, 1, where);
        EXPECT_TRUE(fetched) << fetched.message().toStdString();
        return *fetched;
    }

    // Finds a bill's line by its fee key in defaultname, which does not change when a fee gets
    // another caption. If several lines match, the one with the lowest saledetailid counts.
    QString lineText(int saleId, const QString &key, const QString &column)
    {
        const rpc::DataSet d = read(QStringLiteral("ss_saledetail"),
                                    QStringLiteral("saleid=%1 and defaultname='%2'").arg(saleId).arg(key),
                                    QStringLiteral("saledetailid asc"));
        // The marker tells a line that does not exist from a line whose column is empty.
        return d.recordCount() ? rpc::DataSet::displayText(d.value(0, column)) : QStringLiteral("<none>");
    }

    // Declared before config, which is opened on this session's configuration, so config is
    // destroyed first.
    OperatorSession op;
    std::unique_ptr<localdb::LocalDb> config;
    EntrySheet sheet;
    // Holds the rows modifyDraft loaded last; the next call replaces them.
    StoredBill stored;
};

// What an untouched fee row sends after its two names: zeros for previous reading, current
// reading, loss, usage, price and amount, an empty remark, then ten digit fields of which the
// lowest three are '0'. The slot number of the fee follows, from 11 for 水费1 to 18 for 自定义费用2.
const QString kEmptyLineTail = QStringLiteral("0,0,0,0,0,0,'','0','0','0','','','','','','',''");

} // namespace

// Pins the exact text of the smallest bill and then saves that same request. A change in column
// order or number format shows here before it shows in the stored rows.
TEST_F(BillServer, NewBillWithOnlyCustomerNumber)
{
    const BillDraft d = newDraft(QStringLiteral("KH0001"));
    const EditBillRequest r = BuildBillSaveRequest(d);
    // Header texts left empty, such as companyname and remark, are not named among the columns.
    // Amounts, total, capitals and digits are sent even when they are zero.
    EXPECT_EQ(r.header.toJson(),
              (QJsonArray{"0", "0", "1", "0", "saleid",
                          "billtype,billdate,opname,companyno,amt1,amt2,amt3,amt4,amt5,amt6,q_amt1,q_amt2,totalamt,cnamt,"
                          "f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1",
                          "0,'2024-05-01','admin','KH0001',0,0,0,0,0,0,0,0,0,'零元整','0','0','0','','','','','','',''",
                          "1", "", "1"}));
    ASSERT_EQ(r.lists.insertCount, 8);
    // Each line takes five strings: columns, values, condition, an empty one and the id column.
    // Eight lines make 40, and the values of line n, counted from 0, stand at 5*n+1, which is 36
    // for the last.
    ASSERT_EQ(r.lists.insertItems.size(), 40);
    EXPECT_EQ(r.lists.insertItems[0], LineColumns());
    EXPECT_EQ(r.lists.insertItems[1], "'水费1','水费1'," + kEmptyLineTail + ",11");
    EXPECT_EQ(r.lists.insertItems[2], "saledetailid=0");
    EXPECT_EQ(r.lists.insertItems[3], "");
    EXPECT_EQ(r.lists.insertItems[4], "saledetailid");
    EXPECT_EQ(r.lists.insertItems[36], "'自定义费用2','自定义费用2'," + kEmptyLineTail + ",18");
    EXPECT_EQ(r.lists.deleteCount, 0);

    const SaveReply reply = SendBillSave(r);
    ASSERT_TRUE(reply.answered);
    // An empty message means the bill was saved; the ids in the reply count only then.
    ASSERT_EQ(reply.message, "");
    ASSERT_GT(reply.saleId, 0);
    EXPECT_TRUE(reply.billCode.startsWith("SF"));
    const rpc::DataSet master = read("ss_sale", QStringLiteral("saleid=%1").arg(reply.saleId), "saleid asc");
    ASSERT_EQ(master.recordCount(), 1);
    EXPECT_EQ(master.text("companyno"), "KH0001");
    // Only the date part is compared, so a time stored behind it does not matter.
    EXPECT_EQ(master.text("billdate").left(10), kDate);
    EXPECT_EQ(master.text("billcode"), reply.billCode);
    EXPECT_EQ(master.integer("billstate"), 0);
    // Fee rows without readings are stored too, one for each shown row.
    EXPECT_EQ(read("ss_saledetail", QStringLiteral("saleid=%1").arg(reply.saleId), "saledetailid asc").recordCount(), 8);
}

// Quotes are doubled in the request text, where values stand inside SQL literals, and must come
// back single from the database.
TEST_F(BillServer, QuoteInNameAndRemarkIsDoubledAndStoredAsTyped)
{
    BillDraft d = newDraft(QStringLiteral("KH0002"));
    d.header.companyname = QStringLiteral("O'Neil");
    d.header.remark = QStringLiteral("it's paid");
    typeLine(1, "100", "125", "2.5", QStringLiteral("Bob's meter"));
    total(d);
    const EditBillRequest r = BuildBillSaveRequest(d);
    // Sections count from 0, so 3 to 5 are the columns after billtype, billdate and opname. The
    // name and remark appear because they are filled.
    EXPECT_EQ(r.header.columns.section(',', 3, 5), "companyno,companyname,remark");
    // The line amount keeps the two decimals of its cell, 62.50, while the total further on is
    // sent as 62.5.
    EXPECT_TRUE(r.header.values.startsWith("0,'2024-05-01','admin','KH0002','O''Neil','it''s paid',62.50,0,"));
    // The digits run from the smallest place upwards: 62.50 gives 0 hundredths, 5 tenths, 2 units
    // and 6 tens, with the unused places empty.
    EXPECT_TRUE(r.header.values.contains(",62.5,'陆拾贰元伍角','0','5','2','6','','','','','',''"));
    EXPECT_EQ(r.lists.insertItems[1],
              "'水费1','水费1',100,125,0,25,2.5,62.50,'Bob''s meter','0','5','2','6','','','','','','',11");

    const SaveReply reply = save(d);
    ASSERT_EQ(reply.message, "");
    const rpc::DataSet master = read("ss_sale", QStringLiteral("saleid=%1").arg(reply.saleId), "saleid asc");
    EXPECT_EQ(master.text("companyname"), "O'Neil");
    EXPECT_EQ(master.number("totalamt"), 62.5);
    EXPECT_EQ(lineText(reply.saleId, "水费1", "remark"), "Bob's meter");
    EXPECT_EQ(lineText(reply.saleId, "水费1", "amt"), "62.5");
}

// A modify request names just the header fields that differ from the stored master, but repeats
// the amounts, total and digits. Lines are not updated in place: the stored ones are deleted and
// the sheet's rows inserted.
TEST_F(BillServer, ModifyUntouchedResendsAmountsAndReplacesLines)
{
    BillDraft d = newDraft(QStringLiteral("KH0003"));
    typeLine(1, "100", "125", "2.5");
    total(d);
    const SaveReply saved = save(d);
    ASSERT_EQ(saved.message, "");

    BillDraft m = modifyDraft(saved.saleId);
    // The total is worked out again from the lines just placed on the sheet, not taken over from
    // the stored master.
    total(m);
    const EditBillRequest r = BuildBillSaveRequest(m);
    EXPECT_EQ(r.header.mode, "2");
    EXPECT_EQ(r.header.saleId, QString::number(saved.saleId));
    // In this mode the pairs of column and value all stand in values, so the column list stays
    // empty.
    EXPECT_EQ(r.header.columns, "");
    // amt1 is 62.5 and not 62.50 because the row was placed from the stored number and not
    // recalculated.
    EXPECT_EQ(r.header.values,
              "amt1=62.5,amt2=0,amt3=0,amt4=0,amt5=0,amt6=0,q_amt1=0,q_amt2=0,totalamt=62.5,cnamt='陆拾贰元伍角',"
              "f1='0',j1='5',y1='2',s1='6',b1='',q1='',w1='',sw1='',bw1='',qw1=''");
    EXPECT_EQ(r.header.billNumber, saved.billCode);
    EXPECT_EQ(r.lists.deleteCount, 8);
    EXPECT_EQ(r.lists.insertCount, 8);
    const SaveReply again = SendBillSave(r);
    ASSERT_EQ(again.message, "");
    // Still 8 and not 16, which shows that the deletes and inserts of one request are both carried
    // out.
    EXPECT_EQ(read("ss_saledetail", QStringLiteral("saleid=%1").arg(saved.saleId), "saledetailid asc").recordCount(), 8);
    EXPECT_EQ(lineText(saved.saleId, "水费1", "qty"), "25");
}

// One header field and one reading are changed; the request should carry that field, the new sums
// and nothing more of the header.
TEST_F(BillServer, ModifyWithChangedReadingAndHeader)
{
    BillDraft d = newDraft(QStringLiteral("KH0004"));
    typeLine(1, "100", "125", "2.5");
    total(d);
    const SaveReply saved = save(d);
    ASSERT_EQ(saved.message, "");

    BillDraft m = modifyDraft(saved.saleId);
    m.header.linkman = QStringLiteral("D'Arcy");
    sheet.setAt("本月计数", 1, "130");
    // setAt only writes the cell. This call brings usage to 130-100=30 and the amount to
    // 30*2.5=75.00, which total then picks up.
    RecalcRow(sheet, sheet.columns.GridColumnOf("本月计数"), 1, "实用*单价", 2);
    total(m);
    const EditBillRequest r = BuildBillSaveRequest(m);
    // linkman is the one text that differs from the stored master, so it stands alone before the
    // amounts.
    EXPECT_TRUE(r.header.values.startsWith("linkman='D''Arcy',amt1=75.00,amt2=0,")) << r.header.values.toStdString();
    EXPECT_TRUE(r.header.values.contains("totalamt=75,cnamt='柒拾伍元整',f1='0',j1='0',y1='5',s1='7',"));
    ASSERT_EQ(SendBillSave(r).message, "");
    const rpc::DataSet master = read("ss_sale", QStringLiteral("saleid=%1").arg(saved.saleId), "saleid asc");
    EXPECT_EQ(master.text("linkman"), "D'Arcy");
    EXPECT_EQ(master.number("amt1"), 75);
    EXPECT_EQ(lineText(saved.saleId, "水费1", "curqty"), "130");
    EXPECT_EQ(lineText(saved.saleId, "水费1", "qty"), "30");
}

// A fee hidden after a bill was saved must not cost that bill its line. The line is neither
// deleted nor sent again, yet its amount stays in the header and the total.
TEST_F(BillServer, HiddenRowIsNotSentAndItsStoredLineIsKeptOnModify)
{
    BillDraft d = newDraft(QStringLiteral("KH0005"));
    typeLine(1, "100", "110", "2");
    typeLine(2, "10", "15", "1");
    total(d);
    const SaveReply saved = save(d);
    ASSERT_EQ(saved.message, "");

    // Reloads the configuration and so empties the sheet. The new draft below has seven blank rows
    // to send instead of eight.
    hideFee(QStringLiteral("水费2"));
    BillDraft n = newDraft(QStringLiteral("KH0005"));
    EXPECT_EQ(BuildBillSaveRequest(n).lists.insertCount, 7);

    BillDraft m = modifyDraft(saved.saleId);
    ASSERT_EQ(m.keptLines.size(), 1u);
    // The hidden row shows 0 and not its stored 5. That amount is in keptAmount already and would
    // count twice if it were in the cell as well: 20+0+5=25.
    EXPECT_EQ(sheet.at("金额", 2), "0");
    total(m);
    EXPECT_EQ(m.header.totalamt, "25");   // the kept line still counts
    const EditBillRequest r = BuildBillSaveRequest(m);
    EXPECT_EQ(r.lists.deleteCount, 7);
    // Seven deletes alone would not prove that the right line was spared, so its id is looked for
    // among them.
    EXPECT_FALSE(r.lists.deleteItems.contains(QStringLiteral("saledetailid=%1").arg(m.keptLines[0].saledetailid)));
    // amt2 is filled from the kept line, although its row is not on the sheet.
    EXPECT_TRUE(r.header.values.startsWith("amt1=20,amt2=5,amt3=0,")) << r.header.values.toStdString();
    ASSERT_EQ(SendBillSave(r).message, "");
    EXPECT_EQ(lineText(saved.saleId, "水费2", "amt"), "5");
    // Seven lines replaced and one kept make eight again.
    EXPECT_EQ(read("ss_saledetail", QStringLiteral("saleid=%1").arg(saved.saleId), "saledetailid asc").recordCount(), 8);
    EXPECT_EQ(read("ss_sale", QStringLiteral("saleid=%1").arg(saved.saleId), "saleid asc").number("totalamt"), 25);
}

// A bill number typed by the user goes out as it is, with its quote not doubled, in a field of its
// own.
TEST_F(BillServer, TypedBillNumberIsSentAndADuplicateIsRefusedWithoutIds)
{
    BillDraft d = newDraft(QStringLiteral("KH0006"));
    d.header.billcode = QStringLiteral("SD'2024-1");
    const EditBillRequest r = BuildBillSaveRequest(d);
    EXPECT_EQ(r.header.billNumber, "SD'2024-1");
    const SaveReply first = SendBillSave(r);
    ASSERT_EQ(first.message, "");
    EXPECT_EQ(first.billCode, "SD'2024-1");
    EXPECT_EQ(read("ss_sale", QStringLiteral("saleid=%1").arg(first.saleId), "saleid asc").text("billcode"), "SD'2024-1");

    // The same request again meets its own number. The refusal counts as an answer, with a
    // message, saleId 0 and no bill code.
    const SaveReply second = SendBillSave(r);
    EXPECT_TRUE(second.answered);
    EXPECT_FALSE(second.message.isEmpty());
    EXPECT_EQ(second.saleId, 0);
    EXPECT_EQ(second.billCode, "");
}

// A reply holds message, sale id and bill code in that order. Ids beside a message are dropped, so
// a refused save cannot be taken for a stored bill.
TEST(SaveReply, IdsOnlyWithAnEmptyMessage)
{
    EXPECT_EQ(ReadSaveReply(QJsonArray{"", "12", "SF1"}).saleId, 12);
    const SaveReply refused = ReadSaveReply(QJsonArray{"单据编号【X】已存在！", "12", "X"});
    EXPECT_TRUE(refused.answered);
    EXPECT_EQ(refused.saleId, 0);
    EXPECT_EQ(refused.billCode, "");
    // An id that is not a number, or a reply that is too short, makes the whole reply count as not
    // answered, which differs from a refusal.
    EXPECT_FALSE(ReadSaveReply(QJsonArray{"", "abc", "X"}).answered);
    EXPECT_FALSE(ReadSaveReply(QJsonArray{""}).answered);
}

// The checks stop at the first failure, so the order matters: each step repairs one cause to reach
// the next. An empty result means the bill may be saved.
TEST_F(BillServer, ChecksBeforeSaving)
{
    BillDraft d = newDraft(QString());
    // The draft has no customer number either, yet the block set by the second argument is
    // reported first.
    EXPECT_TRUE(CheckBillDraft(d, false, false)->message.startsWith("操作被阻止！"));
    EXPECT_EQ(CheckBillDraft(d, true, false)->message, "客户户号不能为空！");
    d.header.companyno = "KH0001";
    d.header.totalamt = "-0.01";
    EXPECT_EQ(CheckBillDraft(d, true, false)->message, "总金额不能为负！");
    // The third argument allows a negative total; the same draft was refused just above.
    EXPECT_FALSE(CheckBillDraft(d, true, true).has_value());
    d.header.totalamt = "0";
    sheet.setAt("损耗", 1, "abc");
    // A loss that is not a number does not stop the save, as RecalcRow counts it as none. A price
    // that is not a number does.
    EXPECT_FALSE(CheckBillDraft(d, true, false).has_value());
    sheet.setAt("单价", 3, "abc");
    const auto stop = CheckBillDraft(d, true, false);
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->message, "第3行，单价应为数字！");
    // Row and column name the offending cell, so that the caller can go there.
    EXPECT_EQ(stop->row, 3);
    EXPECT_EQ(stop->col, sheet.columns.GridColumnOf("单价"));
    d.mode = EntryMode::Modify;
    // The bad price is still on the sheet, so this message also shows that an unloaded bill is
    // refused before its rows are looked at.
    d.loaded = false;
    EXPECT_TRUE(CheckBillDraft(d, true, false)->message.contains("不能保存"));
}

TEST_F(BillServer, LoadOfAMissingBillFails)
{
    const StoredBill b = LoadStoredBill(999999);
    EXPECT_FALSE(b.loaded);
    EXPECT_FALSE(b.error.isEmpty());
}

// Two bills are saved for one customer and the first must be returned. A customer number with a
// quote in it finds nothing and does not break the query.
TEST_F(BillServer, PendingBillIsTheOldestOfTheCustomer)
{
    const SaveReply a = save(newDraft(QStringLiteral("NEW007")));
    save(newDraft(QStringLiteral("NEW007")));
    ASSERT_EQ(a.message, "");
    EXPECT_EQ(OldestPendingBill(QStringLiteral("NEW007")), a.billCode);
    EXPECT_EQ(OldestPendingBill(QStringLiteral("no'such")), "");
}

// CustomerCodeWhere matches one whole number, while CustomerSearchWhere also finds parts of a
// number, names and the pinyin code.
TEST_F(BillServer, CustomerLookupByNumberNameAndPinyinCode)
{
    const rpc::DataSet byCode = QueryCustomers(CustomerCodeWhere(QStringLiteral("KH0001")));
    ASSERT_EQ(byCode.recordCount(), 1);
    const QString name = rpc::DataSet::displayText(byCode.value(0, "name"));

    const rpc::DataSet byNumber = QueryCustomers(CustomerSearchWhere(QStringLiteral("KH000")));
    // KH000 is the beginning of nine customer numbers, and the lowest comes first.
    EXPECT_EQ(byNumber.recordCount(), 9);
    EXPECT_EQ(rpc::DataSet::displayText(byNumber.value(0, "tablecode")), "KH0001");

    const rpc::DataSet byName = QueryCustomers(CustomerSearchWhere(name));
    ASSERT_GE(byName.recordCount(), 1);
    bool found = false;
    // A name can be part of other names, so several customers may match. Each must contain it and
    // KH0001 must be among them.
    for (int r = 0; r < byName.recordCount(); ++r) {
        EXPECT_TRUE(rpc::DataSet::displayText(byName.value(r, "name")).contains(name));
        found = found || rpc::DataSet::displayText(byName.value(r, "tablecode")) == "KH0001";
    }
    EXPECT_TRUE(found);

    // The request gives table, columns, values, condition, an empty string and the id column. An
    // empty first element in the reply means the row was stored.
    const QJsonArray added = Session().Proxy->AA_Insert1(
        QJsonArray{"aa_company", "tablecode,name,namecode", "'PY001','欧阳修','OYX'", "tablecode='PY001'", "", "companyid"}).value();
    ASSERT_EQ(added.at(0).toString(), "");
    const rpc::DataSet byPinyin = QueryCustomers(CustomerSearchWhere(QStringLiteral("OYX")));
    ASSERT_EQ(byPinyin.recordCount(), 1);
    EXPECT_EQ(rpc::DataSet::displayText(byPinyin.value(0, "tablecode")), "PY001");

    // The quote stays inside the search text. If it ended the literal, the condition would hold
    // for every customer.
    EXPECT_EQ(QueryCustomers(CustomerSearchWhere(QStringLiteral("x' or '1'='1"))).recordCount(), 0);
    // An empty condition lists all customers, and the count includes PY001 added above.
    EXPECT_EQ(QueryCustomers(QString()).recordCount(), 401);
}

// The stored current reading of 120 becomes both readings of the new bill. Usage then comes from
// the loss alone: 120-120+2=2, and 2*3=6.
TEST_F(BillServer, ApplyingACustomerFillsReadingsAndPrices)
{
    const QJsonArray added = Session().Proxy->AA_Insert1(QJsonArray{
        "aa_company", "tablecode,name,linkman,s_curqty1,s_lostqty1,s_price1,q_qty1,q_price1",
        "'T001','王五','',120,2,3,3,10", "tablecode='T001'", "", "companyid"}).value();
    ASSERT_EQ(added.at(0).toString(), "");
    const rpc::DataSet c = QueryCustomers(CustomerCodeWhere("T001"));
    ASSERT_EQ(c.recordCount(), 1);
    Bill header;
    // Typed before the customer is applied, to show that filling a row leaves its remark alone.
    sheet.setAt("备注", 1, "kept");
    ApplyCustomerRow(c, 0, header, sheet);
    const int amount = sheet.columns.GridColumnOf("金额");
    // Recalculates all eight fee rows without decimals, which is why the amounts read 6 and 30 and
    // not 6.00 and 30.00.
    for (int r = 1; r <= 8; ++r)
        RecalcRow(sheet, amount, r, "实用*单价", 0);
    EXPECT_EQ(header.companyno, "T001");
    EXPECT_EQ(header.companyname, "王五");
    EXPECT_EQ(sheet.at("上月计数", 1), "120");
    EXPECT_EQ(sheet.at("本月计数", 1), "120");
    EXPECT_EQ(sheet.at("实用", 1), "2");
    EXPECT_EQ(sheet.at("金额", 1), "6");
    EXPECT_EQ(sheet.at("备注", 1), "kept");
    // Row 7 is 自定义费用1, which has no readings; its amount comes straight from quantity 3 and price
    // 10.
    EXPECT_EQ(sheet.at("上月计数", 7), "");
    EXPECT_EQ(sheet.at("金额", 7), "30");
}

// The names and counts are those of the server's test data, so a change in that data needs one
// here.
TEST_F(BillServer, LookupListsAndDefaults)
{
    const EntryLookups l = LoadEntryLookups(nullptr);
    EXPECT_TRUE(l.payees.contains("张明"));
    EXPECT_TRUE(l.accountants.contains("李芳"));
    EXPECT_EQ(l.defaultChargeType, "现金");
    EXPECT_EQ(l.chargeTypes.size(), 4);
    EXPECT_EQ(l.defaultRemark, "按时交费");
    EXPECT_EQ(l.departments.size(), 5);
}

// The account set's configuration, once saved on the server, replaces this
// machine's rows as a whole; without it bill entry falls back to its own.
TEST_F(BillServer, EntryConfigurationFromTheServerReplacesTheLocalRows)
{
    // Stores one configuration row per key; colno follows the list and so sets the order. The
    // ASSERT inside leaves just this lambda when it fails, not the test.
    auto upload = [](const QString &grid, const QStringList &keys, const QString &captionSuffix) {
        for (int i = 0; i < keys.size(); ++i) {
            GridColumnRow r;
            r.gridname = grid;
            r.colname = keys[i];
            r.colcaption = keys[i] + captionSuffix;
            r.colwidth = 70;
            r.colno = i;
            r.defaultcaption = keys[i];
            const QJsonArray reply = Session().Proxy->AA_Insert1(GridInsertRequest(r)).value();
            ASSERT_EQ(reply.at(0).toString(), QString());
        }
    };
    // Columns in another order, with 项目 listed after 金额; only two fees named.
    upload(gridname::EntryColumns, {"金额", "项目", "本月计数", "上月计数"}, "");
    // Names one fee that has a row on the sheet and one header label, so the caption suffix can be
    // checked on both kinds.
    upload(gridname::EntryFees, {"水费1", "客户户号"}, "(站)");
    readConfig();
    // 项目 is moved to the front although it was listed second; the others keep their order behind
    // it and move up.
    EXPECT_EQ(sheet.columns.key(0), "项目");
    EXPECT_EQ(sheet.columns.GridColumnOf("金额"), 1);
    EXPECT_EQ(sheet.columns.GridColumnOf("本月计数"), 2);
    EXPECT_EQ(sheet.columns.GridColumnOf("上月计数"), 3);
    // The local rows do have 备注, so finding no such column shows that the two lists are not mixed.
    EXPECT_EQ(sheet.columns.GridColumnOf("备注"), EntryColumnKeys::kNone);
    EXPECT_EQ(sheet.fees.FeeCaption("水费1"), "水费1(站)");
    EXPECT_EQ(sheet.fees.FeeCaption("客户户号"), "客户户号(站)");
    EXPECT_EQ(sheet.fees.FeeWidthOf("水费2"), -1);   // not merged with the local rows
    EXPECT_FALSE(sheet.rowShown(2));

    // Removes both lists, after which the next read finds no server rows and returns to the local
    // ones.
    for (const QString &grid : {gridname::EntryColumns, gridname::EntryFees})
        ASSERT_EQ(Session().Proxy->AA_Delete1(GridDeleteRequest(grid)).value().at(0).toString(), QString());
    readConfig();
    EXPECT_EQ(sheet.columns.GridColumnOf("上月计数"), 1);
    EXPECT_EQ(sheet.fees.FeeCaption("水费1"), "水费1");
    EXPECT_TRUE(sheet.rowShown(2));
}
