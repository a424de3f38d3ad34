#pragma once

#include "platform/rpc/DataSet.h"
#include "platform/rpc/Result.h"

#include <QString>
#include <functional>

// The generic reads every list window uses, over the proxy in Session().

// Sends the DataSetRequest [mode, from, fields, order, page, where] to
// AA_GetDataSet and hands back the rows, positioned on the first row, or the
// failure (a failure without a text reads "AA_GetDataSet failed.").
rpc::Result<rpc::DataSet> FetchDataSet(int mode, const QString &from, const QString &fields, const QString &order,
                                       int page, const QString &where);

// Writes one status-bar panel (0 records, 1 pages, 2 current page).
using StatusPanelWriter = std::function<void(int panel, const QString &text)>;

// Asks AA_GetRowsPages for the page and record counts, writes the panels
// "总记录：", "总页数：", "当前页：" and returns the page count.
int FetchPageInfo(int mode, const QString &from, const QString &fields, const QString &order, int page,
                  const QString &where, const StatusPanelWriter &panels);

