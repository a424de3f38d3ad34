/*
 * Turns a list of bill or customer ids into preview SMS rows, and those rows into messages for the
 * queue. BuildBatchSmsPreview reads the records in batches, indexes them by key, then walks the
 * ids and fills the template for each from its record. For bills whose template asks for it, the
 * detail lines are read as well and grouped per bill. The template choice for bills and the
 * signature come from the session, so they must be loaded before a preview is built.
 */
#include "BatchSmsRows.h"

#include "MobileNumber.h"
#include "SmsExpansion.h"
#include "SmsTemplates.h"
#include "core/DataFetch.h"
#include "core/SessionState.h"

#include <QHash>
#include <QStringList>

namespace {

// Ids per request: the WHERE text stays short and one answer small.
constexpr qsizetype kIdsPerRead = 500;

const QString kDetailPlaceholder = QStringLiteral("<收费明细>");

// Takes the half-open range from..to: ids 7, 8, 9 with 0 and 2 give "7,8". The values are
// integers, so the list needs no quoting inside the condition.
QString IdList(const std::vector<qint64> &ids, size_t from, size_t to)
{
    QStringList parts;
    for (size_t i = from; i < to; ++i)
        parts << QString::number(ids[i]);
    return parts.join(QLatin1Char(','));
}

// The rows of table whose key is one of ids, all columns; false and the
// server's text in error when a read fails.
bool ReadRows(const QString &from, const QString &key, const QString &order, const std::vector<qint64> &ids, rpc::DataSet &out,
              QString &error)
{
    // 1200 ids make three requests, for the positions 0-499, 500-999 and 1000-1199. An empty list
    // makes none and counts as success.
    for (size_t start = 0; start < ids.size(); start += kIdsPerRead) {
        const size_t end = std::min(ids.size(), start + size_t(kIdsPerRead));
        const auto fetched =
            FetchDataSet(0, from, QStringLiteral("*"), order, 1, QStringLiteral(" %1 in (%2)").arg(key, IdList(ids, start, end)));
        if (!fetched) {
            // out keeps what earlier requests delivered; the caller decides whether to use it.
            error = fetched.message();
            return false;
        }
        const rpc::DataSet &part = *fetched;
        // The first answer supplies the columns. Later rows are appended by position, which fits
        // because every request selects all columns of the same source.
        if (out.fieldCount() == 0)
            out = rpc::DataSet(part.columns(), {});
        for (const QVector<QVariant> &row : part.rows())
            out.appendRow(row);
    }
    return true;
}

// Row index by the key column's value.
QHash<qint64, int> IndexBy(const rpc::DataSet &rows, const QString &key)
{
    // A key that occurs twice keeps its last row. Without the key column the index stays empty, so
    // a lookup finds nothing instead of a wrong row.
    QHash<qint64, int> index;
    const int column = rows.indexOf(key);
    if (column < 0)
        return index;
    for (int i = 0; i < rows.recordCount(); ++i)
        index.insert(rows.value(i, column).toLongLong(), i);
    return index;
}

// The detail lines of each bill, in line order, as datasets of their own.
QHash<qint64, rpc::DataSet> LinesByBill(const rpc::DataSet &lines)
{
    // Rows are appended as they come, so each bill keeps the order the read asked for
    // (saledetailid). A bill without lines has no entry at all, not an empty dataset.
    QHash<qint64, rpc::DataSet> out;
    const int column = lines.indexOf(QStringLiteral("saleid"));
    if (column < 0)
        return out;
    for (int i = 0; i < lines.recordCount(); ++i) {
        const qint64 saleId = lines.value(i, column).toLongLong();
        auto it = out.find(saleId);
        if (it == out.end())
            it = out.insert(saleId, rpc::DataSet(lines.columns(), {}));
        it->appendRow(lines.rows().at(i));
    }
    return out;
}

} // namespace

SmsSource QueueSourceOf(BatchSmsSource source)
{
    return source == BatchSmsSource::Bills ? SmsSource::BatchBills : SmsSource::BatchReminders;
}

BatchSmsPreview BuildBatchSmsPreview(BatchSmsSource source, const std::vector<qint64> &ids, const std::function<void()> &step)
{
    BatchSmsPreview out;
    const SessionState &s = Session();
    const bool bills = source == BatchSmsSource::Bills;
    const QString key = bills ? QStringLiteral("saleid") : QStringLiteral("companyid");
    // Only bills follow the session's default template; reminders use the first reminder template
    // whatever that default is.
    const QString templateText = SmsTemplate(bills ? s.SmsDefaultTemplate : int(SmsTemplateReminder1));

    rpc::DataSet rows;
    if (!ids.empty()) {
        const bool read = bills ? ReadRows(QStringLiteral("ss_sale a"), key, QStringLiteral("saleid asc"), ids, rows, out.readError)
                                : ReadRows(QStringLiteral("v_aa_company a"), key, QStringLiteral("companyid asc"), ids, rows,
                                           out.readError);
        // Drops the rows of requests that did succeed too, so a failed read gives an empty preview
        // with readError set, not part of a batch.
        if (!read)
            rows = rpc::DataSet();
    }
    QHash<qint64, rpc::DataSet> lines;
    // The detail lines cost further requests, so they are read only when the template holds the
    // placeholder and at least one bill was found.
    if (bills && templateText.contains(kDetailPlaceholder) && rows.recordCount() > 0) {
        rpc::DataSet all;
        if (ReadRows(QStringLiteral("ss_saledetail a"), key, QStringLiteral("saledetailid asc"), ids, all, out.readError))
            lines = LinesByBill(all);
    }
    const QHash<qint64, int> index = IndexBy(rows, key);

    // Walking the ids instead of the rows keeps the caller's order, whatever order the server
    // answered in. An id given twice gives two preview rows.
    for (const qint64 id : ids) {
        const auto found = index.constFind(id);
        if (found != index.constEnd()) {
            rpc::DataSet row = rows;
            row.setRecNo(*found);
            BatchSmsRow r;
            r.mobile = NormalizeMobile(row.text(QStringLiteral("phone")));
            QString text;
            if (bills) {
                text = ReplaceBillFields(templateText, row);
                const auto own = lines.constFind(id);
                // The detail list goes in after the bill fields are filled, so text coming from
                // the lines is not itself searched for bill fields.
                if (text.contains(kDetailPlaceholder) && own != lines.constEnd())
                    text.replace(kDetailPlaceholder, DetailListText(*own, SmsTemplate(SmsTemplateDetailLine)));
                r.sentCount = row.text(QStringLiteral("smsqty"));
                r.customerCode = row.text(QStringLiteral("companyno"));
                r.customerName = row.text(QStringLiteral("companyname"));
                r.code = row.text(QStringLiteral("billcode"));
            } else {
                text = ReplaceCustomerFields(templateText, row);
                r.sentCount = row.text(QStringLiteral("jf_smsqty"));
                r.customerCode = row.text(QStringLiteral("tablecode"));
                r.customerName = row.text(QStringLiteral("name"));
                r.code = r.customerCode;
            }
            r.linkman = row.text(QStringLiteral("linkman"));
            r.text = text + s.SmsSignature;
            r.referenceId = id;
            // The signature is already part of the text here, so an empty template still gives a
            // row when a signature is set.
            if (!r.mobile.isEmpty() && !r.text.isEmpty())
                out.rows.append(r);
        }
        // Outside the test above, so ids that give no row count as well and a progress display
        // reaches the number of ids.
        if (step)
            step();
    }
    return out;
}

QVector<QueuedSms> BatchSmsMessages(const QVector<BatchSmsRow> &rows)
{
    QVector<QueuedSms> out;
    out.reserve(rows.size());
    for (const BatchSmsRow &r : rows)
        out.append(QueuedSms{r.referenceId, r.mobile, r.linkman, r.text});
    return out;
}
