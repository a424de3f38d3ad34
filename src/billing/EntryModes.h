#pragma once

#include <QString>

namespace localdb {
class LocalDb;
}

// The two administrator switches of the fee rows bill entry shows, for every
// operator of the account set. Both return "" on success or "设置失败！".

// Only 水费1 and 自定义费用1 stay: the local rows of "单据录入打印明细" go
// back to their defaults, the other six fees are hidden, and the rows
// replace the server's.
QString SetSimpleEntryMode(localdb::LocalDb &config);
// No server rows for the grid name, the local rows at their defaults.
QString RestoreDefaultEntryMode(localdb::LocalDb &config);

inline const QString kSimpleModeQuestion =
    QStringLiteral("确定要设置为简易模式吗？\r\n表格收费项目仅包含“水费1”、“自定义费用1”");
inline const QString kDefaultModeQuestion = QStringLiteral("确定要恢复为默认模式吗？");
