/*
 * Reads a stored bill from the server and turns its rows into the structures and cells of bill
 * entry. LoadStoredBill and FetchStoredBill read the same two tables by different server calls.
 * BillFromRow and LinesFromRows then convert the rows to texts, and PlaceStoredLines puts the
 * lines into the sheet. What it returns must be carried to the save, which deletes stored lines
 * that are not in that list.
 */
#include "BillLoader.h"

#include "BillComputation.h"
#include "EntrySheet.h"
#include "core/DataFetch.h"
#include "core/SessionState.h"
#include "core/ServerProxy.h"
#include "platform/rpc/ClientDataSet.h"

#include <QJsonArray>
#include <exception>
#include <map>

namespace {

// A missing column gives an empty text, so a caller cannot tell it from an empty value.
QString Text(const rpc::DataSet &rows, int row, const char *column)
{
    const int c = rows.indexOf(QString::fromLatin1(column));
    return c < 0 ? QString() : rpc::DataSet::displayText(rows.value(row, c));
}

rpc::Result<rpc::DataSet> Prepared(const QString &table, const QString &order, int saleId)
{
    rpc::ClientDataSet query;
    const rpc::Result<void> opened = Server().openPackData(
        QJsonArray{QStringLiteral("0"), table, QStringLiteral("*"), order, QStringLiteral("1"),
                   QStringLiteral("saleid=%1").arg(saleId)},
        query);
    if (!opened)
        return opened.error();
    return query.toDataSet();
}

} // namespace

// The data sets are moved into the bill only after both reads have succeeded, so a failed read
// leaves just the error text.
StoredBill LoadStoredBill(int saleId)
{
    StoredBill bill;
    auto master = Prepared(QStringLiteral("ss_sale"), QStringLiteral("saleid asc"), saleId);
    if (!master) {
        bill.error = master.message();
        return bill;
    }
    auto detail = Prepared(QStringLiteral("ss_saledetail"), QStringLiteral("saledetailid asc"), saleId);
    if (!detail) {
        bill.error = detail.message();
        return bill;
    }
    bill.master = std::move(master).value();
    bill.detail = std::move(detail).value();
    // Exactly one header row counts as found; a bill without detail rows is still loaded.
    bill.loaded = bill.master.recordCount() == 1;
    if (!bill.loaded)
        bill.error = QStringLiteral("单据不存在！");
    return bill;
}

StoredBill FetchStoredBill(int saleId)
{
    StoredBill bill;
    const QString where = QStringLiteral("saleid=%1").arg(saleId);
    auto master = FetchDataSet(0, QStringLiteral("ss_sale"), QStringLiteral("*"), QStringLiteral("saleid asc"), 1, where);
    if (!master) {
        bill.error = master.message();
        return bill;
    }
    bill.master = std::move(master).value();
    if (auto detail = FetchDataSet(0, QStringLiteral("ss_saledetail"), QStringLiteral("*"), QStringLiteral("saledetailid asc"),
                                   1, where))
        bill.detail = std::move(detail).value();
    bill.loaded = bill.master.recordCount() == 1;
    return bill;
}

Bill BillFromRow(const rpc::DataSet &master)
{
    Bill b;
    if (master.recordCount() == 0)
        return b;
    const int id = master.indexOf(QStringLiteral("saleid"));
    b.saleid = id < 0 ? 0 : master.value(0, id).toInt();
    // Only the first ten characters are parsed, which drops a time part; a text in another form
    // gives an invalid date.
    b.billdate = QDate::fromString(Text(master, 0, "billdate").left(10), QStringLiteral("yyyy-MM-dd"));
    b.billcode = Text(master, 0, "billcode");
    b.opname = Text(master, 0, "opname");
    for (const BillTextColumn &c : BillPartyColumns())
        b.*c.member = Text(master, 0, c.column);
    b.totalamt = Text(master, 0, "totalamt");
    b.cnamt = Text(master, 0, "cnamt");
    return b;
}

std::vector<BillLine> LinesFromRows(const rpc::DataSet &detail)
{
    std::vector<BillLine> lines;
    for (int r = 0; r < detail.recordCount(); ++r) {
        BillLine l;
        const int id = detail.indexOf(QStringLiteral("saledetailid"));
        l.saledetailid = id < 0 ? 0 : detail.value(r, id).toInt();
        l.defaultname = Text(detail, r, "defaultname");
        l.name = Text(detail, r, "name");
        l.lastqty = Text(detail, r, "lastqty");
        l.curqty = Text(detail, r, "curqty");
        l.lostqty = Text(detail, r, "lostqty");
        l.qty = Text(detail, r, "qty");
        l.price = Text(detail, r, "price");
        l.amt = Text(detail, r, "amt");
        l.remark = Text(detail, r, "remark");
        // A printno that is not a number becomes 0.
        l.printno = Text(detail, r, "printno").toInt();
        lines.push_back(l);
    }
    return lines;
}

// Writes each line with a known key into its row in stored order, so with two lines for a shown
// row 1 the second ends up in the cells and the first is returned. For a hidden row both are
// returned and the amount cell reads 0.
std::vector<BillLine> PlaceStoredLines(const rpc::DataSet &detail, EntrySheet &sheet)
{
    const std::vector<BillLine> lines = LinesFromRows(detail);
    std::map<int, size_t> shownLine;   // fee row -> the line it shows
    // Marked by index, so the result keeps the order of the stored lines.
    std::vector<bool> kept(lines.size(), false);
    const QString zero = QStringLiteral("0");
    for (size_t i = 0; i < lines.size(); ++i) {
        const BillLine &l = lines[i];
        const int row = FeeKey::RowOf(l.defaultname);
        if (row == 0) {
            kept[i] = true;
            continue;
        }
        const bool shown = sheet.rowShown(row);
        // NumberValue gives 0 for an empty text too, so a custom line without readings also counts
        // as blank.
        const bool blankReadings =
            NumberValue(l.lastqty) == 0 && NumberValue(l.curqty) == 0 && FeeKey::IsCustom(l.defaultname);
        if (blankReadings) {
            sheet.setAt(EntryKey::LastQty, row, QString());
            sheet.setAt(EntryKey::CurQty, row, QString());
            sheet.setAt(EntryKey::LostQty, row, QString());
        } else {
            sheet.setAt(EntryKey::LastQty, row, shown ? l.lastqty : zero);
            sheet.setAt(EntryKey::CurQty, row, shown ? l.curqty : zero);
            sheet.setAt(EntryKey::LostQty, row, shown ? l.lostqty : zero);
        }
        sheet.setAt(EntryKey::Qty, row, shown ? l.qty : zero);
        sheet.setAt(EntryKey::Price, row, shown ? l.price : zero);
        sheet.setAt(EntryKey::Amount, row, shown ? l.amt : zero);
        sheet.setAt(EntryKey::Remark, row, shown ? l.remark : QString());
        if (!shown) {
            kept[i] = true;
            continue;
        }
        // An earlier line shown in this row has just been overwritten, so it joins the returned
        // lines before the map points to the new one.
        if (auto it = shownLine.find(row); it != shownLine.end())
            kept[it->second] = true;
        shownLine[row] = i;
    }
    std::vector<BillLine> out;
    for (size_t i = 0; i < lines.size(); ++i)
        if (kept[i])
            out.push_back(lines[i]);
    return out;
}
