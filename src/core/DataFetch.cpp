#include "DataFetch.h"

#include "SessionState.h"
#include "ServerProxy.h"

#include <QJsonArray>
#include <exception>
#include <stdexcept>

namespace {

QString g_lastFetchError;

QJsonArray dataSetRequest(int mode, const QString &from, const QString &fields, const QString &order, int page,
                          const QString &where)
{
    return QJsonArray{QString::number(mode), from, fields, order, QString::number(page), where};
}

QString failureText(const std::exception &e) { return QString::fromUtf8(e.what()); }

} // namespace

bool FetchDataSet(int mode, const QString &from, const QString &fields, const QString &order, int page,
                  const QString &where)
{
    SessionState &s = Session();
    bool ok = false;
    try {
        if (!s.Proxy)
            throw std::runtime_error("Connection cannot be nil.  Make sure the connection has been opened.");
        s.JsonRequest = dataSetRequest(mode, from, fields, order, page, where);
        rpc::DataSet rows = s.Proxy->AA_GetDataSet(s.JsonRequest);
        rows.first();
        s.LastDataSet = std::move(rows);
        g_lastFetchError.clear();
        ok = true;
    } catch (const std::exception &e) {
        g_lastFetchError = failureText(e);
        if (g_lastFetchError.isEmpty())
            g_lastFetchError = QStringLiteral("AA_GetDataSet failed.");
    } catch (...) {
        g_lastFetchError = QStringLiteral("AA_GetDataSet failed.");
    }
    ClearJsonScratch();
    return ok;
}

QString LastFetchError() { return g_lastFetchError; }

int FetchPageInfo(int mode, const QString &from, const QString &fields, const QString &order, int page,
                  const QString &where, const StatusPanelWriter &panels)
{
    SessionState &s = Session();
    int pages = 0;
    try {
        if (!s.Proxy)
            throw std::runtime_error("Connection cannot be nil.  Make sure the connection has been opened.");
        s.JsonRequest = dataSetRequest(mode, from, fields, order, page, where);
        const QJsonArray reply = s.Proxy->AA_GetRowsPages(s.JsonRequest);
        s.JsonResult = reply;
        const QString pageText = reply.at(0).toString();
        const QString recordText = reply.at(1).toString();
        pages = pageText.toInt();
        const int records = recordText.toInt();
        if (panels) {
            panels(0, QStringLiteral("总记录：") + recordText);
            panels(1, QStringLiteral("总页数：") + pageText);
            panels(2, QStringLiteral("当前页：") + (records != 0 && pages != 0 ? QString::number(page) : QStringLiteral("0")));
        }
    } catch (...) {
        if (panels) {
            panels(1, QStringLiteral("总页数：0"));
            panels(2, QStringLiteral("当前页：0"));
        }
    }
    ClearJsonScratch();
    return pages;
}

void ClearJsonScratch()
{
    SessionState &s = Session();
    s.InsertItems.clear();
    s.UpdateItems.clear();
    s.DeleteItems.clear();
    s.JsonRequest = QJsonArray();
    for (QJsonArray &a : s.JsonParams)
        a = QJsonArray();
    s.JsonElement = QJsonValue();
    s.JsonResult = QJsonValue();
}
