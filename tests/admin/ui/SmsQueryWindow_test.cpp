// 短信查询, offscreen, against the stand-in server.

#include "../../core/OperatorSession.h"
#include "admin/SmsQueue.h"
#include "admin/ui/SmsQueryWindow.h"
#include "core/DataFetch.h"
#include "core/SharedResources.h"
#include "core/ui/ServerListView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Three messages queued today by the administrator; the demo's older ones
// were queued days ago.
class SmsQueryWindowTest : public ::testing::Test
{
protected:
    // The shared resources and a login have to exist before QueueSms runs, so the order here is
    // fixed. A failed ASSERT ends SetUp, and gtest then skips the test body but still runs
    // TearDown.
    void SetUp() override
    {
        createSharedResources(op.home.path());
        op.login(1);
        // Queued in the order 甲, 乙, 丙, which is why the tests expect 丙 on top. The quote in O'Neil
        // is there for the keyword search.
        const char *const messages[][2] = {{"王一", "甲：本月水费"}, {"王二", "乙：O'Neil 水费"}, {"王三", "丙：交费提醒"}};
        for (const auto &[name, text] : messages) {
            const QueuedSms sms{0, QStringLiteral("13900000061"), QString::fromUtf8(name), QString::fromUtf8(text)};
            ASSERT_EQ(QueueSms(SmsSource::ManualNumbers, {sms}).value(), QString());
        }
        Session().PageSize = 100;
    }
    void TearDown() override
    {
        // The window has to go first: fixture members are destroyed after TearDown, so without
        // this reset it would outlive the shared resources.
        window.reset();
        destroySharedResources();
    }

    // Call it after the login the test wants. The hooks go in before anything is clicked, so
    // messages land in the lists and a question is answered with yes instead of waiting for a
    // user.
    void open()
    {
        window = std::make_unique<SmsQueryWindow>();
        window->prompts.info = [this](const QString &t) { infos << t; };
        window->prompts.confirm = [this](const QString &q) {
            questions << q;
            return true;
        };
        window->showFailures = [this](const QString &lines) { failures << lines; };
        window->show();
    }
    QStringList contents() const
    {
        QStringList out;
        // rowsInOrder gives the rows as displayed, so the result follows sorting as well as
        // loading.
        for (int row : window->m_list->rowsInOrder())
            out << window->m_list->key(row, SmsQueryWindow::ContentKey);
        return out;
    }
    // Gives the three messages' texts to staff 3 (李芳) and her the delete right.
    void handToAccountant(const QString &where)
    {
        // The id and the name change together, on the rows matching where, so a test can leave
        // other messages with their owner.
        op.writeServerData(QStringLiteral("oa_sms"), QStringLiteral("opid = 3, opname = '李芳'"), where);
    }

    OperatorSession op;
    std::unique_ptr<SmsQueryWindow> window;
    // Filled through the this captured in open(). They are declared after window and so die before
    // it, which is harmless because TearDown has already reset the window.
    QStringList infos, questions, failures;
};

TEST_F(SmsQueryWindowTest, TodaysMessagesNewestFirstWithTheTextOfTheSelectedOne)
{
    open();
    EXPECT_EQ(window->m_rangeBox->currentText(), QStringLiteral("今日短信"));
    EXPECT_EQ(contents(), (QStringList{"丙：交费提醒", "乙：O'Neil 水费", "甲：本月水费"}));
    EXPECT_EQ(window->m_textMemo->toPlainText(), QStringLiteral("丙：交费提醒"));
    EXPECT_EQ(window->m_list->panelText(0), QStringLiteral("总记录：3"));
    EXPECT_EQ(window->m_list->text(window->m_list->rowAt(0), 2), QStringLiteral("admin"));
    EXPECT_EQ(window->m_list->text(window->m_list->rowAt(0), 7), QStringLiteral("手动发送"));
    // Compares the date prefix alone, because the time of day differs from run to run.
    EXPECT_TRUE(window->m_list->text(window->m_list->rowAt(0), 1).startsWith(QDate::currentDate().toString("yyyy-MM-dd")));
    // rowAt turns a display position into the row that text(), selectRow() and isChecked() take.
    // Position 2 is the oldest message.
    window->m_list->selectRow(window->m_list->rowAt(2));
    EXPECT_EQ(window->m_textMemo->toPlainText(), QStringLiteral("甲：本月水费"));

    // The first header click sorts A to Z (王一, 王三, 王二 by code unit).
    window->m_list->sortByColumn(4);
    // The second characters are U+4E00, U+4E09 and U+4E8C, so 丙, whose contact is 王三, comes
    // between the other two.
    EXPECT_EQ(contents(), (QStringList{"甲：本月水费", "丙：交费提醒", "乙：O'Neil 水费"}));
    // Space ticks the selected row of the sorted list, and the count follows the boxes.
    const int second = window->m_list->rowAt(1);
    window->m_list->selectRow(second);
    QTest::keyClick(window->m_list->m_tree, Qt::Key_Space);
    EXPECT_TRUE(window->m_list->isChecked(second));
    EXPECT_EQ(window->m_list->panelText(4), QStringLiteral("已勾选：1"));
    QTest::keyClick(window->m_list->m_tree, Qt::Key_Space);
    EXPECT_FALSE(window->m_list->isChecked(second));
    EXPECT_EQ(window->m_list->panelText(4), QStringLiteral("已勾选：0"));
}

// 短信内容 shows the selected message after every load, and nothing when
// the load brings no row: never the text of a message no longer listed.
TEST_F(SmsQueryWindowTest, EveryLoadShowsTheSelectedMessagesTextOrNone)
{
    open();
    window->activateWindow();
    // A widget gets the application's focus only in an active window. Without the wait,
    // focusWidget() could be null when F5 is sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Starts on the oldest message, so the first reload has to replace its text with that of the
    // newest.
    window->m_list->selectRow(window->m_list->rowAt(2));
    ASSERT_EQ(window->m_textMemo->toPlainText(), QStringLiteral("甲：本月水费"));
    auto refreshWithF5 = [this] {
        window->m_list->m_tree->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    };
    auto refreshFromPopup = [this] { window->m_list->m_refreshAction->trigger(); };

    struct Case {
        const char *name;
        std::function<void()> change;   // on the server, by another operator
        std::function<void()> load;
        QString shown;
        int rows;
    };
    // The cases build on one another: the second deletes the rows the first one edited, and the
    // third reloads the list the second one emptied. Reordering them changes the expected values.
    const std::vector<Case> cases{
        {"F5, the newest text changed",
         [this] { op.writeServerData("oa_sms", "content = '丙：已改'", "content = '丙：交费提醒'"); }, refreshWithF5,
         QStringLiteral("丙：已改"), 3},
        {"刷新, today's messages all deleted", [this] { op.deleteServerData("oa_sms", "mobile = '13900000061'"); },
         refreshFromPopup, QString(), 0},
        {"F5 on the empty page", [] {}, refreshWithF5, QString(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        c.load();
        EXPECT_EQ(window->m_list->rowCount(), c.rows);
        EXPECT_EQ(window->m_textMemo->toPlainText(), c.shown);
    }
}

TEST_F(SmsQueryWindowTest, AKeywordWithAQuoteThenARangeDropsTheKeywordAndKeepsItInTheBox)
{
    open();
    QTest::keyClicks(window->m_keywordEdit, QStringLiteral("O'Neil"));
    QTest::keyClick(window->m_keywordEdit, Qt::Key_Return);
    EXPECT_EQ(contents(), QStringList{"乙：O'Neil 水费"});
    window->m_rangeBox->setCurrentIndex(2);
    // Called directly after the index is set. Index 2 is the range without a date limit.
    window->chooseRange();
    EXPECT_EQ(window->m_keywordEdit->text(), QStringLiteral("O'Neil"));
    // All messages: the demo's older ones too.
    EXPECT_GT(contents().size(), 3);
    // The box still holds O'Neil, so an explicit search applies it again, now within the wider
    // range.
    window->search();
    EXPECT_EQ(contents(), QStringList{"乙：O'Neil 水费"});
    window->m_keywordEdit->clear();
    window->search();
    // More than three rows shows that the range survived both searches.
    EXPECT_GT(contents().size(), 3);
}

TEST_F(SmsQueryWindowTest, AnOperatorSeesAndDeletesOnlyHisOwnMessages)
{
    // A fourth message carries her name but is the administrator's.
    ASSERT_EQ(QueueSms(SmsSource::ManualNumbers, {QueuedSms{0, QStringLiteral("13900000062"), QString(), QStringLiteral("丁：别人的")}}).value(),
              QString());
    // Changes the name but not opid. The message is then missing from her list below, so ownership
    // goes by the id.
    op.writeServerData(QStringLiteral("oa_sms"), QStringLiteral("opname = '李芳'"), QStringLiteral("content like '丁%'"));
    handToAccountant(QStringLiteral("content not like '丁%'"));
    {
        // Adds the right straight to the server's account database. The block ends the database
        // object's life before she logs in.
        localdb::LocalDb db(QDir(op.server.dataDir()).filePath(QStringLiteral("account_1.db")));
        db.exec(QStringLiteral("insert into xt_authoritydetail (staffid, tablecode) values (3, '0101105')"));
    }
    op.login(3);
    open();
    EXPECT_EQ(contents(), (QStringList{"丙：交费提醒", "乙：O'Neil 水费", "甲：本月水费"}));

    // One of the three becomes another's between the load and the delete:
    // two leave the list, the refused one stays with its reason.
    window->m_list->checkAll();
    EXPECT_EQ(window->m_list->panelText(4), QStringLiteral("已勾选：3"));
    // Changes opid alone, behind the window's back: the row is still listed and ticked when the
    // delete runs.
    op.writeServerData(QStringLiteral("oa_sms"), QStringLiteral("opid = 1"), QStringLiteral("content like '乙%'"));
    window->deleteMessages();
    EXPECT_EQ(questions, QStringList{"是否确定删除？"});
    EXPECT_EQ(contents(), QStringList{"乙：O'Neil 水费"});
    // The refused message keeps its tick, so the count drops from 3 to 1 and not to 0.
    EXPECT_EQ(window->m_list->panelText(4), QStringLiteral("已勾选：1"));
    EXPECT_EQ(failures, QStringList{QStringLiteral("：操作被阻止！\r\n原因：只能删除自己发送的短信！\r\n")});
}

TEST_F(SmsQueryWindowTest, WithNothingTickedTheSelectedMessageAloneIsDeleted)
{
    open();
    window->m_list->selectRow(window->m_list->rowAt(1));
    window->deleteMessages();
    EXPECT_EQ(contents(), (QStringList{"丙：交费提醒", "甲：本月水费"}));
    // After the delete the selection is on the first row, and the text follows it.
    EXPECT_EQ(window->m_textMemo->toPlainText(), QStringLiteral("丙：交费提醒"));
    window->m_list->checkAll();
    window->deleteMessages();
    EXPECT_TRUE(contents().isEmpty());
    EXPECT_EQ(window->m_list->panelText(3), QStringLiteral("当前行：0"));
    EXPECT_EQ(window->m_list->panelText(4), QStringLiteral("已勾选：0"));
    EXPECT_TRUE(failures.isEmpty());

    op.login(2);   // 张明 may not delete
    // The window is rebuilt so that it opens under the new login.
    window.reset();
    open();
    window->deleteMessages();
    // Today's messages are gone by now, so the missing right is reported even with no row to
    // delete.
    EXPECT_EQ(infos.takeLast(),
              QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->短信查询中添加【删除】权限！"));
}

} // namespace
