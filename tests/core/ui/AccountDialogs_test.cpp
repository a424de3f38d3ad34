/*
 * Drives the dialogs for server configuration, password change, personal settings and grid columns
 * as a user would, with key presses and clicks, against the server of an OperatorSession. runModal
 * executes a dialog and runs the test's script inside its event loop, while BoxAnswers polls from
 * the same loop and closes the message boxes that would otherwise block the script. A box opens
 * and closes within the click that causes it, so answers have to be queued before that click.
 * Results are then checked in the dialog, the recorded box texts, the session and the stored data.
 */
#include "core/ui/GridColumnsDialog.h"
#include "core/ui/PersonalSettingsDialog.h"
#include "core/ui/ServerConfigDialog.h"
#include "core/ui/ChangePasswordDialog.h"

#include "core/GridColumns.h"
#include "core/LocalSettings.h"
#include "core/SessionState.h"
#include "core/SharedResources.h"

#include "../OperatorSession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Answers every message box that opens while it lives, recording its text:
// information boxes with OK, questions with the next queued answer (No
// when none is queued).
class BoxAnswers
{
public:
    BoxAnswers()
    {
        // Message boxes run their own event loop, in which timers go on firing; polling every 5 ms
        // therefore reaches a box even while the script is stuck in the click that opened it.
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The dialog under test is modal too; the cast gives null for it, so only real message
            // boxes are touched.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            texts << box->text();
            // Decided by the buttons present. An information box takes nothing from the queue, so
            // one that comes between two questions does not shift the answers.
            if (box->button(QMessageBox::Ok)) {
                box->button(QMessageBox::Ok)->click();
                return;
            }
            const bool yes = !m_answers.isEmpty() && m_answers.takeFirst();
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        m_timer.start();
    }
    void answer(bool yes) { m_answers << yes; }
    // In the order shown. Tests compare the whole list or its size, so an unexpected extra box
    // fails them as surely as a missing one.
    QStringList texts;

private:
    QTimer m_timer;
    QList<bool> m_answers;
};

// Runs the dialog modally; the script runs once it shows and must close it
// or leave it for the timeout to reject.
template <typename Dialog, typename Script>
int runModal(Dialog &dialog, Script script)
{
    // A zero timeout fires once exec() below has started the event loop, so the script finds the
    // dialog on screen. The script is copied into the callback, but what it captures by reference
    // stays valid because exec() does not return before the dialog closes.
    QTimer::singleShot(0, &dialog, [&dialog, script] {
        // Focus moves, and the checks on leaving a box, need the active window.
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        script(dialog);
    });
    // Only a script that failed leaves it open; one that runs slowly on a
    // loaded machine must not be cut short.
    QTimer::singleShot(120000, &dialog, [&dialog] { dialog.reject(); });
    return dialog.exec();
}

// Base for all dialog tests: the dialogs work on the shared resources, so these are created on the
// session's data folder before any dialog is built. TearDown releases the proxy and then the
// resources; the client member is destroyed after that, so its server and folder last longer than
// everything that uses them.
class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override { createSharedResources(client.home.path()); }
    void TearDown() override
    {
        Session().Proxy.reset();
        destroySharedResources();
    }
    OperatorSession client;
};

// ---- 服务器配置 ----

using SrvConfigDialog = DialogTest;

TEST_F(SrvConfigDialog, OpensEmptyOnIpAndStoresOnlyAfterASuccessfulConnection)
{
    BoxAnswers boxes;
    ServerConfigDialog dialog;
    dialog.setMode(ServerConfigDialog::Mode::StartUp);
    const int result = runModal(dialog, [&](ServerConfigDialog &d) {
        EXPECT_EQ(d.m_connectionTypeBox->currentIndex(), 0);
        EXPECT_TRUE(d.m_addressEdit->text().isEmpty());
        EXPECT_TRUE(d.m_portEdit->text().isEmpty());
        EXPECT_EQ(d.focusWidget(), d.m_addressEdit);

        // Enter walks the inputs and stops on 确定 without pressing it.
        QTest::keyClicks(d.m_addressEdit, client.server.host());
        QTest::keyClick(d.m_addressEdit, Qt::Key_Return);
        EXPECT_EQ(d.focusWidget(), d.m_portEdit);
        // The edit box takes the blank and Enter moves on regardless; the port is judged only when
        // the OK button is pressed.
        QTest::keyClicks(d.m_portEdit, QStringLiteral("80 26"));
        QTest::keyClick(d.m_portEdit, Qt::Key_Return);
        EXPECT_EQ(d.focusWidget(), d.m_verifyCodeEdit);
        QTest::keyClick(d.m_verifyCodeEdit, Qt::Key_Return);
        EXPECT_EQ(d.focusWidget(), d.m_okButton);
        EXPECT_TRUE(d.isVisible());

        d.m_okButton->click();   // the blank in the port
        EXPECT_EQ(d.focusWidget(), d.m_portEdit);
        // Port 1 is a proper integer, so this attempt passes the check on the number and gets as
        // far as connecting.
        d.m_portEdit->setText(QStringLiteral("1"));
        d.m_okButton->click();   // nobody listens there
        EXPECT_TRUE(d.isVisible());
        // After two refused attempts the table is still empty: values are written once a
        // connection has succeeded, not when they are entered.
        EXPECT_EQ(sharedResources().ConfigQuery2.firstRow(QStringLiteral("select count(*) from Server")).value(0).toInt(), 0);

        d.m_portEdit->setText(QString::number(client.server.port()));
        d.m_okButton->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // One box for the bad port and one for the failed connection; the successful attempt closes
    // the dialog without a message.
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_EQ(boxes.texts[0], QStringLiteral("端口号应为整数！"));
    EXPECT_TRUE(boxes.texts[1].startsWith(QStringLiteral("连接服务器失败！")));
    EXPECT_TRUE(Session().Connected);

    SessionState stored;
    ReadServerSettings(sharedResources().ConfigQuery2, stored);
    EXPECT_EQ(stored.ServerIP, client.server.host());
    EXPECT_EQ(stored.Port, client.server.port());

    // The next opening shows the stored values.
    ServerConfigDialog again;
    // A second dialog object, so the values it shows come from local.db and not from the edits of
    // the first.
    runModal(again, [&](ServerConfigDialog &d) {
        EXPECT_EQ(d.m_addressEdit->text(), client.server.host());
        EXPECT_EQ(d.m_portEdit->text(), QString::number(client.server.port()));
        d.reject();
    });
}

TEST_F(SrvConfigDialog, CancelEndsTheStartUpOrAsksFromTheMainWindow)
{
    {
        // Set to true so that the change made by the cancel button can be seen.
        Session().Connected = true;
        ServerConfigDialog dialog;
        dialog.setMode(ServerConfigDialog::Mode::StartUp);
        runModal(dialog, [](ServerConfigDialog &d) { d.m_cancelButton->click(); });
        // At start-up, cancelling clears the connected state without a question and without a
        // request to quit; the two modes signal their end differently.
        EXPECT_FALSE(Session().Connected);
        EXPECT_FALSE(dialog.quitRequested());
    }
    {
        // The close box changes nothing.
        Session().Connected = true;
        ServerConfigDialog dialog;
        runModal(dialog, [](ServerConfigDialog &d) { d.reject(); });
        EXPECT_TRUE(Session().Connected);
    }
    BoxAnswers boxes;
    ServerConfigDialog dialog;
    dialog.setMode(ServerConfigDialog::Mode::FromMainWindow);
    runModal(dialog, [&](ServerConfigDialog &d) {
        d.m_cancelButton->click();   // answered No
        EXPECT_TRUE(d.isVisible());
        // Queued only now, so the first question found an empty queue and was answered No, which
        // left the dialog open.
        boxes.answer(true);
        d.m_cancelButton->click();
    });
    EXPECT_EQ(boxes.texts, (QStringList{"是否确定退出？", "是否确定退出？"}));
    EXPECT_TRUE(dialog.quitRequested());
}

TEST_F(SrvConfigDialog, TryItFillsTheDemoServerFromTheSettings)
{
    {
        // The braces destroy the QSettings object, which writes the ini file out before the dialog
        // reads it.
        QSettings ini(client.configIni(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Net/DemoServer"), client.server.host());
    }
    // The demo server listens on 8026 only in a real installation; here the
    // attempt must fail on that port or connect, and never store a refusal.
    BoxAnswers boxes;
    ServerConfigDialog dialog;
    runModal(dialog, [&](ServerConfigDialog &d) {
        // Type and code get values that differ from the demo settings, to show that the button
        // resets them and does not merely fill in address and port.
        d.m_connectionTypeBox->setCurrentIndex(2);
        d.m_verifyCodeEdit->setText(QStringLiteral("x"));
        d.m_tryDemoButton->click();
        EXPECT_EQ(d.m_connectionTypeBox->currentIndex(), 0);
        EXPECT_EQ(d.m_addressEdit->text(), client.server.host());
        EXPECT_EQ(d.m_portEdit->text(), QStringLiteral("8026"));
        EXPECT_TRUE(d.m_verifyCodeEdit->text().isEmpty());
        // If something did answer on 8026, the dialog has already closed itself; rejecting is
        // needed only after a failed attempt.
        if (d.isVisible())
            d.reject();
    });
}

// ---- 更改登陆密码 and 我的设置 ----

class AccountDialogs : public DialogTest
{
protected:
    void SetUp() override
    {
        // The base comes first: the lines below need the shared resources it creates.
        DialogTest::SetUp();
        client.login(2);
        QSettings ini(client.configIni(), QSettings::IniFormat);
        // The ini file names the same operator who has just logged in, number 2, and the password
        // remembered below is the one that works for that operator.
        ini.setValue(QStringLiteral("Other/myid"), 2);
        ini.sync();
        WriteRememberedPassword(sharedResources().ConfigQuery2, QStringLiteral("demo123"));
    }
};

TEST_F(AccountDialogs, TheSmallDialogsOfferTheSystemMenuAndCloseOnly)
{
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.push_back(std::make_unique<ServerConfigDialog>());
    dialogs.push_back(std::make_unique<ChangePasswordDialog>());
    dialogs.push_back(std::make_unique<PersonalSettingsDialog>());
    for (const auto &dialog : dialogs) {
        const Qt::WindowFlags flags = dialog->windowFlags();
        // With CustomizeWindowHint Qt adds no title bar buttons of its own, so the flags checked
        // here decide what the window offers.
        EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << dialog->windowTitle().toStdString();
        EXPECT_TRUE(flags & Qt::WindowSystemMenuHint) << dialog->windowTitle().toStdString();
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint) << dialog->windowTitle().toStdString();
        // The three hints are joined into one mask, and the result is zero only if none of them is
        // set.
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint))
            << dialog->windowTitle().toStdString();
    }
}

TEST_F(AccountDialogs, ASuccessfulChangeClosesSilentlyAndTheNextStartLogsIn)
{
    BoxAnswers boxes;
    ChangePasswordDialog dialog;
    const int result = runModal(dialog, [&](ChangePasswordDialog &d) {
        EXPECT_EQ(d.m_operatorNameEdit->text(), QStringLiteral("张明"));
        EXPECT_EQ(d.focusWidget(), d.m_oldPasswordEdit);
        // The old password is wrong and the new ones differ at the same time. The mismatch is
        // reported first, which shows that it is checked ahead of the old password.
        QTest::keyClicks(d.m_oldPasswordEdit, QStringLiteral("wrong"));
        QTest::keyClick(d.m_oldPasswordEdit, Qt::Key_Return);
        QTest::keyClicks(d.m_newPasswordEdit, QStringLiteral("neu1"));
        QTest::keyClick(d.m_newPasswordEdit, Qt::Key_Return);
        QTest::keyClicks(d.m_repeatPasswordEdit, QStringLiteral("neu2"));
        QTest::keyClick(d.m_repeatPasswordEdit, Qt::Key_Return);
        EXPECT_EQ(d.focusWidget(), d.m_saveButton);
        d.m_saveButton->click();   // mismatch
        EXPECT_EQ(d.focusWidget(), d.m_newPasswordEdit);
        // Only the mismatch is mended, so the next click gets as far as the old password and fails
        // there, with the focus back in that box.
        d.m_repeatPasswordEdit->setText(QStringLiteral("neu1"));
        d.m_saveButton->click();   // wrong old password
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.focusWidget(), d.m_oldPasswordEdit);
        d.m_oldPasswordEdit->setText(QStringLiteral("demo123"));
        d.m_saveButton->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(boxes.texts, (QStringList{"两次新密码不一致，请重新输入！", "原密码错误！"}));
    // Checked on both sides: the account accepts the new password, and local.db remembers it,
    // without which the next automatic login would send the old one.
    EXPECT_TRUE(client.passwordWorks(2, QStringLiteral("neu1")));
    EXPECT_EQ(ReadRememberedPassword(sharedResources().ConfigQuery2), QStringLiteral("neu1"));
}

TEST_F(AccountDialogs, TheResetAsksNeedsTheOldPasswordAndStaysOpen)
{
    BoxAnswers boxes;
    ChangePasswordDialog dialog;
    runModal(dialog, [&](ChangePasswordDialog &d) {
        d.m_resetPasswordButton->click();   // answered No: nothing happens
        boxes.answer(true);
        // The question comes before the check for the old password, so the queued Yes is used up
        // by this refused attempt and the next one needs its own.
        d.m_resetPasswordButton->click();   // no old password
        d.m_oldPasswordEdit->setText(QStringLiteral("demo123"));
        boxes.answer(true);
        d.m_resetPasswordButton->click();
        EXPECT_TRUE(d.isVisible());
        d.reject();
    });
    // Five boxes from three clicks: a question answered No, a question with its refusal, and a
    // question with its success message.
    EXPECT_EQ(boxes.texts, (QStringList{"是否确定重置登陆密码为空？", "是否确定重置登陆密码为空？", "请先输入旧密码！",
                                        "是否确定重置登陆密码为空？", "重置密码成功！"}));
    // The reset leaves an empty password that works, and the remembered one is emptied along with
    // it.
    EXPECT_TRUE(client.passwordWorks(2, QString()));
    EXPECT_EQ(ReadRememberedPassword(sharedResources().ConfigQuery2), QString());
}

TEST_F(AccountDialogs, MyConfigKeepsWholeMinutesAndSavesThemWithEnter)
{
    BoxAnswers boxes;
    PersonalSettingsDialog dialog;
    const int result = runModal(dialog, [&](PersonalSettingsDialog &d) {
        EXPECT_EQ(d.m_lockMinutesEdit->text(), QStringLiteral("30"));
        d.m_lockMinutesEdit->setText(QStringLiteral("abc"));
        // Moving the focus is what triggers the correction: "abc" is no number and turns into "0",
        // without a message.
        d.m_exitButton->setFocus();   // leaving the box
        EXPECT_EQ(d.m_lockMinutesEdit->text(), QStringLiteral("0"));
        d.m_lockMinutesEdit->setFocus();
        d.m_lockMinutesEdit->setText(QStringLiteral("-4"));
        // "-4" is a number, so Enter sends it to the check on saving, which refuses it with a box
        // and leaves the dialog open.
        QTest::keyClick(d.m_lockMinutesEdit, Qt::Key_Return);   // refused, nothing sent
        EXPECT_TRUE(d.isVisible());
        d.m_lockMinutesEdit->setFocus();
        d.m_lockMinutesEdit->setText(QStringLiteral("7"));
        QTest::keyClick(d.m_lockMinutesEdit, Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // The single box belongs to "-4"; neither the corrected "abc" nor the successful save reports
    // anything.
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(Session().AutoLockMinutes, 7);
}

// ---- 表格列配置 ----

class GridConfigDialog : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        client.login(1);
    }
};

TEST_F(GridConfigDialog, OnlyAdministratorsOpenIt)
{
    // Replaces the role that login gave the session. Run has to refuse on the role alone: it shows
    // the message and returns 0, the value for nothing saved.
    Session().OperatorRole = QStringLiteral("收款人");
    BoxAnswers boxes;
    EXPECT_EQ(GridColumnsDialog::Run(nullptr, gridname::EntryColumns, QStringLiteral("单据录入")), 0);
    EXPECT_EQ(boxes.texts, QStringList{GridColumnsDialog::NotAdministratorMessage()});
}

TEST_F(GridConfigDialog, ValidatesThenSavesForEveryClient)
{
    BoxAnswers boxes;
    GridColumnsDialog dialog;
    // Name and title are set before the dialog is executed, as they decide which columns it loads
    // and how its caption begins.
    dialog.GridName = gridname::EntryColumns;
    dialog.GridTitle = QStringLiteral("单据录入");
    const int result = runModal(dialog, [&](GridColumnsDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("单据录入表格列配置(如不显示某些字段可将宽度设置为-1)"));
        ASSERT_EQ(d.m_columnGrid->rowCount(), 8);
        EXPECT_EQ(d.m_columnGrid->item(0, 0)->text(), QStringLiteral("项目"));
        EXPECT_FALSE(d.m_columnGrid->item(0, 0)->flags() & Qt::ItemIsEditable);
        // Column 2 of the grid holds the width and column 1 the caption. A width of 0 is refused,
        // and the focus returns to the very cell that was wrong.
        d.cellEditor(0, 2)->setText(QStringLiteral("0"));
        d.m_saveButton->click();
        EXPECT_EQ(d.focusWidget(), d.cellEditor(0, 2));
        d.cellEditor(0, 2)->setText(QStringLiteral("120"));
        // The quote sign checks that a caption with a character special to SQL comes back from
        // saving unchanged.
        d.cellEditor(7, 1)->setText(QStringLiteral("说明'"));
        d.m_saveButton->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.ConfigSaved, 1);
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("保存失败！列名(项目)的列宽必须大于“0”！")});

    // Read back through the configuration database instead of the dialog. The rows keep the order
    // of the grid: the first has the new width of 120, the last the new caption.
    const auto rows = ReadGridColumns(GridReader::Dialog, gridname::EntryColumns, sharedResources().ConfigQuery1);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 8u);
    EXPECT_EQ(rows->front().colwidth, 120);
    EXPECT_EQ(rows->back().colcaption, QStringLiteral("说明'"));
}

TEST_F(GridConfigDialog, RestoreShowsTheDefaultsAgainAndStaysOpen)
{
    BoxAnswers boxes;
    GridColumnsDialog dialog;
    dialog.GridName = gridname::BillQuery;
    dialog.GridTitle = QStringLiteral("单据查询");
    runModal(dialog, [&](GridColumnsDialog &d) {
        // Saves a changed caption first; without it, the restore below would have nothing to undo.
        d.cellEditor(1, 1)->setText(QStringLiteral("编号"));
        d.m_saveButton->click();
    });
    ASSERT_EQ(dialog.ConfigSaved, 1);

    GridColumnsDialog again;
    again.GridName = gridname::BillQuery;
    again.GridTitle = QStringLiteral("单据查询");
    runModal(again, [&](GridColumnsDialog &d) {
        // Proves that the changed caption was really stored, so the default seen after the restore
        // is not just an unchanged start value.
        EXPECT_EQ(d.cellEditor(1, 1)->text(), QStringLiteral("编号"));
        d.m_restoreButton->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.cellEditor(1, 1)->text(), QStringLiteral("单据编号"));
        d.m_exitButton->click();
    });
    // Restoring counts as a save even though the dialog is left with the exit button, so a caller
    // that checks ConfigSaved learns that the columns have changed.
    EXPECT_EQ(again.ConfigSaved, 1);
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("恢复成功！")});
}

} // namespace
