/*
 * Drives the reconnect dialog against a server that the tests restart, stop and start. The fixture
 * logs in, opens the shared connection and shows the dialog with its timer stopped; each test then
 * calls the countdown by hand or clicks a button. Prompts are recorded instead of shown, and a
 * preset answer replies to the question. The checks follow each step directly, so a reconnect must
 * have finished by the time the tick or click returns.
 */
#include "core/ui/ReconnectDialog.h"

#include "LoginSession.h"
#include "core/DataFetch.h"
#include "core/Heartbeat.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

class RepeatLinkTest : public LoginSession
{
protected:
    void SetUp() override
    {
        LoginSession::SetUp();
        client->login(2);   // over its own connection; the dialog reconnects the data module's
        Session().Proxy.reset();
        const ConnectResult r = ConnectServer(sharedResources().ShareConn);
        // A fatal failure here leaves SetUp before the dialog exists, and the test body is then
        // skipped, so tests can use the pointer unchecked.
        ASSERT_TRUE(r.ok);
        dialog = std::make_unique<ReconnectDialog>();
        dialog->prompts.info = [this](const QString &t) { infos << t; };
        dialog->prompts.confirm = [this](const QString &q) {
            questions << q;
            return answer;
        };
        dialog->show();
        // A real timeout among the manual ticks would shift the counts of 15 and 16 that the tests
        // rely on.
        dialog->m_countdownTimer->stop();   // the test ticks by hand
    }

    void tick(int times)
    {
        for (int i = 0; i < times; ++i)
            dialog->countDown();
    }

    std::unique_ptr<ReconnectDialog> dialog;
};

TEST_F(RepeatLinkTest, CountsDownThenReconnectsOnTheSixteenthTickKeepingTheOperator)
{
    // The restart breaks the old connection but leaves a server running, so the automatic attempt
    // can succeed.
    client->server.restart();
    ASSERT_EQ(Heartbeat(), HeartbeatResult::Lost);
    EXPECT_EQ(dialog->m_secondsLabel->text(), QStringLiteral("15"));
    QStringList shown;
    for (int i = 0; i < 15; ++i) {
        dialog->countDown();
        shown << dialog->m_secondsLabel->text();
    }
    EXPECT_EQ(shown, (QStringList{"14", "13", "12", "11", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1", "0"}));
    EXPECT_EQ(dialog->outcome(), ReconnectDialog::Outcome::Undecided);
    EXPECT_EQ(Heartbeat(), HeartbeatResult::Lost);   // nothing has been tried yet

    tick(1);
    EXPECT_EQ(dialog->outcome(), ReconnectDialog::Outcome::Reconnected);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), ReconnectDialog::ReconnectingCaption());
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(quits, 0);
    // The same operator, without a new login.
    auto fetched = FetchDataSet(0, QStringLiteral("aa_company a"), QStringLiteral("companyid"),
                                QStringLiteral("companyid asc"), 1, QString());
    EXPECT_TRUE(fetched)
        << fetched.message().toStdString();
}

TEST_F(RepeatLinkTest, UndecidedItCannotBeDismissed)
{
    // Escape, reject() and close() are separate ways out of a dialog, and each must be refused
    // while the outcome is undecided.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    dialog->reject();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->close());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->outcome(), ReconnectDialog::Outcome::Undecided);
}

TEST_F(RepeatLinkTest, AFailedAutomaticReconnectOffersTheManualOne)
{
    client->server.stop();
    // Must be set before the ticks, because the question is asked and answered inside the
    // sixteenth.
    answer = true;
    // Fifteen ticks take the label from 15 to 0, and one more makes the attempt.
    tick(16);
    EXPECT_EQ(questions, QStringList{ReconnectDialog::AutoFailedQuestion()});
    EXPECT_TRUE(dialog->m_manualConnectButton->isEnabled());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->outcome(), ReconnectDialog::Outcome::Undecided);

    // Back in time for the manual try.
    client->server.start();
    dialog->m_manualConnectButton->click();
    EXPECT_EQ(dialog->outcome(), ReconnectDialog::Outcome::Reconnected);
    EXPECT_EQ(quits, 0);
}

TEST_F(RepeatLinkTest, FailuresEndTheProgram)
{
    client->server.stop();
    // Declining the manual try ends the program within the same tick.
    answer = false;
    tick(16);
    EXPECT_EQ(dialog->outcome(), ReconnectDialog::Outcome::Failed);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(RepeatLinkTest, AFailedManualReconnectSaysWhyAndEnds)
{
    client->server.stop();
    answer = true;
    tick(16);
    dialog->m_manualConnectButton->click();
    EXPECT_EQ(dialog->outcome(), ReconnectDialog::Outcome::Failed);
    EXPECT_EQ(quits, 1);
    // Exactly one message: the automatic failure is reported through the question, and only the
    // manual one through info.
    ASSERT_EQ(infos.size(), 1);
    EXPECT_EQ(infos[0], ConnectFailedMessage());
}

TEST_F(RepeatLinkTest, ExitEndsTheProgram)
{
    // Leaving during the countdown gives the same outcome as a failed reconnect.
    dialog->m_exitButton->click();
    EXPECT_EQ(dialog->outcome(), ReconnectDialog::Outcome::Failed);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(dialog->isVisible());
}

} // namespace
