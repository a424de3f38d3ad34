#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// The fixed key lists the import wizards map to sheet columns. ImportKind
// numbers them: 0 the bills of 导入收据, 1 the customers of 数据导入.
namespace ImportKind {
constexpr int Bills = 0;
constexpr int Customers = 1;
} // namespace ImportKind

// The keys a bill row can feed. The bill import reads the first two by
// their place, so they stay first.
const QStringList &BillImportKeys();
const QStringList &CustomerImportKeys();

// The keys of a layout number; empty for a number without a layout.
QStringList LayoutKeys(int importKind);

// The layout's entry in the wizard's 导入类别 list: "水费收据资料1", "客户资料";
// "" for a number without a layout.
QString LayoutEntry(int importKind);

// The sample workbooks of a layout, file names in the folder Template.
QStringList LayoutSamples(int importKind);

// A key with "*" in it must have a column before an import may start.
bool IsRequiredKey(const QString &key);

// The column a key is mapped to on its own: the first whose display name is
// the key, or the key without its leading "*". Exact comparison; "" when no
// column fits.
QString AutoMappedColumn(const QString &key, const QStringList &columns);

// Key and mapped column ("" unmapped), in grid order.
using ImportMapping = std::vector<std::pair<QString, QString>>;

// The layout's keys, each mapped automatically to the columns.
ImportMapping AutoMapping(int importKind, const QStringList &columns);

// The first required key without a column; "" when every one has one.
QString FirstUnmappedRequiredKey(const ImportMapping &mapping);
