#pragma once

#include "platform/rpc/ClientDataSet.h"

#include <QDate>
#include <QDialog>
#include <functional>
#include <optional>

class DataSetGrid;
class QPushButton;
class QTabWidget;
class QWidget;

// 系统设置: an administrator edits the account set's settings (功能设置, the
// xt_accountset rows of typeflag 0) and the bill numbering rules (编号配置,
// xt_billconfig) in two grids; 保存(&S) sends the changes of both in one
// write. Modal; SettingsSaved becomes 1 after a successful save, which the
// opener answers by reloading the account settings.
class SystemSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SystemSettingsDialog(QWidget *owner = nullptr);

    int SettingsSaved = 0;

    rpc::ClientDataSet ClientDataSet2;   // settings rows
    rpc::ClientDataSet ClientDataSet6;   // numbering rows
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;
    QWidget *TabSheet3 = nullptr;
    DataSetGrid *DBGridEh2 = nullptr;
    DataSetGrid *DBGridEh6 = nullptr;
    QPushButton *BitBtn4 = nullptr;      // 保存(&S)
    QPushButton *BitBtn1 = nullptr;      // 退出(&C)

    // What the dialog asks outside itself, replaceable for scripted runs.
    // Unset: the folder dialog, the input box "输入值", ShowInfo, today.
    std::function<std::optional<QString>()> chooseFolder;
    std::function<std::optional<QString>()> askValue;
    std::function<void(const QString &)> info;
    std::function<QDate()> today;

    void FormShow();
    void BitBtn4Click();
    void DBGridEh2DblClick(const QModelIndex &index);
    void DBGridEh6DblClick(const QModelIndex &index);
    void DBGridEh2EditButtonClick(const QModelIndex &index);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void tell(const QString &text);
    QDate currentDay() const;
    bool m_shown = false;
};
