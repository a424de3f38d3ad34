#pragma once

#include <QJsonArray>
#include <QString>
#include <optional>
#include <vector>

namespace localdb {
class LocalDb;
}
namespace rpc {
class DataSet;
}

// The grid-column configuration: which columns a list shows (captions,
// widths, alignment, order) and which fields and fee rows bill entry offers
// under which names. Every machine has the delivered rows in config.db
// (g_config); an administrator may save a set for the account set on the
// server (xt_lvcfg). For a grid name the server's rows, when there are any,
// replace the local rows as a whole; rows are never merged.

// One column (or, in 单据录入打印明细, one named field or fee) of one grid name.
struct GridColumnRow {
    int id = 0;               // lvcfgid on the server, recid locally
    QString gridname;
    QString colname;          // the data field; lists never show "colno"
    QString colcaption;
    int colwidth = 0;         // lists show > 0; bill entry hides -1
    int alignment = 0;        // 0 left (sorts as text), else right (number)
    int colno = 0;
    QString defaultcaption;   // the row's identity within its grid name
    int defaultwidth = 0;
    int defaultcolno = 0;

    bool operator==(const GridColumnRow &) const = default;
};

// What a configured list keeps per shown column, in column order.
struct ListColumnInfo {
    QString colname;
    QString colcaption;
    int colwidth = 0;
    int alignment = 0;

    bool operator==(const ListColumnInfo &) const = default;
};

inline constexpr int kMaxListColumns = 150;

namespace gridname {
inline const QString BillQuery = QStringLiteral("单据查询主表");
inline const QString BillDetail = QStringLiteral("单据明细");
inline const QString CustomerList = QStringLiteral("客户目录查询主表");
inline const QString PaymentReminders = QStringLiteral("交费提醒查询主表");
inline const QString EntryColumns = QStringLiteral("单据录入明细");
inline const QString EntryFees = QStringLiteral("单据录入打印明细");
inline const QString ServiceEntry = QStringLiteral("服务录入明细");
// "单据汇总0" .. "单据汇总4", one per summary kind.
QString BillSummary(int reportKind);
} // namespace gridname

// The four readers differ in the fields, order and condition they ask for.
enum class GridReader {
    List,             // "*", colno asc, colwidth > 0
    CustomerEditor,   // colcaption, defaultcaption of 客户目录查询主表
    BillEntry,        // colwidth, colcaption, defaultcaption
    Dialog,           // defaultcaption, colcaption, colwidth, colno
};

// The server request of a reader: [mode "0", "xt_lvcfg", fields, order, "1", where].
struct GridServerQuery {
    QString fields;
    QString order;
    QString where;
};
GridServerQuery ServerQueryFor(GridReader reader, const QString &gridName);

// The rows of a grid name by the reading rule. The server's rows when the
// request succeeds with at least one row; the local rows of config when it
// succeeds with none; std::nullopt when the request fails or the local
// table cannot be read, and the caller keeps what it had. Only the
// reader's columns are filled; the others keep their defaults.
std::optional<std::vector<GridColumnRow>> ReadGridColumns(GridReader reader, const QString &gridName,
                                                         const localdb::LocalDb &config);

// The list columns of rows read for a list: rows whose colname is "colno"
// are left out, at most kMaxListColumns are taken.
std::vector<ListColumnInfo> ListColumnsFrom(const std::vector<GridColumnRow> &rows);

// ReadGridColumns for a list window and ListColumnsFrom in one.
std::optional<std::vector<ListColumnInfo>> ReadListColumns(const QString &gridName, const localdb::LocalDb &config);

// The rows of a server dataset or a local row set, columns by name.
std::vector<GridColumnRow> GridRowsFrom(const rpc::DataSet &rows);

// ---- the configuration dialog's rules ----

// One row of the dialog as typed.
struct GridConfigEdit {
    QString defaultcaption;
    QString colcaption;
    QString colwidth;
    QString colno;
};

struct GridValidationError {
    int row = 0;        // index into the edits
    int column = 0;     // 1 caption, 2 width, 3 order
    QString message;
};

// The checks of 保存 in their order, stopping at the first failure.
std::optional<GridValidationError> ValidateGridConfig(const QString &gridName, const std::vector<GridConfigEdit> &rows);

// ["xt_lvcfg", "gridname='<g>'"]
QJsonArray GridDeleteRequest(const QString &gridName);
// The column list of the upload.
QString GridInsertColumns();
// The values of one upload, texts quoted with SqlQuote, integers as decimals.
QString GridInsertValues(const GridColumnRow &row);
// ["xt_lvcfg", columns, values, "lvcfgid<0", "", "lvcfgid"]
QJsonArray GridInsertRequest(const GridColumnRow &row);

// All local rows of the grid name in table order.
std::vector<GridColumnRow> LocalGridRows(const localdb::LocalDb &config, const QString &gridName);

// 保存 after the validation passed: removes the server rows of the grid
// name, writes the edits into the local rows with the same defaultcaption
// and uploads every local row of the grid name. Returns "" on success or
// "保存失败！". When an upload fails after the removal, the rows uploaded so
// far are removed again, so that no client reads a partial set: every
// client then falls back to its own local rows until the next save.
QString SaveGridConfig(const QString &gridName, const std::vector<GridConfigEdit> &rows, localdb::LocalDb &config);

// 恢复默认: removes the server rows and resets the local rows to their
// defaults. Returns "" on success, the server's text when it refused the
// removal, "恢复失败！" when the call failed.
QString RestoreGridDefaults(const QString &gridName, localdb::LocalDb &config);
