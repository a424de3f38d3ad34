#pragma once

#include "billing/PrintStyles.h"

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
    std::function<void(const QString &)> info;                 // ShowInfo
    std::function<bool(const QString &)> confirm;              // ConfirmBox
    std::function<QString()> openFile;                         // the .fr3 to import, "" when cancelled
    std::function<QString(const QString &suggested)> saveFile; // export target, "" when cancelled
    std::function<void(PrintStyleDialog &)> runEditor;   // the modal run of the editor
    std::function<void(int recId)> designStyle;                // the designer on the style's template

    void Reload();
    int currentRecId() const;
    const std::vector<PrintConfig> &styles() const { return m_rows; }
    void selectRecId(int recId);

    void BitBtn1Click();    // 修改样式
    void BitBtn2Click();    // 新增样式
    void BitBtn8Click();    // 修改抬头
    void BitBtn10Click();   // 导入收据
    void BitBtn4Click();    // 导出样式
    void BitBtn9Click();    // 恢复默认样式
    void BitBtn7Click();    // 删除样式

    QTableWidget *DBGridEh6 = nullptr;

private:
    const PrintConfig *current() const;
    void openEditor(int mode, int importKind, const QString &imported, const QString &name);

    PrintStyles m_styles;
    std::vector<PrintConfig> m_rows;
};
