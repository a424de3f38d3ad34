#pragma once

#include "SessionPrompts.h"
#include "core/LoginRules.h"

#include "platform/rpc/Result.h"

#include <QDialog>
#include <QJsonArray>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "系统登陆": chooses the account set and the operator, checks the password
// at the server and fills the operator's part of Session(). Shown modally by
// its opener in one of the four LoginMode situations; the result is
// Session().LoggedIn.
//
// The window closes only through its buttons: the window manager's close is
// refused in every mode. In modes 3 and 4 Esc and reject() are refused too,
// so the lock holds until a successful login or the exit it offers; in mode
// 3 LoggedIn is cleared before the window opens.
class LoginDialog : public QDialog
{
    Q_OBJECT

public:
    // The parent defaults to the main window once Session().LoginOverMain is set.
    explicit LoginDialog(LoginMode mode, QWidget *parent = nullptr);
    ~LoginDialog() override;

    LoginMode loginMode() const { return m_mode; }
    SessionPrompts prompts;
    // The login call to the server; tests watch it.
    std::function<rpc::Result<QJsonArray>(const QJsonArray &request)> sendLogin;

    QLabel *m_versionLabel = nullptr;
    QComboBox *m_accountSetBox = nullptr;
    QPushButton *m_makeDefaultButton = nullptr;   // <<默认
    QComboBox *m_operatorBox = nullptr;
    QPushButton *m_refreshOperatorsButton = nullptr;   // <<刷新
    QLineEdit *m_passwordEdit = nullptr;
    QCheckBox *m_rememberBox = nullptr;
    QLabel *m_rememberLabel = nullptr;
    QLabel *m_websiteLabel = nullptr;
    QPushButton *m_okButton = nullptr;       // 确定
    QPushButton *m_cancelButton = nullptr;   // 取消

    int exec() override;
    void reject() override;

    bool loadOperators();
    void login();
    void cancel();
    void makeAccountSetDefault();
    void refreshOperators();
    void switchAccountSet();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void prepareOnShow();
    bool mayDismiss() const;
    void finish(int result);
    void reloadOperators(bool reselectOnlyOnSuccess);
    int selectedId(const QComboBox *box) const;
    void selectById(QComboBox *box, int id);

    LoginMode m_mode;
    bool m_finishing = false;
    bool m_loadingAccounts = false;
};
