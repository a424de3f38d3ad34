#include "core/ui/LoginDialog.h"

#include "LoginSession.h"
#include "core/LocalSettings.h"
#include "platform/secret/Secret.h"

#include "core/ServerProxy.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QTest>
#include <QTimer>

namespace {

// The accepted logins use it for staff 1, 2 and 3 alike, so a case can change operator without
// changing the password.
const QString kPassword = QStringLiteral("demo123");

class UserLoginTest : public LoginSession
{
protected:
    // The prompts are replaced before show(), so a message raised while opening is recorded too.
    // The lambdas hold this fixture, and answer is read when the question comes, so a test may
    // change it between two calls on the same dialog. show() returns at once, unlike exec(), which
    // lets the test go on and call login() or cancel() itself.
    std::unique_ptr<LoginDialog> open(LoginMode mode)
    {
        auto dialog = std::make_unique<LoginDialog>(mode);
        dialog->prompts.info = [this](const QString &t) { infos << t; };
        dialog->prompts.confirm = [this](const QString &q) {
            questions << q;
            return answer;
        };
        dialog->show();
        return dialog;
    }

    // Logs the staff member in through the start-up dialog.
    void loginFirst(int staffId)
    {
        // The dialog is gone when this returns; only the session keeps the login. A failed ASSERT
        // leaves just this helper, and its message carries the texts the dialog showed.
        auto dialog = open(LoginMode::StartUp);
        dialog->m_operatorBox->setCurrentIndex(dialog->m_operatorBox->findData(staffId));
        dialog->m_passwordEdit->setText(kPassword);
        dialog->login();
        ASSERT_TRUE(Session().LoggedIn) << infos.join(QLatin1Char('|')).toStdString();
    }

    void setIni(const QString &key, int value)
    {
        // The settings object writes its changes out when it is destroyed at the end of the call,
        // so a dialog opened afterwards finds the value.
        QSettings ini(client->configIni(), QSettings::IniFormat);
        ini.setValue(key, value);
    }
    int ini(const QString &key) const
    {
        // A missing key reads as 0, the same as a stored 0.
        return QSettings(client->configIni(), QSettings::IniFormat).value(key).toInt();
    }
};

TEST_F(UserLoginTest, EachModeSendsItsRequestAndFollowsTheReply)
{
    // In request the first entry is 1 for a start-up or after a change, 2 for a change of operator
    // and 3 for an unlock. The second is the operator logged in before, or the selected one if
    // there was none, and the third is the selected one. Changing from 1 to 3 therefore gives "2",
    // "1", "3" and the password.
    struct Case {
        const char *name;
        LoginMode mode;
        int before;       // logged in before the dialog, 0 none
        int staff;        // selected (modes 3: the current operator)
        QString password;
        QStringList request;
        bool loggedIn;
        QStringList shown;
    };
    const std::vector<Case> cases{
        {"start-up", LoginMode::StartUp, 0, 2, kPassword, {"1", "2", "2", kPassword}, true, {}},
        {"start-up, wrong password", LoginMode::StartUp, 0, 2, "bad", {"1", "2", "2", "bad"}, false, {"密码错误！"}},
        {"change of operator", LoginMode::ChangeOperator, 1, 3, kPassword, {"2", "1", "3", kPassword}, true, {}},
        {"unlock", LoginMode::Unlock, 2, 2, kPassword, {"3", "2", "2", kPassword}, true, {}},
        {"unlock, wrong password", LoginMode::Unlock, 2, 2, "bad", {"3", "2", "2", "bad"}, false, {"密码错误！"}},
        {"after a change", LoginMode::AfterChange, 0, 3, kPassword, {"1", "3", "3", kPassword}, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SessionState &s = Session();
        // The session still holds the login of the case before, so each case starts logged out
        // unless before names an operator.
        s.LoggedIn = false;
        if (c.before)
            loginFirst(c.before);
        infos.clear();
        auto dialog = open(c.mode);
        // For an unlock the box is left alone: the request can only carry staff 2 if the dialog
        // has selected the current operator by itself.
        if (c.mode != LoginMode::Unlock)
            dialog->m_operatorBox->setCurrentIndex(dialog->m_operatorBox->findData(c.staff));
        dialog->m_passwordEdit->setText(c.password);
        dialog->login();

        // The account set and the session id are known only at run time, so they are added to the
        // expected array here. It is searched for inside the request body, whatever stands around
        // it.
        QStringList request = c.request;
        request << QString::number(s.AccountSetId) << s.SessionId;
        EXPECT_TRUE(lastRequest().contains(json(request))) << lastRequest().toStdString();
        EXPECT_EQ(s.LoggedIn, c.loggedIn);
        EXPECT_EQ(infos, c.shown);
        EXPECT_EQ(dialog->isVisible(), !c.loggedIn);   // a refusal keeps the window
        if (!c.loggedIn) {
            EXPECT_TRUE(dialog->m_passwordEdit->text().isEmpty());   // and empties the password
        }
        if (c.loggedIn) {
            EXPECT_EQ(s.OperatorId, c.staff);
            EXPECT_EQ(s.OperatorName, dialog->m_operatorBox->currentText());
            EXPECT_FALSE(s.AccountSetName.isEmpty());
            EXPECT_EQ(s.OperatorRole.isEmpty(), false);
        }
    }
}

// From 确定 until the server answers the cursor is the wait cursor; the
// answer, a refusal included, is read with the normal cursor again.
TEST_F(UserLoginTest, TheWaitCursorShowsWhileTheLoginCallRuns)
{
    // No override cursor is reported as -1, because 0 is already the shape of the arrow cursor.
    auto cursorNow = [] {
        const QCursor *c = QApplication::overrideCursor();
        return c ? int(c->shape()) : -1;
    };
    struct Case {
        const char *name;
        QString password;
        bool loggedIn;
    };
    for (const Case &c : {Case{"refused", "bad", false}, Case{"accepted", kPassword, true}}) {
        SCOPED_TRACE(c.name);
        Session().LoggedIn = false;
        auto dialog = open(LoginMode::StartUp);
        // Lists instead of flags, so the checks also catch a second call or a second message.
        QList<int> duringCall, whenTold;
        // Looks at the cursor in the middle of the call, then passes the request on, so the
        // refusal or acceptance is still the server's own answer.
        dialog->sendLogin = [&](const QJsonArray &request) {
            duringCall << cursorNow();
            return Server().XT_LoginUser(request);
        };
        dialog->prompts.info = [&](const QString &t) {
            infos << t;
            whenTold << cursorNow();
        };
        dialog->m_operatorBox->setCurrentIndex(dialog->m_operatorBox->findData(2));
        dialog->m_passwordEdit->setText(c.password);
        QTest::mouseClick(dialog->m_okButton, Qt::LeftButton);
        EXPECT_EQ(duringCall, QList<int>{int(Qt::WaitCursor)});
        // A refusal gives exactly one message, shown after the override cursor is gone. A
        // successful login gives none, which is why the cursor is checked once more below.
        EXPECT_EQ(whenTold, c.loggedIn ? QList<int>{} : QList<int>{-1});
        EXPECT_EQ(cursorNow(), -1);
        EXPECT_EQ(Session().LoggedIn, c.loggedIn);
    }
}

TEST_F(UserLoginTest, EmptyChoicesAreRefusedBeforeAnythingIsSent)
{
    auto dialog = open(LoginMode::StartUp);
    dialog->m_operatorBox->setCurrentIndex(0);   // the empty first item
    dialog->login();
    EXPECT_EQ(infos, QStringList{ChooseOperatorMessage()});
    // The operator is still not chosen at this point, yet the message told last is the one about
    // the account set.
    dialog->m_accountSetBox->setCurrentIndex(-1);
    dialog->login();
    EXPECT_EQ(infos.last(), ChooseAccountSetMessage());
    EXPECT_FALSE(Session().LoggedIn);
}

TEST_F(UserLoginTest, RememberedOperatorAndPasswordFromConfig)
{
    Session().RememberedPassword = kPassword;
    struct Case {
        int myid;
        int selectedStaff;   // -1 none
        QString password;
        bool ticked;
    };
    // With 0 the empty first item is selected and the password stays out, although the session
    // holds one. 99 matches no staff member: nothing is selected, but the password is filled in
    // and the box ticked all the same.
    const std::vector<Case> cases{{0, 0, "", false}, {2, 2, kPassword, true}, {99, -1, kPassword, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.myid);
        setIni(QStringLiteral("Other/myid"), c.myid);
        auto dialog = open(LoginMode::StartUp);
        // An index below 0 is turned into -1 first, because the data of a missing item would read
        // as 0 and look like the empty first item.
        EXPECT_EQ(dialog->m_operatorBox->currentIndex() < 0 ? -1 : dialog->m_operatorBox->currentData().toInt(),
                  c.selectedStaff);
        EXPECT_EQ(dialog->m_passwordEdit->text(), c.password);
        EXPECT_EQ(dialog->m_rememberBox->isChecked(), c.ticked);
    }
}

TEST_F(UserLoginTest, RememberingWritesProtectedAndForgettingClears)
{
    auto dialog = open(LoginMode::StartUp);
    dialog->m_operatorBox->setCurrentIndex(dialog->m_operatorBox->findData(2));
    dialog->m_passwordEdit->setText(kPassword);
    dialog->m_rememberBox->setChecked(true);
    dialog->login();
    ASSERT_TRUE(Session().LoggedIn);
    EXPECT_EQ(ini(QStringLiteral("Other/myid")), 2);
    // Reads the column itself, since ReadRememberedPassword returns the plain password and would
    // not show in what form it is stored.
    const QString stored = sharedResources().ConfigQuery2.firstRow(QStringLiteral("select PWD from RemberPWD")).text("PWD");
    EXPECT_TRUE(secret::IsProtected(stored));
    EXPECT_EQ(ReadRememberedPassword(sharedResources().ConfigQuery2), kPassword);

    // Unlocking neither writes nor forgets.
    auto lock = open(LoginMode::Unlock);
    // isHidden() tells whether the box itself was hidden, while isVisible() would also be false if
    // only its window were not showing.
    EXPECT_TRUE(lock->m_rememberBox->isHidden());
    lock->m_passwordEdit->setText(kPassword);
    lock->login();
    ASSERT_TRUE(Session().LoggedIn);
    EXPECT_EQ(ReadRememberedPassword(sharedResources().ConfigQuery2), kPassword);

    // Operator 3 logs in with the box clear. That removes what operator 2 left behind: myid goes
    // back to 0 and the password reads as empty.
    auto change = open(LoginMode::ChangeOperator);
    change->m_operatorBox->setCurrentIndex(change->m_operatorBox->findData(3));
    change->m_passwordEdit->setText(kPassword);
    change->m_rememberBox->setChecked(false);
    change->login();
    ASSERT_TRUE(Session().LoggedIn);
    EXPECT_EQ(ini(QStringLiteral("Other/myid")), 0);
    EXPECT_EQ(ReadRememberedPassword(sharedResources().ConfigQuery2), QString());
}

TEST_F(UserLoginTest, DefaultAccountSetIsWrittenAndPreselected)
{
    auto dialog = open(LoginMode::StartUp);
    const int id = dialog->m_accountSetBox->currentData().toInt();
    // An id of 0 could not be told from a missing key in the check of Other/dbid below.
    ASSERT_GT(id, 0);
    dialog->makeAccountSetDefault();
    EXPECT_EQ(ini(QStringLiteral("Other/dbid")), id);
    setIni(QStringLiteral("Other/dbid"), 9999);   // gone: the first one
    // The temporary dialog lives to the end of the whole statement, so its box can still be read.
    EXPECT_EQ(open(LoginMode::StartUp)->m_accountSetBox->currentIndex(), 0);
}

TEST_F(UserLoginTest, CancelPerMode)
{
    loginFirst(2);
    // Giving up a change of operator closes the window and leaves nobody logged in, without a
    // question and without ending the program. The two modes in the loop below ask before they
    // exit.
    auto change = open(LoginMode::ChangeOperator);
    change->cancel();
    EXPECT_FALSE(change->isVisible());
    EXPECT_FALSE(Session().LoggedIn);
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(questions.isEmpty());

    for (LoginMode mode : {LoginMode::Unlock, LoginMode::AfterChange}) {
        questions.clear();
        answer = false;
        auto dialog = open(mode);
        dialog->cancel();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(questions, QStringList{ExitQuestion()});
        EXPECT_EQ(quits, 0);
        // The same window is cancelled again, now with Yes: the refused exit must not have used it
        // up.
        answer = true;
        dialog->cancel();
        EXPECT_EQ(quits, 1);
        // Puts the handler and the count back, so the next mode again starts from no exits.
        SetQuitHandler([this](int) { ++quits; });
        quits = 0;
    }
}

// The lock holds: nothing but a successful login or the offered exit
// dismisses it, and nothing counts as logged in while it is up.
TEST_F(UserLoginTest, TheLockHolds)
{
    loginFirst(2);
    LoginDialog dialog(LoginMode::Unlock);
    dialog.prompts.info = [this](const QString &t) { infos << t; };
    dialog.prompts.confirm = [](const QString &) { return false; };
    bool checked = false;
    // exec() blocks, so the checks are queued beforehand and run inside its event loop, once the
    // lock is up.
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_FALSE(Session().LoggedIn);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        dialog.reject();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(dialog.close());
        EXPECT_TRUE(dialog.isVisible());
        dialog.cancel();   // asked, answered No
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(Session().LoggedIn);
        checked = true;
        // The right password has to end the lambda: nothing tried before it closes the lock, and
        // exec() would not return.
        dialog.m_passwordEdit->setText(kPassword);
        QTest::keyClick(dialog.m_passwordEdit, Qt::Key_Return);   // Enter in the password runs 确定
    });
    // Set after the dialog is built and just before exec(), so the first check in the lambda shows
    // that bringing up the lock clears it.
    Session().LoggedIn = true;
    dialog.exec();
    // Guards against exec() returning without the queued checks having run to their end.
    EXPECT_TRUE(checked);
    EXPECT_TRUE(Session().LoggedIn);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("离开锁定"));
}

TEST_F(UserLoginTest, TheTitleBarOffersNoButtonsAndAMinimisedLockComesBack)
{
    loginFirst(2);
    for (LoginMode mode : {LoginMode::StartUp, LoginMode::Unlock}) {
        auto dialog = open(mode);
        const Qt::WindowFlags flags = dialog->windowFlags();
        // With this hint Qt leaves out its default title bar parts, and only those asked for by
        // flag remain.
        EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
        EXPECT_TRUE(flags & Qt::WindowTitleHint);
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint |
                              Qt::WindowSystemMenuHint | Qt::WindowContextHelpButtonHint));
        // A window manager that minimises it anyway does not hide the program behind it.
        dialog->setWindowState(Qt::WindowMinimized);
        // Lets pending events run, so the window has had its chance to come back before its state
        // is read.
        QCoreApplication::processEvents();
        EXPECT_FALSE(dialog->windowState() & Qt::WindowMinimized);
        EXPECT_TRUE(dialog->isVisible());
    }
}

TEST_F(UserLoginTest, TheBannerIsAPictureWithTheProgramsName)
{
    auto dialog = open(LoginMode::StartUp);
    const auto *banner = dialog->findChild<QLabel *>(QStringLiteral("Image1"));
    ASSERT_TRUE(banner);
    const QImage image = banner->pixmap().toImage();
    ASSERT_EQ(image.size(), QSize(534, 190));
    // White lettering over the blue, not one block of colour.
    int white = 0;
    QSet<QRgb> colours;
    // Every second pixel in both directions is enough: 267 by 95, or 25365 samples of the 534 by
    // 190 picture.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            colours.insert(p);
            // Near white counts as well, because the smoothed edges of letters are seldom pure
            // white. The comparison adds 1 or 0.
            white += qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 240;
        }
    EXPECT_GT(colours.size(), 50);
    EXPECT_GT(white, 100);
}

TEST_F(UserLoginTest, WindowManagerCloseIsRefusedInEveryMode)
{
    for (LoginMode mode : {LoginMode::StartUp, LoginMode::AfterChange}) {
        auto dialog = open(mode);
        // close() returns false when the window turns the close event down. The same refusal for
        // the lock is checked in TheLockHolds.
        EXPECT_FALSE(dialog->close());
        EXPECT_TRUE(dialog->isVisible());
    }
    // Esc in the start-up window is 取消.
    Session().LoggedIn = true;
    // The session was marked as logged in just before, so the last check cannot pass merely
    // because nobody had logged in.
    auto dialog = open(LoginMode::StartUp);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(Session().LoggedIn);
}

} // namespace
