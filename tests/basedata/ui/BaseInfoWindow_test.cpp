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
#include <gtest/gtest.h>

namespace {

class BaseInfoWindow : public BaseDataListTest<DictionaryWindow, DictionaryEntryDialog>
{
protected:
    QTreeWidget *tree() const override { return window->ListView()->m_tree; }
    // The rows of a table on the server: name -> namecode|1 or 0 (the flag).
    QMap<QString, QString> serverRows(const QString &table)
    {
        return ServerRows(table, "name asc", [](const rpc::DataSet &d) {
            return d.text("namecode") + "|" + QString::number(int(d.field("defaultflag").toInt() != 0));
        });
    }
};

TEST_F(BaseInfoWindow, ShowsTheFirstListAndSwitchesTables)
{
    open();
    ASSERT_EQ(window->TreeView1->topLevelItemCount(), 3);
    EXPECT_EQ(window->TreeView1->currentItem()->text(0), "收款方式");
    EXPECT_EQ(window->List.table, "aa_chargetype");
    ASSERT_EQ(tree()->topLevelItemCount(), 4);
    const int cash = rowOf("现金");
    ASSERT_GE(cash, 0);
    EXPECT_EQ(sub(cash, BaseInfoTick), "√");
    EXPECT_EQ(sub(cash, BaseInfoFlag), "-1");
    EXPECT_EQ(sub(cash, BaseInfoMark), "-99");
    EXPECT_GT(sub(cash, BaseInfoKey).toInt(), 0);
    const int wechat = rowOf("微信");
    EXPECT_EQ(sub(wechat, BaseInfoTick), "");
    EXPECT_EQ(sub(wechat, BaseInfoFlag), "0");
    EXPECT_TRUE(row(0)->isSelected());
    // Only the three visible columns; the keys are hidden.
    EXPECT_FALSE(tree()->isColumnHidden(2));
    EXPECT_TRUE(tree()->isColumnHidden(3));
    EXPECT_TRUE(tree()->isColumnHidden(5));

    window->SelectNode("常用短信");
    EXPECT_EQ(window->List.table, "aa_phrase");
    EXPECT_EQ(window->List.key, "phraseid");
    EXPECT_EQ(window->List.label, "短信");
    EXPECT_EQ(tree()->topLevelItemCount(), 2);
    EXPECT_GE(rowOf("感谢您按时交纳水费。"), 0);

    // A failed read under another node leaves none of the old rows behind.
    Session().Proxy.reset();
    window->SelectNode("单据备注");
    EXPECT_EQ(window->List.table, "aa_remark");
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
}

TEST_F(BaseInfoWindow, AddsEntriesWithTheirPinyinCodeAndFlag)
{
    open();
    script = [this](DictionaryEntryDialog &e) {
        EXPECT_EQ(e.windowTitle(), "方式");
        EXPECT_EQ(e.NameLabel->text(), "方式：");
        EXPECT_TRUE(e.SaveNewButton->isEnabled());
        e.Edit1->setText("刷卡");
        e.EditExit();
        EXPECT_EQ(e.Edit2->text(), "SK");
        e.CheckBox1->setChecked(true);
        e.SaveNewClick();
        // The form is empty again for the next entry, in add mode.
        EXPECT_EQ(e.Edit1->text(), "");
        EXPECT_EQ(e.Edit2->text(), "");
        EXPECT_FALSE(e.CheckBox1->isChecked());
        EXPECT_EQ(e.EditorMode, 0);

        // A typed code is kept; a duplicate is refused with the typed values kept.
        e.Edit1->setText("现金");
        e.Edit2->setText("MY");
        e.EditExit();
        EXPECT_EQ(e.Edit2->text(), "MY");
        e.SaveExitClick();
        EXPECT_TRUE(e.isVisible());
        EXPECT_EQ(e.Edit1->text(), "现金");

        // Blanks only are no name.
        e.Edit1->setText("   ");
        e.SaveNewClick();
        EXPECT_TRUE(e.isVisible());
    };
    window->SpBtAddClick();
    ASSERT_EQ(editorRuns, 1);
    ASSERT_EQ(infos.size(), 2) << infos.join("|").toStdString();
    EXPECT_FALSE(infos[0].isEmpty());
    EXPECT_EQ(infos[1], "方式不能为空，请重新输入！");

    ASSERT_EQ(tree()->topLevelItemCount(), 5);
    const int card = rowOf("刷卡");
    ASSERT_GE(card, 0);
    EXPECT_TRUE(row(card)->isSelected());
    EXPECT_EQ(sub(card, BaseInfoCode), "SK");
    EXPECT_EQ(sub(card, BaseInfoTick), "√");
    EXPECT_EQ(sub(card, BaseInfoFlag), "-1");
    EXPECT_EQ(sub(card, BaseInfoMark), "-99");
    EXPECT_GT(sub(card, BaseInfoKey).toInt(), 0);
    const auto rows = serverRows("aa_chargetype");
    EXPECT_EQ(rows.value("刷卡"), "SK|1");
    // The client sets the flag of the edited entry only.
    EXPECT_EQ(rows.value("现金"), "|1");
    EXPECT_EQ(rows.size(), 5);
}

TEST_F(BaseInfoWindow, ModifiesOnlyWhatChangedAndRewritesTheRow)
{
    open();
    const int wechat = rowOf("微信");
    const QString key = sub(wechat, BaseInfoKey);
    select(wechat);
    script = [](DictionaryEntryDialog &e) {
        EXPECT_EQ(e.EditorMode, 1);
        EXPECT_EQ(e.Edit1->text(), "微信");
        EXPECT_FALSE(e.CheckBox1->isChecked());
        EXPECT_FALSE(e.Changed());
        e.CheckBox1->setChecked(true);
        e.Edit2->setText("W'X");
        e.SaveExitClick();
        EXPECT_FALSE(e.isVisible());
    };
    window->SpBtEditClick();
    EXPECT_TRUE(infos.isEmpty()) << infos.join("|").toStdString();
    EXPECT_EQ(sub(wechat, -1), "微信");
    EXPECT_EQ(sub(wechat, BaseInfoCode), "W'X");
    EXPECT_EQ(sub(wechat, BaseInfoTick), "√");
    EXPECT_EQ(sub(wechat, BaseInfoFlag), "-1");
    EXPECT_EQ(sub(wechat, BaseInfoKey), key);
    EXPECT_EQ(serverRows("aa_chargetype").value("微信"), "W'X|1");

    // Renaming onto another entry is refused; the row keeps its name.
    script = [](DictionaryEntryDialog &e) {
        e.Edit1->setText("现金");
        e.SaveExitClick();
        EXPECT_TRUE(e.isVisible());
        // Saving without a change succeeds without the server and closes.
        e.Edit1->setText("微信");
        Session().Proxy.reset();
        e.SaveExitClick();
        EXPECT_FALSE(e.isVisible());
    };
    window->SpBtEditClick();
    ASSERT_EQ(infos.size(), 1);
    EXPECT_EQ(sub(wechat, -1), "微信");
}

TEST_F(BaseInfoWindow, AsksBeforeChangesAreLost)
{
    open();
    select(0);
    script = [this](DictionaryEntryDialog &e) {
        e.reject();   // Esc right away
        EXPECT_FALSE(e.isVisible());
        EXPECT_TRUE(questions.isEmpty());
        e.show();
        e.Edit2->setText("XX");
        saveAnswer = QMessageBox::Cancel;
        e.reject();
        EXPECT_TRUE(e.isVisible());
        EXPECT_EQ(e.Edit2->text(), "XX");
        saveAnswer = QMessageBox::No;
        e.reject();
        EXPECT_FALSE(e.isVisible());
        ASSERT_EQ(questions, QStringList({"当前数据已更改，是否保存？", "当前数据已更改，是否保存？"}));
        // 取消退出 drops the change without a question.
        e.show();
        e.Edit2->setText("YY");
        e.CancelClick();
        EXPECT_FALSE(e.isVisible());
        EXPECT_EQ(questions.size(), 2);
        // Yes saves first and closes only when the save succeeded.
        e.show();
        e.Edit1->setText(" ");
        saveAnswer = QMessageBox::Yes;
        e.reject();
        EXPECT_TRUE(e.isVisible());
        e.Edit1->setText(ServerListView::subItem(e.OwnerItem, -1));
        e.Edit2->setText("ZZ");
        e.reject();
        EXPECT_FALSE(e.isVisible());
    };
    const QString name = sub(0, -1);
    window->SpBtEditClick();
    EXPECT_EQ(sub(0, BaseInfoCode), "ZZ");
    EXPECT_TRUE(serverRows("aa_chargetype").value(name).startsWith("ZZ|"));
}

TEST_F(BaseInfoWindow, WalksTheListAndSavesNewFromAModifiedRecord)
{
    open();
    select(2);
    const QString second = sub(1, -1), third = sub(2, -1), last = sub(3, -1);
    script = [&](DictionaryEntryDialog &e) {
        EXPECT_EQ(e.Edit1->text(), third);
        e.PriorClick();
        EXPECT_EQ(e.Edit1->text(), second);
        EXPECT_TRUE(row(1)->isSelected());
        e.NextClick();
        e.NextClick();
        EXPECT_EQ(e.Edit1->text(), last);
        e.NextClick();   // the last row stays
        EXPECT_EQ(e.Edit1->text(), last);
        EXPECT_EQ(e.EditorMode, 1);
        // 保存新增 inserts the shown values as a new entry and leaves add mode.
        e.Edit1->setText("支票");
        e.Edit2->clear();
        e.CheckBox1->setChecked(false);
        e.EditExit();
        e.SaveNewClick();
        EXPECT_EQ(e.EditorMode, 0);
        e.Edit1->setText("汇款");
        e.EditExit();
        e.SaveExitClick();
        EXPECT_FALSE(e.isVisible());
    };
    window->SpBtEditClick();
    EXPECT_TRUE(infos.isEmpty()) << infos.join("|").toStdString();
    const auto rows = serverRows("aa_chargetype");
    EXPECT_EQ(rows.size(), 6);
    EXPECT_TRUE(rows.contains(last));
    EXPECT_EQ(rows.value("支票"), "ZP|0");
    EXPECT_EQ(rows.value("汇款"), "HK|0");
    EXPECT_EQ(tree()->topLevelItemCount(), 6);

    // An editor in add mode on the last row stays in add mode.
    select(5);
    script = [](DictionaryEntryDialog &e) {
        e.NextClick();
        EXPECT_EQ(e.EditorMode, 0);
        EXPECT_EQ(e.Edit1->text(), "");
    };
    window->SpBtAddClick();
}

TEST_F(BaseInfoWindow, DeletesOneOrAll)
{
    open();
    const QString first = sub(0, -1);
    answer = false;
    window->SpBtDeleteClick();
    EXPECT_EQ(questions, QStringList{"是否确定删除数据？"});
    EXPECT_EQ(tree()->topLevelItemCount(), 4);
    answer = true;
    window->SpBtDeleteClick();
    EXPECT_EQ(tree()->topLevelItemCount(), 3);
    EXPECT_EQ(rowOf(first), -1);
    EXPECT_FALSE(serverRows("aa_chargetype").contains(first));

    window->SelectNode("常用短信");
    questions.clear();
    window->N4Click();
    EXPECT_EQ(questions, QStringList{"是否确定删除所有数据？"});
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    EXPECT_TRUE(serverRows("aa_phrase").isEmpty());
    // Nothing left: not even a question.
    window->N4Click();
    EXPECT_EQ(questions.size(), 1);
    EXPECT_TRUE(infos.isEmpty());
}

TEST_F(BaseInfoWindow, RefusesWithoutTheRights)
{
    open(2);   // 张明 may only browse the dictionary
    const QString prefix = "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->系统字典中添加【";
    window->SpBtAddClick();
    window->SpBtEditClick();
    window->SpBtDeleteClick();
    window->N4Click();
    window->N8Click();
    EXPECT_EQ(infos, (QStringList{prefix + "新增】权限！", prefix + "修改】权限！", prefix + "删除】权限！",
                                  prefix + "删除】权限！", prefix + "导出】权限！"}));
    EXPECT_EQ(editorRuns, 0);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(serverRows("aa_chargetype").size(), 4);

    // With 新增 but not 修改: 保存退出 is off, and a changed record closes without a question.
    Session().OperatorRights = "0100102,0100103";
    select(0);
    script = [this](DictionaryEntryDialog &e) {
        EXPECT_TRUE(e.SaveNewButton->isEnabled());
        EXPECT_FALSE(e.SaveExitButton->isEnabled());
        e.EditorMode = 1;
        e.ShowRecord(1);
        e.Edit2->setText("QQ");
        e.reject();
        EXPECT_FALSE(e.isVisible());
        EXPECT_TRUE(questions.isEmpty());
    };
    window->SpBtAddClick();
}

} // namespace
