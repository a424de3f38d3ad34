/*
 * Reads, checks and saves the column configuration kept per grid name. A read asks the server
 * first and turns to the local g_config table only when the server answers with no rows. Both
 * kinds of row set pass through one by-name mapper, so a column the query left out keeps its
 * default. A save expects edits that ValidateGridConfig has accepted: it clears the server rows,
 * commits the edits locally, then uploads the local rows. Clearing comes first because server
 * rows, while present, take precedence over the local ones.
 */
#include "GridColumns.h"

#include "DataFetch.h"
#include "SessionState.h"
#include "SqlQuote.h"
#include "ServerProxy.h"
#include "WholeNumber.h"
#include "platform/localdb/LocalDb.h"
#include "platform/rpc/DataSet.h"

#include <QVariant>
#include <exception>

namespace {

// The read, delete and insert requests all name this table, so they must keep agreeing on it.
const QString kServerTable = QStringLiteral("xt_lvcfg");

// The local statement of each reader, the grid name bound as its one value.
QString localStatement(GridReader reader)
{
    // Rows with equal colno fall back to recid, which keeps their order the same from read to
    // read. Only the list reader drops widths of 0 or less; the others return hidden rows too.
    switch (reader) {
    case GridReader::List:
        return QStringLiteral("select * from g_config where gridname=? and colwidth>0 order by colno asc,recid asc");
    case GridReader::CustomerEditor:
        return QStringLiteral("select colcaption,defaultcaption from g_config where gridname=? "
                              "order by colno asc,recid asc");
    case GridReader::BillEntry:
        return QStringLiteral("select colwidth,colcaption,defaultcaption from g_config where gridname=? "
                              "order by colno asc,recid asc");
    case GridReader::Dialog:
        return QStringLiteral("select defaultcaption,colcaption,colwidth,colno from g_config where gridname=? "
                              "order by colno asc,recid asc");
    }
    // Reached only with a value outside the enumerators.
    return {};
}

// Reads the named columns that a row set has, by a getter over names.
template <typename Get>
GridColumnRow rowFrom(const Get &get)
{
    // The getter answers std::nullopt for a column the row set lacks, and the field then keeps its
    // default. A column that is present but null converts to an empty text or 0.
    GridColumnRow r;
    auto text = [&](const char *name, QString &out) {
        if (const auto v = get(QLatin1String(name)))
            out = v->toString();
    };
    auto integer = [&](const char *name, int &out) {
        if (const auto v = get(QLatin1String(name)))
            out = v->toInt();
    };
    // Server rows carry lvcfgid and local rows recid; with neither column the id stays 0.
    if (const auto v = get(QLatin1String("lvcfgid")))
        r.id = v->toInt();
    else if (const auto w = get(QLatin1String("recid")))
        r.id = w->toInt();
    text("gridname", r.gridname);
    text("colname", r.colname);
    text("colcaption", r.colcaption);
    integer("colwidth", r.colwidth);
    integer("alignment", r.alignment);
    integer("colno", r.colno);
    text("defaultcaption", r.defaultcaption);
    integer("defaultwidth", r.defaultwidth);
    integer("defaultcolno", r.defaultcolno);
    return r;
}

std::vector<GridColumnRow> rowsFrom(const localdb::LocalRows &rows)
{
    std::vector<GridColumnRow> out;
    out.reserve(rows.size());
    for (const localdb::LocalRow &row : rows) {
        // The lambda borrows row and is used only inside this rowFrom call, so the reference does
        // not outlive the loop step. Names match without regard to case.
        out.push_back(rowFrom([&row](QLatin1String name) -> std::optional<QVariant> {
            for (int i = 0; i < row.columnCount(); ++i)
                if (row.columns().at(i).compare(name, Qt::CaseInsensitive) == 0)
                    return row.value(i);
            return std::nullopt;
        }));
    }
    return out;
}

// Element 0 of a reply holds the refusal text; empty means accepted. QJsonArray::at() yields an
// undefined value for an empty array, which also reads as an empty text.
QString replyError(const QJsonArray &reply) { return reply.at(0).toString(); }

// The server's refusal, or the failed call's text.
QString deleteServerRows(const QString &gridName)
{
    const rpc::Result<QJsonArray> reply = Server().AA_Delete1(GridDeleteRequest(gridName));
    // Callers take an empty result as success, so a failed call without a message must still be
    // given some text.
    if (!reply)
        return reply.message().isEmpty() ? QStringLiteral("AA_Delete1 failed.") : reply.message();
    return replyError(*reply);
}

} // namespace

QString gridname::BillSummary(int reportKind) { return QStringLiteral("单据汇总") + QString::number(reportKind); }

GridServerQuery ServerQueryFor(GridReader reader, const QString &gridName)
{
    // The name goes into the condition as text, unlike the bound value of the local statements, so
    // it has to pass through SqlQuote.
    const QString byName = QStringLiteral("gridname='") + SqlQuote(gridName) + QLatin1Char('\'');
    switch (reader) {
    case GridReader::List:
        return {QStringLiteral("*"), QStringLiteral("colno asc"), byName + QStringLiteral(" and colwidth>0")};
    case GridReader::CustomerEditor:
        return {QStringLiteral("colcaption,defaultcaption"), QStringLiteral("colno asc,lvcfgid asc"), byName};
    case GridReader::BillEntry:
        return {QStringLiteral("colwidth,colcaption,defaultcaption"), QStringLiteral("colno asc"), byName};
    case GridReader::Dialog:
        return {QStringLiteral("defaultcaption,colcaption,colwidth,colno"), QStringLiteral("colno asc,lvcfgid asc"),
                byName};
    }
    return {};
}

std::vector<GridColumnRow> GridRowsFrom(const rpc::DataSet &rows)
{
    std::vector<GridColumnRow> out;
    out.reserve(size_t(rows.recordCount()));
    for (int i = 0; i < rows.recordCount(); ++i) {
        out.push_back(rowFrom([&rows, i](QLatin1String name) -> std::optional<QVariant> {
            const int column = rows.indexOf(name);
            if (column < 0)
                return std::nullopt;
            return rows.value(i, column);
        }));
    }
    return out;
}

std::optional<std::vector<GridColumnRow>> ReadGridColumns(GridReader reader, const QString &gridName,
                                                         const localdb::LocalDb &config)
{
    const GridServerQuery q = ServerQueryFor(reader, gridName);
    const auto fetched = FetchDataSet(0, kServerTable, q.fields, q.order, 1, q.where);
    // A failed request does not fall back to the local rows, since the server may hold a set that
    // replaces them.
    if (!fetched)
        return std::nullopt;
    std::vector<GridColumnRow> rows = GridRowsFrom(*fetched);
    if (!rows.empty())
        return rows;
    try {
        return rowsFrom(config.query(localStatement(reader), {gridName}));
    } catch (const localdb::LocalDbError &) {
        return std::nullopt;
    }
}

std::vector<ListColumnInfo> ListColumnsFrom(const std::vector<GridColumnRow> &rows)
{
    std::vector<ListColumnInfo> out;
    for (const GridColumnRow &r : rows) {
        // Tested before the limit, so a skipped row takes none of the kMaxListColumns places.
        if (r.colname == QLatin1String("colno"))
            continue;
        if (int(out.size()) >= kMaxListColumns)
            break;
        out.push_back({r.colname, r.colcaption, r.colwidth, r.alignment});
    }
    return out;
}

std::optional<std::vector<ListColumnInfo>> ReadListColumns(const QString &gridName, const localdb::LocalDb &config)
{
    const auto rows = ReadGridColumns(GridReader::List, gridName, config);
    if (!rows)
        return std::nullopt;
    return ListColumnsFrom(*rows);
}

std::optional<GridValidationError> ValidateGridConfig(const QString &gridName, const std::vector<GridConfigEdit> &rows)
{
    for (int i = 0; i < int(rows.size()); ++i) {
        const GridConfigEdit &r = rows[size_t(i)];
        // The first column of bill entry and of service entry is pinned: it
        // must stay visible and first.
        const bool pinned = (gridName == gridname::EntryColumns && r.defaultcaption == QStringLiteral("项目")) ||
                            (gridName == gridname::ServiceEntry && r.defaultcaption == QStringLiteral("序"));
        // Each ending starts with the closing bracket of the column name: a 序 row without a
        // caption gives 保存失败！列名(序)不能为空！
        auto fail = [&](int column, const char *ending) {
            return GridValidationError{i, column,
                                       QStringLiteral("保存失败！列名(") + r.defaultcaption + QString::fromUtf8(ending)};
        };
        if (r.colcaption.isEmpty())
            return fail(1, ")不能为空！");
        int width = 0;
        if (!ParseWholeNumber(r.colwidth, &width))
            return fail(2, ")的列宽必须为整数！");
        // A pinned column needs a width of 1 or more, so both 0 and -1 fail here. Other columns
        // may have either, and -2 is the first value the next check turns down.
        if (pinned && width < 1)
            return fail(2, ")的列宽必须大于“0”！");
        if (width < -1)
            return fail(2, ")若不显示其列宽必须等于”-1“！");
        int order = 0;
        if (!ParseWholeNumber(r.colno, &order))
            return fail(3, ")的顺序必须为整数！");
        if (pinned && order != 0)
            return fail(3, ")的顺序必须为“0”！");
    }
    return std::nullopt;
}

QJsonArray GridDeleteRequest(const QString &gridName)
{
    return QJsonArray{kServerTable, QStringLiteral("gridname='") + SqlQuote(gridName) + QLatin1Char('\'')};
}

QString GridInsertColumns()
{
    // These nine names stand in the order in which GridInsertValues lists its values; the two must
    // change together. The row's id is not sent.
    return QStringLiteral("gridname,colname,colcaption,colwidth,alignment,colno,defaultcaption,defaultwidth,defaultcolno");
}

QString GridInsertValues(const GridColumnRow &r)
{
    auto quoted = [](const QString &t) { return QLatin1Char('\'') + SqlQuote(t) + QLatin1Char('\''); };
    return QStringList{quoted(r.gridname),          quoted(r.colname),
                       quoted(r.colcaption),        QString::number(r.colwidth),
                       QString::number(r.alignment), QString::number(r.colno),
                       quoted(r.defaultcaption),    QString::number(r.defaultwidth),
                       QString::number(r.defaultcolno)}
        .join(QLatin1Char(','));
}

QJsonArray GridInsertRequest(const GridColumnRow &row)
{
    return QJsonArray{kServerTable,          GridInsertColumns(), GridInsertValues(row),
                      QStringLiteral("lvcfgid<0"), QString(),           QStringLiteral("lvcfgid")};
}

std::vector<GridColumnRow> LocalGridRows(const localdb::LocalDb &config, const QString &gridName)
{
    // There is no width filter here, unlike in the list reader: hidden rows must be uploaded too,
    // or they would be missing from the server set that replaces the local one.
    return rowsFrom(config.query(QStringLiteral("select * from g_config where gridname=? order by recid asc"), {gridName}));
}

QString SaveGridConfig(const QString &gridName, const std::vector<GridConfigEdit> &rows, localdb::LocalDb &config)
{
    const QString failed = QStringLiteral("保存失败！");
    // Nothing local has changed yet, so stopping here leaves the local configuration as it was.
    if (!deleteServerRows(gridName).isEmpty())
        return failed;

    // From here on the server holds no row of the grid name, so every
    // client reads its own local rows: a failure below must leave it so.
    bool uploadedAny = false;
    try {
        {
            // The inner block ends the transaction before the uploads begin, so the rows read back
            // below are the committed ones and no server call runs inside it. commit() is reached
            // only when every edit was executed.
            localdb::LocalDb::Transaction tx(config);
            for (const GridConfigEdit &r : rows) {
                // An edit finds its row by defaultcaption. toInt() gives 0 for text that is no
                // integer, so the caller must have run ValidateGridConfig first.
                config.exec(QStringLiteral("update g_config set colcaption=?, colwidth=?, colno=? "
                                           "where gridname=? and defaultcaption=?"),
                            {r.colcaption, r.colwidth.toInt(), r.colno.toInt(), gridName, r.defaultcaption});
            }
            tx.commit();
        }
        // The upload takes its rows from the table, not from the edits, because an edit lacks
        // colname, alignment and the default width and order. Local rows without an edit go up
        // too.
        for (const GridColumnRow &row : LocalGridRows(config, gridName)) {
            const rpc::Result<QJsonArray> reply = Server().AA_Insert1(GridInsertRequest(row));
            // A failed call and a refusal in the reply end the same way: the exception leads both
            // to the clean-up below.
            if (!reply || !replyError(*reply).isEmpty())
                throw std::runtime_error("upload refused");
            uploadedAny = true;
        }
    } catch (const std::exception &) {
        // A failed clean-up is repaired by the next save or restore.
        if (uploadedAny)
            (void)deleteServerRows(gridName);
        // The local edits stay in place when only an upload failed, as their transaction was
        // already committed.
        return failed;
    }
    return QString();
}

QString RestoreGridDefaults(const QString &gridName, localdb::LocalDb &config)
{
    // Calls the server directly rather than through deleteServerRows, because a failed call gets
    // the fixed text while a refusal is handed on in the server's own words.
    const rpc::Result<QJsonArray> reply = Server().AA_Delete1(GridDeleteRequest(gridName));
    if (!reply)
        return QStringLiteral("恢复失败！");
    if (const QString refused = replyError(*reply); !refused.isEmpty())
        return refused;
    // Runs only once the server rows are gone; otherwise they would go on overriding the restored
    // local values.
    try {
        config.exec(QStringLiteral("update g_config set colwidth=defaultwidth,colcaption=defaultcaption,"
                                   "colno=defaultcolno where gridname=?"),
                    {gridName});
    } catch (const localdb::LocalDbError &) {
        return QStringLiteral("恢复失败！");
    }
    return QString();
}
