#pragma once

#include "billing/PrintStyles.h"
#include "core/ui/SessionPrompts.h"

#include <QDialog>
#include <functional>
#include <vector>

class QPushButton;
class QTableWidget;
class PrintStyleDialog;

// 打印配置 (administrators): the print styles of this machine with the
// commands to design a template, add, rename, import, export, restore and
// delete styles. Every command but 新增样式 and 导入收据 works on the
// current row and does nothing when the list is empty.
class PrintStylesDialog : public QDialog
{
    Q_OBJECT
public:
    PrintStylesDialog(localdb::LocalDb &printDb, const QString &appDir, QWidget *parent = nullptr);

    // The boxes, dialogs and the designer; tests replace them.
    SessionPrompts prompts;
    std::function<QString()> openFile;                         // the .fr3 to import, "" when cancelled
    std::function<QString(const QString &suggested)> saveFile; // export target, "" when cancelled
    std::function<void(PrintStyleDialog &)> runEditor;   // the modal run of the editor
    std::function<void(int recId)> designStyle;                // the designer on the style's template

    void reload();
    int currentRecId() const;
    const std::vector<PrintConfig> &styles() const { return m_rows; }
    void selectRecId(int recId);

    void designTemplate();        // 修改样式
    void addStyle();              // 新增样式
    void changeTitle();           // 修改抬头
    void importReceipt();         // 导入收据
    void exportStyle();           // 导出样式
    void restoreDefaultStyle();   // 恢复默认样式
    void deleteStyle();           // 删除样式

private:
    const PrintConfig *current() const;
    // The editor for a new style (imported: from that template, its name
    // proposed) or for the current style's title.
    void openEditor(bool titleOnly, const QString &imported = QString());

    QTableWidget *m_styleGrid = nullptr;
    PrintStyles m_styles;
    std::vector<PrintConfig> m_rows;
};
