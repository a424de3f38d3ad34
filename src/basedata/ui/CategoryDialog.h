#pragma once

#include <QDialog>
#include <QMessageBox>
#include <functional>

class QLineEdit;
class QPushButton;

// 分类资料: adds a category beside or below the selected one, or modifies
// it. Every successful write sets Saved, so that the opener reloads its tree.
class CategoryDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CategoryDialog(QWidget *parent = nullptr);

    int EditMode = 0;   // 0 新增同级, 1 新增下级, 2 修改
    int NodeId = 0;
    int ParentId = -1;
    QString TreeTable;
    QString TreeKey;
    QString OriginalName;
    QString OriginalCode;
    bool Saved = false;
    bool Cancelled = false;

    QLineEdit *Edit1 = nullptr;   // 名称
    QLineEdit *Edit2 = nullptr;   // 编号
    QPushButton *BitBtn1 = nullptr;   // 保存新增(&S)
    QPushButton *BitBtn2 = nullptr;   // 保存退出(&A)
    QPushButton *BitBtn3 = nullptr;   // 取消退出(&C)

    // The boxes; tests replace them.
    std::function<void(const QString &)> info;
    std::function<QMessageBox::StandardButton(const QString &)> askSave;

    bool SaveCompanyType();
    bool ConfirmSaveCompanyType();
    // Esc and closing: only when the changes may go.
    void reject() override;
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tell(const QString &text);
};
