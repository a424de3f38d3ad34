#pragma once

#include "platform/rpc/ClientDataSet.h"
#include "core/ui/SessionPrompts.h"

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
// write. Modal; settingsSaved() is true after a successful save, which the
// opener answers by reloading the account settings.
class SystemSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SystemSettingsDialog(QWidget *owner = nullptr);

    bool settingsSaved() const { return m_settingsSaved; }

    rpc::ClientDataSet m_settingsRows;
    rpc::ClientDataSet m_numberingRows;
    QTabWidget *m_pages = nullptr;
    QWidget *m_settingsPage = nullptr;
    QWidget *m_numberingPage = nullptr;
    DataSetGrid *m_settingsGrid = nullptr;
    DataSetGrid *m_numberingGrid = nullptr;
    QPushButton *m_saveButton = nullptr;  // 保存(&S)
    QPushButton *m_exitButton = nullptr;  // 退出(&C)

    // What the dialog asks outside itself, replaceable for scripted runs.
    // Unset: the folder dialog, the input box "输入值", ShowInfo, today.
    std::function<std::optional<QString>()> chooseFolder;
    std::function<std::optional<QString>()> askValue;
    SessionPrompts prompts;
    std::function<QDate()> today;

    void loadSettings();
    void saveSettings();
    void toggleSettingValue(const QModelIndex &index);
    void toggleNumberingCheck(const QModelIndex &index);
    void editSettingValue(const QModelIndex &index);

protected:

private:
    bool m_settingsSaved = false;
    QDate currentDay() const;
};
