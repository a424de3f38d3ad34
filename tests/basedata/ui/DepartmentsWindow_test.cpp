// 部门目录 against the stand-in server: the demo departments 营业厅 (王经理,
// D1), 收费一部, 收费二部, 抄表组 and 财务部.

#include "BaseDataWindowTest.h"
#include "basedata/ui/DepartmentsWindow.h"
#include "basedata/ui/DepartmentDialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Drives the department list window and its editor dialog, then checks both what the list shows
// and what the server holds. Each test calls open() first and, where the editor is involved, sets
// script before addDepartment or editDepartment, which runs those steps inside the dialog.
// Messages collect in infos, confirmations in questions and editor openings in editorRuns, so a
// test with several stages clears a list before reusing it. Role and rights are set through
// Session() after open().
class DepartmentsWindowTest : public BaseDataListTest<DepartmentsWindow, DepartmentDialog>
{
protected:
    ServerListView *list() const override { return window->m_listView; }
    // name -> namecode|controller|billmark|remark of every department on the server.
    QMap<QString, QString> serverRows()
    {
        // An empty field keeps its place between the bars, so 营业厅, with neither code nor remark,
        // reads "|王经理|D1|".
        return ServerRows("aa_department", "name asc", [](const rpc::DataSet &d) {
            return QStringList{d.text("namecode"), d.text("controller"), d.text("billmark"), d.text("remark")}.join('|');
        });
    }
};

TEST_F(DepartmentsWindowTest, ListsTheDepartmentsWithTheirKeys)
{
    open();
    ASSERT_EQ(shownRows(), 5);
    const int hall = rowOf("营业厅");
    ASSERT_GE(hall, 0);
    EXPECT_EQ(cell(hall, DepartmentController), "王经理");
    EXPECT_EQ(cell(hall, DepartmentBillmark), "D1");
    // toInt() gives 0 for empty or non-numeric text, so this also fails when the row carries no
    // key.
    EXPECT_GT(keyOf(hall, DepartmentKey).toInt(), 0);
    EXPECT_EQ(list()->model()->columnCount(), 5);
    EXPECT_TRUE(selected(0));

    // A failed refresh leaves no old rows behind and says why.
    Session().Proxy.reset();
    EXPECT_FALSE(window->loadDepartments());
    EXPECT_EQ(shownRows(), 0);
    EXPECT_FALSE(list()->failureNote().isEmpty());
}

TEST_F(DepartmentsWindowTest, AddsAndModifiesThroughTheEditor)
{
    open();
    script = [this](DepartmentDialog &e) {
        EXPECT_EQ(e.windowTitle(), "部门资料");
        // The quote would end an SQL string early if it were pasted in raw; the lookups below show
        // that it is stored as typed.
        e.m_nameEdit->setText("收费'三部");
        e.fillCodeFromName();
        EXPECT_EQ(e.m_codeEdit->text(), "SF'SB");
        e.m_managerEdit->setText("赵六");
        e.m_billMarkEdit->setText("D9");
        e.m_remarkEdit->setText("二楼");
        // Saving empties the inputs but stays in Add mode, so the next save meets an empty name.
        e.saveNew();
        EXPECT_EQ(e.m_nameEdit->text(), "");
        EXPECT_EQ(e.m_mode, BaseDataEditor::Mode::Add);
        // An empty name is refused before any request.
        e.saveAndClose();
        EXPECT_TRUE(e.isVisible());
    };
    window->addDepartment();
    EXPECT_EQ(infos, QStringList{"部门不能为空！"});
    const int added = rowOf("收费'三部");
    ASSERT_GE(added, 0);
    EXPECT_TRUE(selected(added));
    EXPECT_GT(keyOf(added, DepartmentKey).toInt(), 0);
    EXPECT_EQ(serverRows().value("收费'三部"), "SF'SB|赵六|D9|二楼");

    // Changing only 备注 writes that field; a rename onto another is refused.
    infos.clear();
    select(added);
    script = [](DepartmentDialog &e) {
        EXPECT_EQ(e.m_mode, BaseDataEditor::Mode::Modify);
        EXPECT_EQ(e.m_managerEdit->text(), "赵六");
        // 营业厅 already exists, so this save fails and leaves the dialog open for the second
        // attempt.
        e.m_nameEdit->setText("营业厅");
        e.saveAndClose();
        EXPECT_TRUE(e.isVisible());
        e.m_nameEdit->setText("收费'三部");
        e.m_remarkEdit->setText("三楼");
        e.saveAndClose();
        EXPECT_FALSE(e.isVisible());
    };
    window->editDepartment();
    ASSERT_EQ(infos.size(), 1);
    EXPECT_FALSE(infos[0].isEmpty());
    // The row number from before the edit is reused: the saved row must keep its place in the
    // list.
    EXPECT_EQ(cell(added, 0), "收费'三部");
    EXPECT_EQ(cell(added, DepartmentRemark), "三楼");
    const auto rows = serverRows();
    EXPECT_EQ(rows.value("收费'三部"), "SF'SB|赵六|D9|三楼");
    EXPECT_EQ(rows.value("营业厅"), "|王经理|D1|");
    // Five demo departments plus the one added; the refused rename created and removed nothing.
    EXPECT_EQ(rows.size(), 6);
}

TEST_F(DepartmentsWindowTest, EnterWalksTheInputsToTheFirstEnabledSave)
{
    open();
    Session().OperatorRole = "收款人";
    // With these rights the editor opens but save-and-new is disabled, so the Enter walk has to
    // end on save-and-exit.
    Session().OperatorRights = "0100402,0100404";
    select(0);
    script = [](DepartmentDialog &e) {
        e.activateWindow();
        // A failed ASSERT here leaves only the lambda, not the test.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
        EXPECT_FALSE(e.m_saveNewButton->isEnabled());
        const QList<QWidget *> order{e.m_nameEdit,     e.m_codeEdit,   e.m_managerEdit,
                                     e.m_billMarkEdit, e.m_remarkEdit, e.m_saveExitButton};
        EXPECT_EQ(EnterWalkMisses(e.m_nameEdit, order), AllHit(order.size()));
    };
    window->editDepartment();
    // Without this count the test would pass even if the editor never opened and no check in
    // script ran.
    EXPECT_EQ(editorRuns, 1);
}

// The editor opens with the caret behind the name, nothing selected: the
// first key typed adds to the name instead of replacing it.
TEST_F(DepartmentsWindowTest, TheEditorOpensWithTheCaretBehindTheName)
{
    open();
    select(0);
    const QString name = cell(0, DepartmentName);
    script = [&name](DepartmentDialog &e) {
        EXPECT_EQ(e.m_nameEdit->text(), name);
        EXPECT_FALSE(e.m_nameEdit->hasSelectedText());
        EXPECT_EQ(e.m_nameEdit->cursorPosition(), name.size());
        EXPECT_EQ(e.focusWidget(), e.m_nameEdit);
    };
    window->editDepartment();
    EXPECT_EQ(editorRuns, 1);
}

TEST_F(DepartmentsWindowTest, F5InTheListReadsItAgain)
{
    open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Only the list loses a row; the server still has five, so a count back at 5 proves a new
    // read.
    list()->removeRows({list()->rowAt(0)});
    ASSERT_EQ(shownRows(), 4);
    list()->m_tree->setFocus();
    QTest::keyClick(list()->m_tree, Qt::Key_F5);
    EXPECT_EQ(shownRows(), 5);
}

TEST_F(DepartmentsWindowTest, DeletesAndRefuses)
{
    open();
    const QString first = cell(0, 0);
    // Acts on row 0, which open() left selected.
    window->deleteDepartment();
    EXPECT_EQ(questions, QStringList{"是否确定删除数据？"});
    EXPECT_EQ(rowOf(first), -1);
    EXPECT_FALSE(serverRows().contains(first));

    Session().OperatorRole = "收款人";
    Session().OperatorRights = "0100402";
    const QString prefix = "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在";
    window->addDepartment();
    window->editDepartment();
    window->deleteDepartment();
    // Four departments remain, so this reaches the right check instead of ending early on an empty
    // list.
    window->deleteAllDepartments();
    window->exportList();
    EXPECT_EQ(infos, (QStringList{prefix + "基础数据->员工资料->部门目录中添加【新增】权限！",
                                  prefix + "基础数据->员工资料->部门目录中添加【修改】权限！",
                                  prefix + "基础数据->员工资料->部门目录中添加【删除】权限！",
                                  prefix + "基础数据->员工资料->部门目录中添加【删除】权限！",
                                  prefix + "权限组->资料->部门目录中添加【导出】权限！"}));
    EXPECT_EQ(editorRuns, 0);

    // The rights string stays as it was; the role alone lets the deletion through.
    Session().OperatorRole = "系统管理员";
    questions.clear();
    window->deleteAllDepartments();
    EXPECT_EQ(questions, QStringList{"是否确定删除所有数据？"});
    EXPECT_EQ(shownRows(), 0);
    EXPECT_TRUE(serverRows().isEmpty());
    // An empty list: no question, no right check.
    Session().OperatorRole = "收款人";
    infos.clear();
    window->deleteAllDepartments();
    // Still the one question from the deletion above, as questions was not cleared.
    EXPECT_EQ(questions.size(), 1);
    EXPECT_TRUE(infos.isEmpty());
}

} // namespace
