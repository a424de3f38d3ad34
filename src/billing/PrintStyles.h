#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace localdb {
class LocalDb;
}

// One print style: a row of print.db's PrintConfig.
struct PrintConfig {
    int RecID = 0;
    QString stylename;
    int type = 0;                 // 0 收据, 1 服务收费单
    bool defaultstyle = false;    // stored -1 / 0
    QString DefaultName;
    QString MydefineName;         // custom title appended to the report title
    QString PrintFile;            // under AppDir/Print
    int curno = 0;                // n of ss_sale<n>.fr3
    int flag1 = 0, flag2 = 0;     // the first two elements of every PR_Print of the style
    int qty = 0;
};

inline constexpr int kReceiptStyle = 0;
inline constexpr int kServiceChargeStyle = 1;

// What a style command reports to the operator: the text to show (may be
// empty) and whether the command did its work.
struct StyleOutcome {
    bool ok = false;
    QString message;
    bool focusName = false;       // the style name needs changing
    int recId = 0;                // the row added or changed
};

// The template of a print file: AppDir/Print/<printFile>. A name that is
// empty or could leave the Print folder (separators, "..") has no template
// and answers "".
QString StyleTemplatePath(const QString &appDir, const QString &printFile);
// The delivered sample receipt: AppDir/Print_bak/Sample_sale.fr3.
QString SampleTemplatePath(const QString &appDir);

// The print-style table and the template files beside it. Every statement
// takes its values as bound parameters. Database failures throw
// localdb::LocalDbError; everything the operator is told comes back as a
// StyleOutcome.
class PrintStyles
{
public:
    PrintStyles(localdb::LocalDb &db, QString appDir) : m_db(db), m_appDir(std::move(appDir)) {}

    // Default styles first, each group in RecID order.
    std::vector<PrintConfig> list() const;
    std::optional<PrintConfig> find(int recId) const;
    QString templatePath(const PrintConfig &style) const { return StyleTemplatePath(m_appDir, style.PrintFile); }

    // A new style (新增样式, 导入收据): a receipt gets ss_sale<n>.fr3, n one
    // above the highest receipt number, copied from importedTemplate or, when
    // that is "", from the sample. A service charge bill stores nothing.
    StyleOutcome add(int type, const QString &name, const QString &title, bool defaultStyle,
                     const QString &importedTemplate = QString());
    // 修改抬头: name, title and the default flag of a style.
    StyleOutcome change(int recId, const QString &name, const QString &title, bool defaultStyle);
    StyleOutcome setDefault(int recId, bool defaultStyle);
    // 导出样式: a copy of the style's template at target, replacing a file there.
    StyleOutcome exportTo(int recId, const QString &target) const;
    // 恢复默认样式: the sample replaces a receipt style's template; the old
    // template stays until the sample has been copied beside it.
    StyleOutcome restoreDefault(int recId);
    // 删除样式: the row, then its template file.
    StyleOutcome remove(int recId);

private:
    bool nameTaken(const QString &name, bool receiptsOnly) const;

    localdb::LocalDb &m_db;
    QString m_appDir;
};
