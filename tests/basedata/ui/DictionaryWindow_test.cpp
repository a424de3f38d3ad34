// 系统字典 against the stand-in server: the demo lists 收款方式 (现金 the
// default, 微信, 支付宝, 银行转账), 单据备注 and 常用短信 (two phrases).

#include "BaseDataWindowTest.h"
#include "basedata/ui/DictionaryWindow.h"
#include "basedata/ui/DictionaryEntryDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

class DictionaryWindowTest : public BaseDataListTest<DictionaryWindow, DictionaryEntryDialog>
{
protected:
    ServerListView *list() const override { return window->listView(); }
    // The rows of a table on the server: name -> namecode|1 or 0 (the flag).
    QMap<QString, QString> serverRows(const QString &table)
    {
        return ServerRows(table, "name asc", [](const rpc::DataSet &d) {
            return d.text("namecode") + "|" + QString::number(int(d.field("defaultflag").toInt() != 0));
        });
    }
};

TEST_F(DictionaryWindowTest, ShowsTheFirstListAndSwitchesTables)
{
    open();
    ASSERT_EQ(window->m_listsTree->topLevelItemCount(), 3);
    EXPECT_EQ(window->m_listsTree->currentItem()->text(0), "收款方式");
    EXPECT_EQ(window->m_list.table, "aa_chargetype");
    ASSERT_EQ(shownRows(), 4);
    const int cash = rowOf("现金");
    ASSERT_GE(cash, 0);
    EXPECT_EQ(cell(cash, DictionaryTick), "√");
    EXPECT_EQ(keyOf(cash, DictionaryFlag), "-1");
    EXPECT_EQ(keyOf(cash, DictionaryMark), "-99");
    EXPECT_GT(keyOf(cash, DictionaryKey).toInt(), 0);
    const int wechat = rowOf("微信");
    EXPECT_EQ(cell(wechat, DictionaryTick), "");
    EXPECT_EQ(keyOf(wechat, DictionaryFlag), "0");
    EXPECT_TRUE(selected(0));
    // Only the three visible columns; the keys are no columns.
    EXPECT_EQ(list()->model()->columnCount(), 3);

    window->selectList("常用短信");
    EXPECT_EQ(window->m_list.table, "aa_phrase");
    EXPECT_EQ(window->m_list.key, "phraseid");
    EXPECT_EQ(window->m_list.label, "短信");
    EXPECT_EQ(shownRows(), 2);
    EXPECT_GE(rowOf("感谢您按时交纳水费。"), 0);

    // A failed read under another node leaves none of the old rows behind.
    Session().Proxy.reset();
    window->selectList("单据备注");
    EXPECT_EQ(window->m_list.table, "aa_remark");
    EXPECT_EQ(shownRows(), 0);
}

TEST_F(DictionaryWindowTest, AddsEntriesWithTheirPinyinCodeAndFlag)
{
    open();
    script = [this](DictionaryEntryDialog &e) {
        EXPECT_EQ(e.windowTitle(), "方式");
        EXPECT_EQ(e.m_nameLabel->text(), "方式：");
        EXPECT_TRUE(e.m_saveNewButton->isEnabled());
        e.m_nameEdit->setText("刷卡");
        e.fillCodeFromName();
        EXPECT_EQ(e.m_codeEdit->text(), "SK");
        e.m_defaultFlagBox->setChecked(true);
        e.saveNew();
        // The form is empty again for the next entry, in add mode.
        EXPECT_EQ(e.m_nameEdit->text(), "");
        EXPECT_EQ(e.m_codeEdit->text(), "");
        EXPECT_FALSE(e.m_defaultFlagBox->isChecked());
        EXPECT_EQ(e.m_mode, BaseDataEditor::Mode::Add);

        // A typed code is kept; a duplicate is refused with the typed values kept.
        e.m_nameEdit->setText("现金");
        e.m_codeEdit->setText("MY");
        e.fillCodeFromName();
        EXPECT_EQ(e.m_codeEdit->text(), "MY");
        e.saveAndClose();
        EXPECT_TRUE(e.isVisible());
        EXPECT_EQ(e.m_nameEdit->text(), "现金");

        // Blanks only are no name.
        e.m_nameEdit->setText("   ");
        e.saveNew();
        EXPECT_TRUE(e.isVisible());
    };
    window->addEntry();
    ASSERT_EQ(editorRuns, 1);
    ASSERT_EQ(infos.size(), 2) << infos.join("|").toStdString();
    EXPECT_FALSE(infos[0].isEmpty());
    EXPECT_EQ(infos[1], "方式不能为空，请重新输入！");

    ASSERT_EQ(shownRows(), 5);
    const int card = rowOf("刷卡");
    ASSERT_GE(card, 0);
    EXPECT_TRUE(selected(card));
    EXPECT_EQ(cell(card, DictionaryCode), "SK");
    EXPECT_EQ(cell(card, DictionaryTick), "√");
    EXPECT_EQ(keyOf(card, DictionaryFlag), "-1");
    EXPECT_EQ(keyOf(card, DictionaryMark), "-99");
    EXPECT_GT(keyOf(card, DictionaryKey).toInt(), 0);
    const auto rows = serverRows("aa_chargetype");
    EXPECT_EQ(rows.value("刷卡"), "SK|1");
    // The client sets the flag of the edited entry only.
    EXPECT_EQ(rows.value("现金"), "|1");
    EXPECT_EQ(rows.size(), 5);
}

TEST_F(DictionaryWindowTest, ModifiesOnlyWhatChangedAndRewritesTheRow)
{
    open();
    const int wechat = rowOf("微信");
    const QString key = keyOf(wechat, DictionaryKey);
    select(wechat);
    script = [](DictionaryEntryDialog &e) {
        EXPECT_EQ(e.m_mode, BaseDataEditor::Mode::Modify);
        EXPECT_EQ(e.m_nameEdit->text(), "微信");
        EXPECT_FALSE(e.m_defaultFlagBox->isChecked());
        EXPECT_FALSE(e.hasChanges());
        e.m_defaultFlagBox->setChecked(true);
        e.m_codeEdit->setText("W'X");
        e.saveAndClose();
        EXPECT_FALSE(e.isVisible());
    };
    window->editEntry();
    EXPECT_TRUE(infos.isEmpty()) << infos.join("|").toStdString();
    EXPECT_EQ(cell(wechat, 0), "微信");
    EXPECT_EQ(cell(wechat, DictionaryCode), "W'X");
    EXPECT_EQ(cell(wechat, DictionaryTick), "√");
    EXPECT_EQ(keyOf(wechat, DictionaryFlag), "-1");
    EXPECT_EQ(keyOf(wechat, DictionaryKey), key);
    EXPECT_EQ(serverRows("aa_chargetype").value("微信"), "W'X|1");

    // Renaming onto another entry is refused; the row keeps its name.
    script = [](DictionaryEntryDialog &e) {
        e.m_nameEdit->setText("现金");
        e.saveAndClose();
        EXPECT_TRUE(e.isVisible());
        // Saving without a change succeeds without the server and closes.
        e.m_nameEdit->setText("微信");
        Session().Proxy.reset();
        e.saveAndClose();
        EXPECT_FALSE(e.isVisible());
    };
    window->editEntry();
    ASSERT_EQ(infos.size(), 1);
    EXPECT_EQ(cell(wechat, 0), "微信");
}

TEST_F(DictionaryWindowTest, AsksBeforeChangesAreLost)
{
    open();
    select(0);
    script = [this](DictionaryEntryDialog &e) {
        e.reject();   // Esc right away
        EXPECT_FALSE(e.isVisible());
        EXPECT_TRUE(questions.isEmpty());
        e.show();
        e.m_codeEdit->setText("XX");
        saveAnswer = QMessageBox::Cancel;
        e.reject();
        EXPECT_TRUE(e.isVisible());
        EXPECT_EQ(e.m_codeEdit->text(), "XX");
        saveAnswer = QMessageBox::No;
        e.reject();
        EXPECT_FALSE(e.isVisible());
        ASSERT_EQ(questions, QStringList({"当前数据已更改，是否保存？", "当前数据已更改，是否保存？"}));
        // 取消退出 drops the change without a question.
        e.show();
        e.m_codeEdit->setText("YY");
        e.cancel();
        EXPECT_FALSE(e.isVisible());
        EXPECT_EQ(questions.size(), 2);
        // Yes saves first and closes only when the save succeeded.
        e.show();
        e.m_nameEdit->setText(" ");
        saveAnswer = QMessageBox::Yes;
        e.reject();
        EXPECT_TRUE(e.isVisible());
        e.m_nameEdit->setText(e.m_ownerList->text(e.m_shownRow, DictionaryName));
        e.m_codeEdit->setText("ZZ");
        e.reject();
        EXPECT_FALSE(e.isVisible());
    };
    const QString name = cell(0, 0);
    window->editEntry();
    EXPECT_EQ(cell(0, DictionaryCode), "ZZ");
    EXPECT_TRUE(serverRows("aa_chargetype").value(name).startsWith("ZZ|"));
}

TEST_F(DictionaryWindowTest, WalksTheListAndSavesNewFromAModifiedRecord)
{
    open();
    select(2);
    const QString second = cell(1, 0), third = cell(2, 0), last = cell(3, 0);
    script = [&](DictionaryEntryDialog &e) {
        EXPECT_EQ(e.m_nameEdit->text(), third);
        e.showPrior();
        EXPECT_EQ(e.m_nameEdit->text(), second);
        EXPECT_TRUE(selected(1));
        e.showNext();
        e.showNext();
        EXPECT_EQ(e.m_nameEdit->text(), last);
        e.showNext();   // the last row stays
        EXPECT_EQ(e.m_nameEdit->text(), last);
        EXPECT_EQ(e.m_mode, BaseDataEditor::Mode::Modify);
        // 保存新增 inserts the shown values as a new entry and leaves add mode.
        e.m_nameEdit->setText("支票");
        e.m_codeEdit->clear();
        e.m_defaultFlagBox->setChecked(false);
        e.fillCodeFromName();
        e.saveNew();
        EXPECT_EQ(e.m_mode, BaseDataEditor::Mode::Add);
        e.m_nameEdit->setText("汇款");
        e.fillCodeFromName();
        e.saveAndClose();
        EXPECT_FALSE(e.isVisible());
    };
    window->editEntry();
    EXPECT_TRUE(infos.isEmpty()) << infos.join("|").toStdString();
    const auto rows = serverRows("aa_chargetype");
    EXPECT_EQ(rows.size(), 6);
    EXPECT_TRUE(rows.contains(last));
    EXPECT_EQ(rows.value("支票"), "ZP|0");
    EXPECT_EQ(rows.value("汇款"), "HK|0");
    EXPECT_EQ(shownRows(), 6);

    // An editor in add mode on the last row stays in add mode.
    select(5);
    script = [](DictionaryEntryDialog &e) {
        e.showNext();
        EXPECT_EQ(e.m_mode, BaseDataEditor::Mode::Add);
        EXPECT_EQ(e.m_nameEdit->text(), "");
    };
    window->addEntry();
}

TEST_F(DictionaryWindowTest, DeletesOneOrAll)
{
    open();
    const QString first = cell(0, 0);
    answer = false;
    window->deleteEntry();
    EXPECT_EQ(questions, QStringList{"是否确定删除数据？"});
    EXPECT_EQ(shownRows(), 4);
    answer = true;
    window->deleteEntry();
    EXPECT_EQ(shownRows(), 3);
    EXPECT_EQ(rowOf(first), -1);
    EXPECT_FALSE(serverRows("aa_chargetype").contains(first));

    window->selectList("常用短信");
    questions.clear();
    window->deleteAllEntries();
    EXPECT_EQ(questions, QStringList{"是否确定删除所有数据？"});
    EXPECT_EQ(shownRows(), 0);
    EXPECT_TRUE(serverRows("aa_phrase").isEmpty());
    // Nothing left: not even a question.
    window->deleteAllEntries();
    EXPECT_EQ(questions.size(), 1);
    EXPECT_TRUE(infos.isEmpty());
}

// F5 reads the list again wherever the keyboard is in the window: in the
// list itself no second F5 of the list's own may stand against the window's.
TEST_F(DictionaryWindowTest, F5ReadsTheListAgainFromTheListAndFromTheTree)
{
    open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    for (QWidget *focus : {static_cast<QWidget *>(list()->m_tree), static_cast<QWidget *>(window->m_listsTree)}) {
        list()->removeRows({list()->rowAt(0)});
        ASSERT_EQ(shownRows(), 3);
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_F5);
        EXPECT_EQ(shownRows(), 4) << focus->objectName().toStdString();
    }
}

TEST_F(DictionaryWindowTest, RefusesWithoutTheRights)
{
    open(2);   // 张明 may only browse the dictionary
    const QString prefix = "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->系统字典中添加【";
    window->addEntry();
    window->editEntry();
    window->deleteEntry();
    window->deleteAllEntries();
    window->exportList();
    EXPECT_EQ(infos, (QStringList{prefix + "新增】权限！", prefix + "修改】权限！", prefix + "删除】权限！",
                                  prefix + "删除】权限！", prefix + "导出】权限！"}));
    EXPECT_EQ(editorRuns, 0);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(serverRows("aa_chargetype").size(), 4);

    // With 新增 but not 修改: 保存退出 is off, and a changed record closes without a question.
    Session().OperatorRights = "0100102,0100103";
    select(0);
    script = [this](DictionaryEntryDialog &e) {
        EXPECT_TRUE(e.m_saveNewButton->isEnabled());
        EXPECT_FALSE(e.m_saveExitButton->isEnabled());
        e.m_mode = BaseDataEditor::Mode::Modify;
        e.showRecord(BaseDataEditor::Show::SelectedRow);
        e.m_codeEdit->setText("QQ");
        e.reject();
        EXPECT_FALSE(e.isVisible());
        EXPECT_TRUE(questions.isEmpty());
    };
    window->addEntry();
}

} // namespace
