#pragma once

#include <QString>
#include <functional>

// The generic reads every list window uses, over the proxy in Session().

// Sends the DataSetRequest [mode, from, fields, order, page, where] to
// AA_GetDataSet; on success the rows are left in Session().LastDataSet,
// positioned on the first row, and the result is true. Any failure returns
// false and leaves LastDataSet as it was; the failure text is kept for the
// caller in LastFetchError(). Clears the JSON scratch in both cases.
bool FetchDataSet(int mode, const QString &from, const QString &fields, const QString &order, int page,
                  const QString &where);

// The text of the last failed FetchDataSet, "" after a success.
QString LastFetchError();

// Writes one status-bar panel (0 records, 1 pages, 2 current page).
using StatusPanelWriter = std::function<void(int panel, const QString &text)>;

// Asks AA_GetRowsPages for the page and record counts, writes the panels
// "总记录：", "总页数：", "当前页：" and returns the page count.
int FetchPageInfo(int mode, const QString &from, const QString &fields, const QString &order, int page,
                  const QString &where, const StatusPanelWriter &panels);

// Forgets the request and reply of the last server call and empties the
// three change lists; the counts, LastDataSet and the proxy stay.
void ClearJsonScratch();
