/*
 * Turns a bill and a print style into a prepared report. The template, the fetched rows and the
 * title are placed in shared objects that the engine then reads, so the steps must keep their
 * order: load the template, open the datasets, set the title, prepare. Failures on the way are
 * thrown, so a caller gets either a prepared report or an exception.
 */
#include "StylePrint.h"

#include "core/SessionState.h"
#include "core/ServerProxy.h"
#include "core/SharedResources.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportPrinter.h"

#include <QFileInfo>
#include <QJsonArray>

namespace {

const QString kTemplateMissing = QStringLiteral("报表文件不存在或丢失！");

// The server reads the array by position: both style flags, the part ("0" header rows, "1" lines),
// bill, filter and operator, each as a string.
void FetchPart(const PrintConfig &style, const QString &part, int saleId, const QString &where, rpc::ClientDataSet &target)
{
    const rpc::Result<void> fetched =
        Server().openPrintData(QJsonArray{QString::number(style.flag1), QString::number(style.flag2), part,
                                          QString::number(saleId), where, QString::number(Session().OperatorId)},
                               target);
    if (fetched)
        return;
    // The print's own words for a session without a connection.
    if (fetched.error().kind() == rpc::RpcError::Kind::NotConnected)
        throw PrintError(QStringLiteral("未连接服务器！"));
    throw fetched.error();
}

void ApplyTitle(const PrintConfig &style)
{
    report::Report &r = sharedResources().frxReport1;
    // When the text can't be set, the object's visibility stays as the template has it.
    if (r.setObjectText(QStringLiteral("Title"), StyleTitle(style)))
        r.setObjectVisible(QStringLiteral("Title"), true);
}

// Each run gets a new engine, which must know the data sources before prepare. append adds the
// pages to those already in target.
void PrepareInto(report::PreparedReport &target, bool append)
{
    SharedResources &dm = sharedResources();
    report::ReportEngine engine(dm.frxReport1);
    const auto sources = dm.frxDataSources();
    for (auto it = sources.begin(); it != sources.end(); ++it)
        engine.setDataSource(it.key(), it.value());
    engine.prepare(target, append);
}

} // namespace

PrintConfig ReadPrintStyle(int recId)
{
    // The empty style has no PrintFile and so no template path, which makes LoadStyleTemplate
    // throw for a deleted style.
    return PrintStyles(sharedResources().ConfigQuery3, Session().AppDir).find(recId).value_or(PrintConfig{});
}

void LoadStyleTemplate(const PrintConfig &style)
{
    report::Report &r = sharedResources().frxReport1;
    // Cleared before the checks, so after a failure the report doesn't still hold the previous
    // style.
    r.clear();
    const QString path = StyleTemplatePath(Session().AppDir, style.PrintFile);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !r.loadFile(path))
        throw PrintError(kTemplateMissing);
}

void OpenPrintDatasets(const PrintConfig &style, int saleId, const QString &where)
{
    SharedResources &dm = sharedResources();
    // Both datasets are emptied first, so a failed fetch can't leave rows of the previous bill
    // beside new ones.
    for (rpc::DataSet &rows : dm.frxDBDatasetRows)
        rows = rpc::DataSet();
    FetchPart(style, QStringLiteral("0"), saleId, where, dm.CltPrint1);
    dm.frxDBDatasetRows[0] = dm.CltPrint1.toDataSet();
    FetchPart(style, QStringLiteral("1"), saleId, where, dm.CltPrint2);
    dm.frxDBDatasetRows[1] = dm.CltPrint2.toDataSet();
}

QString StyleTitle(const PrintConfig &style)
{
    const SessionState &s = Session();
    return (s.UseAccountName ? s.AccountSetName : s.RegisteredUnitName) + style.MydefineName;
}

report::PreparedReport PrepareBillReport(int saleId, const QString &where, int recId, int copies)
{
    const PrintConfig style = ReadPrintStyle(recId);
    LoadStyleTemplate(style);
    OpenPrintDatasets(style, saleId, where);
    // Set after loading, since loading clears the report. With 0 or 1 the template's own setting
    // stands.
    if (copies > 1)
        sharedResources().frxReport1.setPageCopies(copies);
    ApplyTitle(style);
    report::PreparedReport prepared;
    PrepareInto(prepared, false);
    return prepared;
}

report::PreparedReport PrepareBillsReport(const QVector<int> &saleIds, int recId,
                                          const std::function<void(int saleId)> &afterEach)
{
    const PrintConfig style = ReadPrintStyle(recId);
    LoadStyleTemplate(style);
    report::PreparedReport prepared;
    bool first = true;
    for (const int saleId : saleIds) {
        OpenPrintDatasets(style, saleId, QString());
        ApplyTitle(style);
        // For bills 7 and 9, the first run starts the report with append false and the second adds
        // its pages with append true. An empty list gives an empty report.
        PrepareInto(prepared, !first);
        first = false;
        if (afterEach)
            afterEach(saleId);
    }
    return prepared;
}

void PrepareStyleDesign(int recId)
{
    const PrintConfig style = ReadPrintStyle(recId);
    // Checked before loading, so a style without a file name, or one no longer in the table, gets
    // this message and not the one for a missing file.
    if (style.PrintFile.isEmpty())
        throw PrintError(QStringLiteral("请选择您要编辑的报表！"));
    LoadStyleTemplate(style);
    OpenPrintDatasets(style, 0, QString());
}

bool PrintPreparedReport(const report::PreparedReport &prepared)
{
    if (prepared.isEmpty())
        return false;
    return report::ReportPrinter::print(prepared);
}
