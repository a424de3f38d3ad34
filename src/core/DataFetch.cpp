/*
 * Reads list rows and page counts through the session's proxy. Both functions build their request
 * with dataSetRequest, so equal arguments describe the same list to both server calls.
 */
#include "DataFetch.h"

#include "SessionState.h"
#include "ServerProxy.h"

#include <QJsonArray>

namespace {

QJsonArray dataSetRequest(int mode, const QString &from, const QString &fields, const QString &order, int page,
                          const QString &where)
{
    // The server call takes these by place, with mode and page as decimal text; keep the order.
    return QJsonArray{QString::number(mode), from, fields, order, QString::number(page), where};
}

} // namespace

rpc::Result<rpc::DataSet> FetchDataSet(int mode, const QString &from, const QString &fields, const QString &order,
                                       int page, const QString &where)
{
    rpc::Result<rpc::DataSet> rows = Server().AA_GetDataSet(dataSetRequest(mode, from, fields, order, page, where));
    if (!rows) {
        // Keeps the error's kind and only fills in the missing text.
        if (rows.message().isEmpty())
            return rpc::RpcError(rows.error().kind(), QStringLiteral("AA_GetDataSet failed."));
        return rows;
    }
    rows->first();
    return rows;
}

int FetchPageInfo(int mode, const QString &from, const QString &fields, const QString &order, int page,
                  const QString &where, const StatusPanelWriter &panels)
{
    const rpc::Result<QJsonArray> reply = Server().AA_GetRowsPages(dataSetRequest(mode, from, fields, order, page, where));
    if (!reply) {
        // The list's own read reports the failure; the panels only say there is nothing.
        if (panels) {
            // Panel 0 is not written on failure and keeps its earlier text.
            panels(1, QStringLiteral("总页数：0"));
            panels(2, QStringLiteral("当前页：0"));
        }
        return 0;
    }
    // A missing element reads as "" and so counts as 0. The panels show the server's own text; the
    // numbers serve the test below and the return value.
    const QString pageText = reply->at(0).toString();
    const QString recordText = reply->at(1).toString();
    const int pages = pageText.toInt();
    const int records = recordText.toInt();
    if (panels) {
        panels(0, QStringLiteral("总记录：") + recordText);
        panels(1, QStringLiteral("总页数：") + pageText);
        // An empty list shows page 0, even though page 1 was asked for.
        panels(2, QStringLiteral("当前页：") + (records != 0 && pages != 0 ? QString::number(page) : QStringLiteral("0")));
    }
    return pages;
}
