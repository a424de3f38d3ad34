#include "BillImport.h"

#include "admin/BillSms.h"
#include "billing/BillComputation.h"
#include "billing/BillSave.h"
#include "core/ChineseAmount.h"
#include "core/DataFetch.h"
#include "core/NumberText.h"
#include "core/SessionState.h"
#include "core/SqlQuote.h"
#include "platform/rpc/Connection.h"

#include <QDateTime>
#include <array>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace {

QString Quoted(const QString &text) { return QLatin1Char('\'') + SqlQuote(text) + QLatin1Char('\''); }

QString Plain(double value)
{
    const QString t = NumberText(value);
    return t.isEmpty() ? QStringLiteral("0") : t;
}

bool CellInteger(const QString &cell, int *value)
{
    bool ok = false;
    *value = cell.toInt(&ok);
    return ok;
}

// The amount slot of a fee key: 0..5 水费1..水费6, 6 and 7 the custom fees,
// -1 for any other name.
int AmountSlot(const QString &feeKey)
{
    for (int i = 1; i <= 6; ++i)
        if (feeKey == QStringLiteral("水费%1").arg(i))
            return i - 1;
    if (feeKey == QStringLiteral("自定义费用1"))
        return 6;
    if (feeKey == QStringLiteral("自定义费用2"))
        return 7;
    return -1;
}

struct BillInProgress {
    int rowsLeft = 0;
    int number = 0;
    bool firstRow = false;
    bool failed = false;
    int billtype = 0;
    QString billcode, companyno, companyname, linkman, phone, adr, zgname, kjname, skrname, skfsname, departmentname,
        remark;
    QString billdate, opname;
    QString headerValues;
    std::array<double, 8> amounts{};
    double total = 0;
    DeltaSqlLists lines;

    void clear(const QDate &today, const QString &operatorName)
    {
        for (QString *t : {&billcode, &companyno, &companyname, &linkman, &phone, &adr, &zgname, &kjname, &skrname,
                           &skfsname, &departmentname, &remark})
            t->clear();
        billdate = today.toString(QStringLiteral("yyyy-MM-dd"));
        opname = operatorName;
        amounts.fill(0);
        total = 0;
        lines = DeltaSqlLists();
        failed = false;
    }
};

struct ImportedLine {
    QString defaultname, name, remark;
    double lastqty = 0, curqty = 0, lostqty = 0, qty = 1, price = 0, amt = 0;
};

} // namespace

QString ImportBillColumns()
{
    return QStringLiteral("billtype,billdate,opname,companyno,companyname,linkman,phone,adr,zgname,kjname,skrname,"
                          "skfsname,departmentname,remark,amt1,amt2,amt3,amt4,amt5,amt6,q_amt1,q_amt2,totalamt,cnamt,"
                          "f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1");
}

std::optional<QString> ImportDateText(const QString &cell, const QDate &today)
{
    const QString todayText = today.toString(QStringLiteral("yyyy-MM-dd"));
    if (cell.isEmpty())
        return todayText;
    const QDate day = QDate::fromString(cell, QStringLiteral("yyyy-M-d"));
    if (day.isValid())
        return day.toString(QStringLiteral("yyyy-MM-dd"));
    for (const char *format : {"yyyy-M-d H:m:s", "yyyy-M-d H:m"}) {
        const QDateTime t = QDateTime::fromString(cell, QLatin1String(format));
        if (t.isValid())
            return t.time() == QTime(0, 0) ? t.date().toString(QStringLiteral("yyyy-MM-dd"))
                                           : t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    for (const char *format : {"H:m:s", "H:m"})
        if (QTime::fromString(cell, QLatin1String(format)).isValid())
            return std::nullopt;
    return todayText;
}

namespace {

// One refusal line: the caption, the sheet row and, when known, the reason.
QString Refusal(const QString &caption, int sheetRow, const QString &reason = {})
{
    return caption + QStringLiteral("第%1行").arg(sheetRow) + (reason.isEmpty() ? QString() : QStringLiteral("：") + reason);
}

QString BillCaption(int number) { return QStringLiteral("导入失败！第【%1】笔收据！").arg(number); }

} // namespace

namespace {

// One record of the sheet as reading made it: its refusals and, at the last
// record of a bill whose rows are all sound, the bill's request.
struct ReadRecord {
    int record = -1;           // -1: no record, what reading says at its end
    bool startsBill = false;   // the operator may stop before it
    QStringList errors;
    // Made on the reading's thread: the body of its save's request.
    std::optional<rpc::CallBody> save;
    int billNumber = 0;
    int firstRecord = 0;   // of its bill
    bool last = false;     // reading ends with it
};

// What the sheet's records make, record by record, without the server:
// reading needs nothing a save answers, so it runs ahead of the saves, one
// bill's reading beside the save of the one before. Takes what it needs of
// the session up front, as the saves may read it meanwhile.
class BillReader
{
public:
    BillReader(const excel::SheetTable &sheet, const ImportMapping &mapping, const QDate &today,
               const QString &operatorName, int operatorId, int amountDecimals)
        : m_sheet(sheet)
        , m_mapping(mapping)
        , m_today(today)
        , m_operatorName(operatorName)
        , m_operatorId(operatorId)
        , m_amountDecimals(amountDecimals)
    {
        m_bill.clear(today, operatorName);
        m_headerCells = {
            {QStringLiteral("单据编号"), &m_bill.billcode}, {QStringLiteral("*客户户号"), &m_bill.companyno},
            {QStringLiteral("户名"), &m_bill.companyname},  {QStringLiteral("联系人"), &m_bill.linkman},
            {QStringLiteral("联系电话"), &m_bill.phone},    {QStringLiteral("地址"), &m_bill.adr},
            {QStringLiteral("主管"), &m_bill.zgname},       {QStringLiteral("会计"), &m_bill.kjname},
            {QStringLiteral("收款方式"), &m_bill.skfsname}, {QStringLiteral("业务部门"), &m_bill.departmentname},
            {QStringLiteral("单据备注"), &m_bill.remark}};
    }
    BillReader(const BillReader &) = delete;
    BillReader &operator=(const BillReader &) = delete;

    // Hands each record to take until it is all read, take returns false,
    // or a cell cannot be read (std::exception): that ends it at its record.
    template <typename Take>
    void run(Take take)
    {
        int record = 0;
        try {
            for (; record < m_sheet.recordCount(); ++record)
                if (!take(read(record)))
                    return;
            ReadRecord end;
            end.last = true;
            // The sheet ended inside the last bill: it is not sent, and says so.
            if (m_bill.rowsLeft > 0)
                end.errors << Refusal(BillCaption(m_bill.number), SheetRow(m_firstRecord),
                                      QStringLiteral("明细行数为%1，工作表只剩%2行！")
                                          .arg(m_bill.rowsLeft + (m_sheet.recordCount() - m_firstRecord))
                                          .arg(m_sheet.recordCount() - m_firstRecord));
            take(std::move(end));
        } catch (const std::exception &) {
            // A sheet or mapping that cannot be read further ends the run at
            // that row; the bills before it stay saved and listed.
            ReadRecord end;
            end.record = record;
            end.last = true;
            take(std::move(end));
        }
    }

private:
    ReadRecord read(int record);

    const excel::SheetTable &m_sheet;
    const ImportMapping &m_mapping;
    const QDate m_today;
    const QString m_operatorName;
    const int m_operatorId;
    const int m_amountDecimals;
    BillInProgress m_bill;
    QHash<QString, QString *> m_headerCells;   // the header cells of a bill's first row, into m_bill
    int m_firstRecord = 0;                     // of the bill in progress
};

ReadRecord BillReader::read(int record)
{
    BillInProgress &bill = m_bill;
    const excel::SheetTable &sheet = m_sheet;
    const ImportMapping &mapping = m_mapping;
    const QDate &today = m_today;
    const QHash<QString, QString *> &headerCells = m_headerCells;
    // The number cells of a line: where each goes and what an empty cell means.
    struct NumberKey {
        QString key;
        double ImportedLine::*value;
        double empty;
    };
    static const NumberKey numberKeys[] = {{QStringLiteral("上月计数"), &ImportedLine::lastqty, 0},
                                           {QStringLiteral("本月计数"), &ImportedLine::curqty, 0},
                                           {QStringLiteral("损耗"), &ImportedLine::lostqty, 0},
                                           {QStringLiteral("实用"), &ImportedLine::qty, 1},
                                           {QStringLiteral("单价"), &ImportedLine::price, 0}};

    ReadRecord out;
    out.record = record;
    const int sheetRow = SheetRow(record);
    ImportedLine line;
    QStringList &rowErrors = out.errors;

    // Bill start.
    if (bill.rowsLeft != 0) {
        bill.firstRow = false;
    } else {
        out.startsBill = true;
        m_firstRecord = record;
        int count = 0;
        const QString countCell = sheet.text(record, mapping.at(0).second);
        if (CellInteger(countCell, &count) && count >= 1) {
            bill.rowsLeft = count;
            bill.firstRow = true;
        } else {
            // A count that is no number, or none to count, makes this row a
            // bill of its own that is not sent.
            rowErrors << Refusal(QStringLiteral("导入失败！明细行数错误！"), sheetRow,
                                 QStringLiteral("【%1】“%2”").arg(mapping.at(0).second, TrimCell(countCell)));
            bill.rowsLeft = 1;
            bill.firstRow = false;
        }
        int mode = 0;
        bill.billtype = CellInteger(sheet.text(record, mapping.at(1).second), &mode) && mode != 0 ? 1 : 0;
        ++bill.number;
    }
    out.billNumber = bill.number;
    out.firstRecord = m_firstRecord;

    // Cells.
    QStringList badCells;
    for (const auto &[key, column] : mapping) {
        if (column.isEmpty())
            continue;
        const QString cell = TrimCell(sheet.text(record, column));
        if (bill.firstRow) {
            if (QString *target = headerCells.value(key)) {
                *target = cell;
            } else if (key == QStringLiteral("开单日期")) {
                if (const std::optional<QString> date = ImportDateText(cell, today))
                    bill.billdate = *date;
                else
                    badCells << QStringLiteral("【%1】“%2”只有时间，没有日期").arg(column, cell);
            } else if (key == QStringLiteral("开单人")) {
                bill.opname = cell.isEmpty() ? m_operatorName : cell;
            } else if (key == QStringLiteral("收款人")) {
                bill.skrname = cell.isEmpty() ? m_operatorName : cell;
            }
        }
        if (key == QStringLiteral("*系统项目名称")) {
            line.defaultname = cell;
        } else if (key == QStringLiteral("*自定义项目名称")) {
            line.name = cell;
        } else if (key == QStringLiteral("明细备注")) {
            line.remark = cell;
        } else {
            for (const NumberKey &n : numberKeys) {
                if (key != n.key)
                    continue;
                if (cell.isEmpty())
                    line.*n.value = n.empty;
                else if (const std::optional<double> v = CellNumber(cell))
                    line.*n.value = *v;
                else
                    badCells << QStringLiteral("【%1】“%2”不是数字").arg(column, cell);
            }
        }
    }
    if (!badCells.isEmpty())
        rowErrors << Refusal(BillCaption(bill.number), sheetRow,
                             badCells.join(QStringLiteral("，")) + QStringLiteral("！"));
    --bill.rowsLeft;

    // Line computation: a water fee uses what the meter says, a custom
    // fee the quantity given.
    if (!line.defaultname.contains(QStringLiteral("自定义")))
        line.qty = line.curqty - line.lastqty + line.lostqty;
    line.amt = CellNumber(FormatAmount(line.qty * line.price, m_amountDecimals)).value_or(0);
    bill.total += line.amt;
    if (const int slot = AmountSlot(line.defaultname); slot >= 0)
        bill.amounts[size_t(slot)] = line.amt;

    const QStringList values{Quoted(line.defaultname),
                             Quoted(line.name),
                             Plain(line.lastqty),
                             Plain(line.curqty),
                             Plain(line.lostqty),
                             Plain(line.qty),
                             Plain(line.price),
                             Plain(line.amt),
                             Quoted(line.remark),
                             AmountDigits(line.amt),
                             QString::number(bill.lines.insertCount)};
    bill.lines.insertItems << LineColumns() << values.join(QLatin1Char(',')) << QStringLiteral("saledetailid=0")
                           << QString() << QStringLiteral("saledetailid");
    ++bill.lines.insertCount;

    if (bill.firstRow) {
        QString v = QString::number(bill.billtype) + QLatin1Char(',');
        for (const QString *t :
             {&bill.billdate, &bill.opname, &bill.companyno, &bill.companyname, &bill.linkman, &bill.phone, &bill.adr,
              &bill.zgname, &bill.kjname, &bill.skrname, &bill.skfsname, &bill.departmentname, &bill.remark})
            v += Quoted(*t) + QLatin1Char(',');
        bill.headerValues = v;
        if (bill.companyno.isEmpty())
            rowErrors << Refusal(QStringLiteral("导入失败！客户户号为空！"), sheetRow);
    }
    if (bill.rowsLeft == 0) {
        QString v;
        for (double a : bill.amounts)
            v += Plain(a) + QLatin1Char(',');
        v += Plain(bill.total) + QStringLiteral(",'") + AmtToCN(bill.total) + QStringLiteral("',");
        v += AmountDigits(bill.total);
        bill.headerValues += v;
    }
    if (!rowErrors.isEmpty())
        bill.failed = true;

    // Bill end.
    if (bill.rowsLeft == 0) {
        if (!bill.failed) {
            EditBillRequest request;
            request.header.mode = QStringLiteral("1");
            request.header.saleId = QStringLiteral("0");
            request.header.keyColumn = QStringLiteral("saleid");
            request.header.columns = ImportBillColumns();
            request.header.values = bill.headerValues;
            request.header.operatorId = QString::number(m_operatorId);
            request.header.billNumber = bill.billcode;
            request.header.detailTables = QStringLiteral("1");
            request.lists = bill.lines;
            out.save = BillSaveInputs(request);
        }
        bill.clear(today, m_operatorName);
    }
    return out;
}

// The records read ahead, at most kReadAhead of them, from the reading's
// thread to the saves'.
class ReadAhead
{
public:
    static constexpr size_t kReadAhead = 64;

    // The reader's side: false once the saves want no more.
    bool put(ReadRecord &&r)
    {
        std::unique_lock guard(m_lock);
        m_room.wait(guard, [&] { return m_stopped || m_records.size() < kReadAhead; });
        if (m_stopped)
            return false;
        m_records.push_back(std::move(r));
        m_ready.notify_one();
        return true;
    }
    ReadRecord take()
    {
        std::unique_lock guard(m_lock);
        m_ready.wait(guard, [&] { return !m_records.empty(); });
        ReadRecord r = std::move(m_records.front());
        m_records.pop_front();
        m_room.notify_one();
        return r;
    }
    void stop()
    {
        std::lock_guard guard(m_lock);
        m_stopped = true;
        m_room.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_ready, m_room;
    std::deque<ReadRecord> m_records;
    bool m_stopped = false;
};

}   // namespace

ImportOutcome ImportBillRows(const excel::SheetTable &sheet, const ImportMapping &mapping,
                             const ImportProgress &progress, const ImportCancelled &cancelled)
{
    ImportOutcome out;
    SessionState &s = Session();
    BillReader reader(sheet, mapping, QDate::currentDate(), s.OperatorName, s.OperatorId, s.AmountDecimals);
    ReadAhead ahead;
    std::thread reading([&] { reader.run([&](ReadRecord &&r) { return ahead.put(std::move(r)); }); });

    int saved = 0;
    int stoppedAt = 0;
    try {
        for (;;) {
            ReadRecord r = ahead.take();
            // The operator may stop here, between two bills.
            if (r.startsBill && cancelled && cancelled()) {
                out.cancelled = true;
                stoppedAt = r.record;
                break;
            }
            if (r.save) {
                const SaveReply reply = SendBillSave(*r.save);
                if (reply.answered && reply.message.isEmpty()) {
                    ++saved;
                    out.successes << QStringLiteral("导入成功！第(%1)笔收据！").arg(r.billNumber);
                    if (s.SmsSendType == SmsSendMode::AfterSave)
                        SendBillSms(reply.saleId);
                } else {
                    // The server's reason, or the fixed text of a call that failed.
                    r.errors << Refusal(BillCaption(r.billNumber), SheetRow(r.firstRecord),
                                        reply.answered ? reply.message : QStringLiteral("保存失败！"));
                }
            }
            out.errors << r.errors;
            if (r.record >= 0 && !r.last && progress)
                progress(r.record + 1);
            if (r.last)
                break;
        }
    } catch (const std::exception &) {
        // A save that cannot go on ends the run there; the bills before it
        // stay saved and listed.
    }
    ahead.stop();
    reading.join();
    if (out.cancelled)
        out.errors
            << QStringLiteral("导入已取消！已保存%1笔收据，第%2行起未导入！").arg(saved).arg(SheetRow(stoppedAt));
    WriteImportErrorLog(out.errors);
    return out;
}
