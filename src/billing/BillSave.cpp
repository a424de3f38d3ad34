/*
 * Checks an entered bill, turns it into the request that stores it and reads the server's answer.
 * CheckBillDraft returns the first reason not to save; BuildBillSaveRequest does not repeat its
 * tests, so the check belongs before it. The request carries the header as column and value texts
 * and the detail rows as flat lists with their counts. SendBillSave passes it on and ReadSaveReply
 * interprets the reply. A modified bill has its old lines deleted and the shown ones inserted
 * anew, except the lines in keptLines, which stay.
 */
#include "BillSave.h"

#include "BillComputation.h"
#include "EntrySheet.h"
#include "core/DataFetch.h"
#include "core/ErrorLog.h"
#include "core/NumberText.h"
#include "core/Rights.h"
#include "core/SessionState.h"
#include "core/SqlQuote.h"
#include "core/ServerProxy.h"
#include "platform/rpc/Connection.h"

#include <exception>
#include <map>

namespace {

QString Quoted(const QString &text) { return QLatin1Char('\'') + SqlQuote(text) + QLatin1Char('\''); }

QString DateText(const QDate &date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// A missing column or an empty master set gives an empty text, which ModifyBillSetList then treats
// as the stored value.
QString StoredText(const rpc::DataSet &master, const char *column)
{
    const int c = master.indexOf(QString::fromLatin1(column));
    return c < 0 || master.recordCount() == 0 ? QString() : rpc::DataSet::displayText(master.value(0, c));
}

// The amount column values of rows 1..8: the shown cells, and for a row
// whose stored lines stay unseen their stored amounts.
std::array<QString, 8> HeaderAmounts(const BillDraft &draft)
{
    // Sums the kept lines of hidden rows only: two lines of 10 and 5 for hidden row 3 give "15"
    // for amt3. Kept lines whose key has no row are left out.
    std::map<int, double> kept;
    for (const BillLine &l : draft.keptLines)
        if (const int row = FeeKey::RowOf(l.defaultname); row != 0 && !draft.sheet->rowShown(row))
            kept[row] += NumberValue(l.amt);
    std::array<QString, 8> out;
    for (int row = 1; row <= 8; ++row) {
        if (auto it = kept.find(row); it != kept.end())
            out[row - 1] = NumberText(it->second);
        else
            out[row - 1] = NumberOrZero(draft.sheet->at(EntryKey::Amount, row));
    }
    return out;
}

// Same order as the digits from AmountDigits, because ModifyBillSetList pairs the two by index.
const std::array<const char *, 10> kDigitColumns{"f1", "j1", "y1", "s1", "b1", "q1", "w1", "sw1", "bw1", "qw1"};

} // namespace

// A new bill gives "1" whatever the values are; a stored one gives "2" when there is something to
// change and "0" when there is not.
QString EditBillHeader::modeFor(int saleId, const QString &values)
{
    if (saleId == 0)
        return QStringLiteral("1");
    return values.isEmpty() ? QStringLiteral("0") : QStringLiteral("2");
}

QJsonArray EditBillHeader::toJson() const
{
    // The array carries no names, so each entry is known only by its place and the order must not
    // change.
    return QJsonArray{target, reserved, mode, saleId, keyColumn, columns, values, operatorId, billNumber, detailTables};
}

std::array<QJsonArray, 7> EditBillRequest::arrays() const
{
    return {header.toJson(),
            QJsonArray{QString::number(lists.insertCount)},
            QJsonArray::fromStringList(lists.insertItems),
            QJsonArray{QString::number(lists.updateCount)},
            QJsonArray::fromStringList(lists.updateItems),
            QJsonArray{QString::number(lists.deleteCount)},
            QJsonArray::fromStringList(lists.deleteItems)};
}

// The tests run from the user's right down to the single cells and stop at the first failure, so
// one reason is reported at a time. An empty cell passes, because it is sent as 0.
std::optional<SaveStop> CheckBillDraft(const BillDraft &draft, bool hasRight, bool editMinus)
{
    if (!hasRight)
        return SaveStop{RightRefusalText(QStringLiteral("单据录入"), QStringLiteral("新增"))};
    if (draft.mode == EntryMode::Modify && !draft.loaded)
        return SaveStop{QStringLiteral("单据未能完整加载，不能保存修改！请关闭窗口后重新打开此单据。")};
    if (draft.header.companyno.isEmpty())
        return SaveStop{QStringLiteral("客户户号不能为空！"), true};
    if (!editMinus && NumberValue(draft.header.totalamt) < 0)
        return SaveStop{QStringLiteral("总金额不能为负！")};
    const EntrySheet &sheet = *draft.sheet;
    for (int row = 1; row < EntrySheet::kRows; ++row) {
        // The loss is not among the tested cells; NumberOrZero sends it as 0 when it is not a
        // number.
        for (const QString &key : {EntryKey::LastQty, EntryKey::CurQty, EntryKey::Qty, EntryKey::Price, EntryKey::Amount}) {
            const int col = sheet.columns.GridColumnOf(key);
            const QString text = sheet.cell(col, row);
            double value = 0;
            if (!text.isEmpty() && !ParsePlainNumber(text, &value))
                return SaveStop{QStringLiteral("第%1行，%2应为数字！").arg(row).arg(sheet.cell(col, 0)), false, col, row};
        }
    }
    return std::nullopt;
}

// Takes the first row in saleid order, so the pending bill with the lowest id. An empty text means
// that none was found or that the read failed.
QString OldestPendingBill(const QString &companyNo)
{
    const auto fetched = FetchDataSet(0, QStringLiteral("ss_sale"), QStringLiteral("billcode"), QStringLiteral("saleid asc"), 1,
                                      QStringLiteral("billstate=0 and companyno='%1'").arg(SqlQuote(companyNo)));
    if (!fetched)
        return QString();
    const rpc::DataSet &rows = *fetched;
    return rows.recordCount() > 0 ? rpc::DataSet::displayText(rows.value(0, 0)) : QString();
}

QString BillNumberToSend(const BillDraft &draft)
{
    // A new bill still showing the placeholder sends an empty number; any other number is sent as
    // it stands.
    if (draft.mode == EntryMode::New && draft.header.billcode == kBillNumberPlaceholder)
        return QString();
    return draft.header.billcode;
}

// Must skip the same empty header fields as NewBillValues, since the two texts match only by
// position: with an empty phone, both the column and its value are left out.
QString NewBillColumns(const Bill &header)
{
    QString out = QStringLiteral("billtype,billdate,opname,");
    for (const BillTextColumn &c : BillPartyColumns())
        if (!(header.*c.member).isEmpty())
            out += QString::fromLatin1(c.column) + QLatin1Char(',');
    out += QStringLiteral("amt1,amt2,amt3,amt4,amt5,amt6,q_amt1,q_amt2,totalamt,cnamt,f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1");
    return out;
}

QString NewBillValues(const BillDraft &draft)
{
    const Bill &h = draft.header;
    QString out = QStringLiteral("0,") + Quoted(DateText(h.billdate)) + QLatin1Char(',') + Quoted(draft.operatorName) +
                  QLatin1Char(',');
    for (const BillTextColumn &c : BillPartyColumns())
        if (!(h.*c.member).isEmpty())
            out += Quoted(h.*c.member) + QLatin1Char(',');
    for (const QString &amount : HeaderAmounts(draft))
        out += amount + QLatin1Char(',');
    out += h.totalamt + QLatin1Char(',') + Quoted(h.cnamt) + QLatin1Char(',');
    out += AmountDigits(NumberValue(h.totalamt));
    return out;
}

// Writes the date, number and party texts only where they differ from the stored row, but the
// amounts, total and digits each time. The list is therefore not empty even for an unchanged bill,
// and a non-zero saleId gets mode "2".
QString ModifyBillSetList(const BillDraft &draft)
{
    const Bill &h = draft.header;
    QString out;
    if (DateText(h.billdate) != StoredText(draft.storedMaster, "billdate").left(10))
        out += QStringLiteral("billdate=") + Quoted(DateText(h.billdate)) + QLatin1Char(',');
    if (h.billcode != StoredText(draft.storedMaster, "billcode"))
        out += QStringLiteral("billcode=") + Quoted(h.billcode) + QLatin1Char(',');
    for (const BillTextColumn &c : BillPartyColumns())
        if (h.*c.member != StoredText(draft.storedMaster, c.column))
            out += QString::fromLatin1(c.column) + QLatin1Char('=') + Quoted(h.*c.member) + QLatin1Char(',');
    const std::array<QString, 8> amounts = HeaderAmounts(draft);
    for (int row = 1; row <= 8; ++row)
        out += FeeKey::AmountColumnOfRow(row) + QLatin1Char('=') + amounts[row - 1] + QLatin1Char(',');
    out += QStringLiteral("totalamt=") + h.totalamt + QLatin1Char(',');
    out += QStringLiteral("cnamt=") + Quoted(h.cnamt) + QLatin1Char(',');
    const double total = NumberValue(h.totalamt);
    QStringList digits;
    for (int i = 0; i < 10; ++i) {
        // For 12.5 the split yields '0', '5', '2', '1' and then empty quotes, so f1='0', j1='5',
        // y1='2' and s1='1'.
        digits << QString::fromLatin1(kDigitColumns[i]) + QLatin1Char('=') +
                      AmountDigits(total).split(QLatin1Char(',')).at(i);
    }
    out += digits.join(QLatin1Char(','));
    return out;
}

QString LineColumns()
{
    return QStringLiteral("defaultname,name,lastqty,curqty,lostqty,qty,price,amt,remark,"
                          "f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1,printno");
}

// Gives 20 values for the 20 names of LineColumns: eleven entries here, one of which is the ten
// digits that AmountDigits joins by commas.
QString LineValues(const EntrySheet &sheet, int row)
{
    const QString key = EntrySheet::keyOfRow(row);
    const QString amount = NumberOrZero(sheet.at(EntryKey::Amount, row));
    QStringList v{Quoted(key),
                  Quoted(sheet.cell(0, row)),
                  NumberOrZero(sheet.at(EntryKey::LastQty, row)),
                  NumberOrZero(sheet.at(EntryKey::CurQty, row)),
                  NumberOrZero(sheet.at(EntryKey::LostQty, row)),
                  NumberOrZero(sheet.at(EntryKey::Qty, row)),
                  NumberOrZero(sheet.at(EntryKey::Price, row)),
                  amount,
                  Quoted(sheet.at(EntryKey::Remark, row)),
                  AmountDigits(NumberValue(amount)),
                  QString::number(sheet.fees.FeeSlotOf(key))};
    return v.join(QLatin1Char(','));
}

EditBillRequest BuildBillSaveRequest(const BillDraft &draft)
{
    EditBillRequest r;
    const EntrySheet &sheet = *draft.sheet;
    if (draft.mode == EntryMode::Modify) {
        r.header.values = ModifyBillSetList(draft);
        std::map<int, bool> kept;
        for (const BillLine &l : draft.keptLines)
            kept[l.saledetailid] = true;
        for (const BillLine &l : draft.storedLines) {
            // Lines the sheet does not show must survive the save, so they get no delete entry.
            if (kept.count(l.saledetailid))
                continue;
            r.lists.deleteItems << QStringLiteral("saledetailid=%1").arg(l.saledetailid);
            ++r.lists.deleteCount;
        }
    } else {
        r.header.columns = NewBillColumns(draft.header);
        r.header.values = NewBillValues(draft);
    }
    for (int row = 1; row < EntrySheet::kRows; ++row) {
        if (!sheet.rowShown(row))
            continue;
        // Each row adds five items but counts once, so three shown rows give 15 items and an
        // insertCount of 3.
        r.lists.insertItems << LineColumns() << LineValues(sheet, row) << QStringLiteral("saledetailid=0") << QString()
                            << QStringLiteral("saledetailid");
        ++r.lists.insertCount;
    }
    const int saleId = draft.mode == EntryMode::Modify ? draft.saleId : 0;
    r.header.saleId = QString::number(saleId);
    // Depends on the values, so it must come after they are built.
    r.header.mode = EditBillHeader::modeFor(saleId, r.header.values);
    r.header.operatorId = QString::number(draft.operatorId);
    r.header.billNumber = BillNumberToSend(draft);
    return r;
}

// A reply is readable with at least three entries and a text in front. A non-empty text is the
// server's message and ends the reading; otherwise entry 1 is the bill's id and entry 2 its
// number.
SaveReply ReadSaveReply(const QJsonArray &reply)
{
    SaveReply out;
    if (reply.size() < 3 || !reply.at(0).isString())
        return out;
    out.answered = true;
    out.message = reply.at(0).toString();
    if (!out.message.isEmpty())
        return out;
    bool ok = false;
    // The id is expected as a text; a JSON number would make toString() give an empty string, and
    // the reply would count as unanswered.
    const int id = reply.at(1).toString().toInt(&ok);
    if (!ok) {
        out.answered = false;
        return out;
    }
    out.saleId = id;
    out.billCode = reply.at(2).toString();
    return out;
}

SaveReply SendBillSave(const EditBillRequest &request)
{
    return SendBillSave(BillSaveInputs(request));
}

rpc::CallBody BillSaveInputs(const EditBillRequest &request)
{
    const std::array<QJsonArray, 7> a = request.arrays();
    return ServerProxy::AA_EditBillInputs(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
}

SaveReply SendBillSave(const rpc::CallBody &inputs)
{
    const rpc::Result<QJsonArray> result = Server().AA_EditBill(inputs);
    if (!result) {
        // The operator is told the save failed; the log keeps why.
        LogFailure(result.message());
        return SaveReply();
    }
    return ReadSaveReply(*result);
}
