#pragma once

#include "core/ui/SessionPrompts.h"

#include <QDialog>
#include <array>
#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// 短信参数设置: an administrator edits the account set's SMS settings: the
// automatic send mode, the default bill template, the gateway account, the
// six templates, the company short name and the signature. Modal;
// settingsSaved() is true after a successful save, when the session's copy
// of the settings already holds the values written.
class SmsSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SmsSettingsDialog(QWidget *owner = nullptr);

    bool settingsSaved() const { return m_settingsSaved; }
    // The key of the loaded row, 0 until one is loaded.
    int m_loadedId = 0;

    QTabWidget *m_pages = nullptr;
    QComboBox *m_sendModeBox = nullptr;
    QComboBox *m_defaultTemplateBox = nullptr;
    QLineEdit *m_accountEdit = nullptr;   // 账号
    QLineEdit *m_passwordEdit = nullptr;  // 密码
    QTabWidget *m_templatePages = nullptr;
    std::array<QPlainTextEdit *, 6> m_templateEdits{};
    QLineEdit *m_companyNameEdit = nullptr;  // 公司简称
    QLineEdit *m_signatureEdit = nullptr;    // 短信签名
    QPushButton *m_saveButton = nullptr;     // 保存(&S)
    QPushButton *m_exitButton = nullptr;     // 退出(&C)

    // Where messages go; unset, ShowInfo.
    SessionPrompts prompts;

    void loadSettings();
    void saveSettings();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_settingsSaved = false;
};
