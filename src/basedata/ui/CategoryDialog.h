#pragma once

#include "core/ui/SessionPrompts.h"

#include <QDialog>
#include <QMessageBox>
#include <functional>

class QLineEdit;
class QPushButton;

// 分类资料: adds a category beside or below the selected one, or modifies
// it. Every successful write sets m_saved, so that the opener reloads its tree.
class CategoryDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CategoryDialog(QWidget *parent = nullptr);

    // 新增同级, 新增下级 or 修改.
    enum class Mode { AddSibling, AddChild, Modify };

    Mode m_mode = Mode::AddSibling;
    int m_categoryId = 0;
    int m_parentId = -1;
    QString m_table;
    QString m_keyColumn;
    QString m_loadedName;
    QString m_loadedCode;
    bool m_saved = false;
    bool m_cancelled = false;

    QLineEdit *m_nameEdit = nullptr;          // 名称
    QLineEdit *m_codeEdit = nullptr;          // 编号
    QPushButton *m_saveNewButton = nullptr;   // 保存新增(&S)
    QPushButton *m_saveExitButton = nullptr;  // 保存退出(&A)
    QPushButton *m_cancelButton = nullptr;    // 取消退出(&C)

    // The boxes; tests replace them.
    SessionPrompts prompts;
    std::function<QMessageBox::StandardButton(const QString &)> askSave;

    bool saveCategory();
    bool askSaveChanges();
    // Esc and closing: only when the changes may go.
    void reject() override;
    void saveNew();
    void saveAndClose();
    void cancel();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
};
