#pragma once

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
// SettingsSaved becomes 1 after a successful save, when the session's copy
// of the settings already holds the values written.
class SmsSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SmsSettingsDialog(QWidget *owner = nullptr);

    int SettingsSaved = 0;
    // The key of the loaded row, 0 until one is loaded.
    int LoadedId = 0;

    QTabWidget *PageControl1 = nullptr;
    QComboBox *BoxSendType = nullptr;
    QComboBox *BoxDefaulttemplet = nullptr;
    QLineEdit *Edit3 = nullptr;       // 账号
    QLineEdit *MaskEdit2 = nullptr;   // 密码
    QTabWidget *PageControl2 = nullptr;
    std::array<QPlainTextEdit *, 6> Memos{};
    QLineEdit *Edit1 = nullptr;       // 公司简称
    QLineEdit *Edit2 = nullptr;       // 短信签名
    QPushButton *BitBtn4 = nullptr;   // 保存(&S)
    QPushButton *BitBtn1 = nullptr;   // 退出(&C)

    // Where messages go; unset, ShowInfo.
    std::function<void(const QString &)> info;

    void FormShow();
    void BitBtn4Click();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tell(const QString &text);
    bool m_shown = false;
};
