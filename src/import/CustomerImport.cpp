/*
 * Sends the data rows of a customer sheet to the server one at a time and gathers a caption for
 * each answer. ImportCustomerRows walks the records in order, has CustomerRowRequest build the
 * three arrays of a row, and sorts the reply by its text: empty means the row was taken, anything
 * else is the reason for a refusal. The captions go back to the caller in the outcome, and the
 * errors also go to the log once the loop has ended.
 */
#include "CustomerImport.h"

#include "core/DataFetch.h"
#include "core/SessionState.h"
#include "core/ServerProxy.h"

#include <QJsonArray>
#include <exception>

std::array<QJsonArray, 3> CustomerRowRequest(const excel::SheetTable &sheet, int record, const ImportMapping &mapping,
                                             int importKind, int sheetRow, int operatorId)
{
    QJsonArray keys, values;
    int n = 0;
    // Keys and values grow in step, so the value at a position belongs to the key at the same
    // position, and n counts both.
    for (const auto &[key, column] : mapping) {
        if (column.isEmpty())
            continue;
        keys.append(key);
        values.append(TrimCell(sheet.text(record, column)));
        ++n;
    }
    const QJsonArray header{QString::number(importKind), QString::number(n), QString::number(sheetRow),
                            QString::number(operatorId)};
    return {header, keys, values};
}

ImportOutcome ImportCustomerRows(const excel::SheetTable &sheet, const ImportMapping &mapping, int importKind,
                                 const ImportProgress &progress, const ImportCancelled &cancelled)
{
    ImportOutcome out;
    SessionState &s = Session();
    // Declared outside the try so that the cancel line below can still name the first row that was
    // not sent.
    int r = SheetRow(0);
    try {
        for (int record = 0; record < sheet.recordCount(); ++record) {
            if (cancelled && cancelled()) {
                out.cancelled = true;
                break;
            }
            // Built outside the inner try: a column the sheet lacks throws here and ends the whole
            // run, while a failed call below costs only its own row.
            const std::array<QJsonArray, 3> request = CustomerRowRequest(sheet, record, mapping, importKind, r, s.OperatorId);
            QString error;
            try {
                const QJsonArray reply = Server().AA_InputData(request[0], request[1], request[2]).value();
                if (reply.isEmpty() || !reply.at(0).isString())
                    throw std::runtime_error("unreadable reply");
                const QString text = reply.at(0).toString();
                if (!text.isEmpty())
                    error = QStringLiteral("导入失败！行(%1)").arg(r) + text;
                else
                    out.successes << QStringLiteral("导入成功！行(%1)").arg(r);
            } catch (const std::exception &) {
                if (error.isEmpty())
                    error = QStringLiteral("导入失败！行【%1】").arg(r);
            }
            if (!error.isEmpty())
                out.errors << error;
            ++r;
            if (progress)
                progress(record + 1);
        }
    } catch (const std::exception &) {
        // A sheet that cannot be read further ends the run at that row; what
        // was done before it stays reported.
    }
    // With records 0 to 2 imported and a stop before record 3, r is 5: the line reports 3
    // customers and row 5 as the first one left out.
    if (out.cancelled)
        out.errors << QStringLiteral("导入已取消！已导入%1个客户，第%2行起未导入！").arg(out.successes.size()).arg(r);
    WriteImportErrorLog(out.errors);
    return out;
}
