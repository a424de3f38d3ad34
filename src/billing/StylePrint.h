#pragma once

#include "PrintStyles.h"

#include "platform/report/PreparedReport.h"

#include <QString>
#include <QVector>
#include <functional>
#include <stdexcept>

// A print that cannot go ahead, with the text the operator is shown.
class PrintError : public std::runtime_error
{
public:
    explicit PrintError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The bill printing behind the print styles, on the data module's report
// object frxReport1 and its datasets frxDBDataset1 (the bill's header rows,
// CltPrint1) and frxDBDataset2 (its lines, CltPrint2). Every run clears the
// report and loads the style's template again. The template is loaded before
// the server is asked for anything, so a style without its file prints
// nothing and leaves the bill's print count alone. Server failures throw
// rpc::RpcError, an unreadable template report::ReportError.

// The style row; a RecID that no longer exists gives an empty style.
PrintConfig ReadPrintStyle(int recId);
// Loads the style's template into frxReport1; a style whose file is missing
// throws PrintError "报表文件不存在或丢失！".
void LoadStyleTemplate(const PrintConfig &style);
// PR_Print for the header rows into CltPrint1, then for the lines into
// CltPrint2, and hands both to the report datasets. saleId 0 fetches the
// columns without rows (the designer).
void OpenPrintDatasets(const PrintConfig &style, int saleId, const QString &where);
// The account set's or registered unit's name followed by the style's title.
QString StyleTitle(const PrintConfig &style);

// One bill through the style, prepared (title set; copies > 1 repeats every page).
report::PreparedReport PrepareBillReport(int saleId, const QString &where, int recId, int copies);
// Several bills through one style as one report, pages in the order given;
// afterEach runs for every bill once its pages are in.
report::PreparedReport PrepareBillsReport(const QVector<int>& saleIds, int recId,
                                          const std::function<void(int saleId)> &afterEach = {});
// The style's template with the print datasets' columns, ready for the
// designer; saving there writes the style's template file.
void PrepareStyleDesign(int recId);

// Sends a prepared report to the printer (or the installed print sink)
// without a dialog; false when nothing could be printed.
bool PrintPreparedReport(const report::PreparedReport &prepared);
