// 员工目录 and 员工资料 against the stand-in server: the demo staff 001 admin
// (系统管理员), 002 张明 (收款人) and 003 李芳 (会计), their rights, saves
// of members with their rights, the last administrator and password resets.

#include "BaseDataWindowTest.h"
#include "basedata/RightsMatrix.h"
#include "basedata/ui/RightsMatrixView.h"
#include "basedata/ui/StaffDialog.h"
#include "basedata/ui/StaffListWindow.h"
#include "core/Rights.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Drives the staff directory and its dialog through the window's commands, then reads back list
// cells, hidden keys, collected messages and questions, and the rights on the server. script holds
// what happens inside the dialog while editMember has it open, so it must be set before the
// command; infos and questions are compared after it returns. Rights are seven-digit codes, module
// before column: toggle(7, 2) on the matrix is 0100702 on the server. open picks the operator,
// whose role and rights decide what the commands allow.
class StaffListWindowTest : public BaseDataListTest<StaffListWindow, StaffDialog>
{
protected:
    ServerListView *list() const override { return window->m_listView; }
    // The member's rights on the server, in code order.
    static QStringList serverRights(int staffId)
    {
        // Sorted by tablecode so that the result compares directly with ticked() and with sorted
        // lists. A failed read is reported and gives an empty list, since ASSERT cannot be used in
        // a function that returns a value.
        auto fetched = FetchDataSet(0, "xt_authoritydetail", "tablecode", "tablecode asc", 1, QStringLiteral("staffid=%1").arg(staffId));
        EXPECT_TRUE(fetched) << fetched.message().toStdString();
        QStringList out;
        if (!fetched)
            return out;
        rpc::DataSet &d = *fetched;
        for (d.first(); !d.eof(); d.next())
            out << d.text("tablecode");
        return out;
    }
    int idOf(int i) const { return keyOf(i, StaffKey).toInt(); }
};

TEST_F(StaffListWindowTest, ListsEveryMemberByNumberWithHiddenKeyAndFlags)
{
    open();
    ASSERT_EQ(shownRows(), 3);
    EXPECT_EQ((QStringList{cell(0, StaffNumber), cell(1, StaffNumber), cell(2, StaffNumber)}), (QStringList{"001", "002", "003"}));
    EXPECT_EQ(cell(1, StaffName), "张明");
    EXPECT_EQ(cell(1, StaffDepartment), "收费一部");
    EXPECT_EQ(cell(1, StaffType), "收款人");
    EXPECT_GT(idOf(1), 0);
    // The demo members log in from the PC only.
    EXPECT_EQ(keyOf(1, StaffPcLogin), "-1");
    // Flags are kept as text, -1 for set and 0 for clear. Like the key they are no columns: the
    // view still has five.
    EXPECT_EQ(keyOf(1, StaffMobileLogin), "0");
    EXPECT_EQ(list()->model()->columnCount(), 5);
    EXPECT_EQ(window->m_listView->panelText(0), "总记录：3");
    EXPECT_EQ(window->m_listView->panelText(1), "当前行：1");
    EXPECT_EQ(window->windowTitle(), "员工目录");
}

TEST_F(StaffListWindowTest, F5InTheListReadsItAgain)
{
    open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The row goes from the view alone; the server still has three members, so three rows after F5
    // can only come from a new read.
    list()->removeRows({list()->rowAt(0)});
    ASSERT_EQ(shownRows(), 2);
    list()->m_tree->setFocus();
    QTest::keyClick(list()->m_tree, Qt::Key_F5);
    EXPECT_EQ(shownRows(), 3);
}

// Enter walks every field, the department and type boxes included, to the
// first save the operator may use.
TEST_F(StaffListWindowTest, EnterWalksEveryFieldToTheFirstEnabledSave)
{
    open();
    select(1);
    struct Case {
        const char *name;
        QString rights;
        std::function<QPushButton *(StaffDialog &)> last;
    };
    // Empty rights stand for the administrator role, where the walk ends on m_saveNewButton. With
    // the two codes of the second case that button is off, and the walk has to pass on to
    // m_saveExitButton.
    const std::vector<Case> cases{
        {"administrator", QString(), [](StaffDialog &e) { return e.m_saveNewButton; }},
        {"modify only", QStringLiteral("0100502,0100504"), [](StaffDialog &e) { return e.m_saveExitButton; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session().OperatorRole = c.rights.isEmpty() ? QStringLiteral("管理员") : QStringLiteral("收款人");
        Session().OperatorRights = c.rights;
        script = [&](StaffDialog &e) {
            e.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
            const QList<QWidget *> order{e.m_numberEdit,    e.m_nameEdit, e.m_codeEdit,
                                         e.m_departmentBox, e.m_typeBox,  c.last(e)};
            EXPECT_EQ(EnterWalkMisses(e.m_numberEdit, order), AllHit(order.size()));
            // The button the walk ends on is drawn otherwise than without the focus.
            QPushButton *last = c.last(e);
            ASSERT_EQ(QApplication::focusWidget(), last);
            const QImage focused = last->grab().toImage();
            e.m_numberEdit->setFocus();
            ASSERT_FALSE(last->hasFocus());
            EXPECT_NE(last->grab().toImage(), focused);
            // Enter in the boxes neither adds an item nor changes the text.
            EXPECT_EQ(e.m_departmentBox->currentText(), cell(1, StaffDepartment));
            EXPECT_EQ(e.m_typeBox->currentText(), cell(1, StaffType));
        };
        window->editMember();
    }
    EXPECT_EQ(editorRuns, 2);
}

TEST_F(StaffListWindowTest, ACopyOfAMemberTakesEveryRightShownTicked)
{
    open();
    select(1);   // 张明
    // Read before the copy, as the yardstick for both members; without a single right the
    // comparison would show nothing.
    const QStringList his = serverRights(idOf(1));
    ASSERT_FALSE(his.isEmpty());
    int newId = 0;
    script = [&](StaffDialog &e) {
        EXPECT_EQ(e.m_mode, BaseDataEditor::Mode::Modify);
        EXPECT_EQ(e.m_numberEdit->text(), "002");
        EXPECT_EQ(e.m_typeBox->currentText(), "收款人");
        EXPECT_TRUE(e.m_pcLoginBox->isChecked());
        EXPECT_FALSE(e.m_mobileLoginBox->isChecked());
        EXPECT_EQ(e.m_rights->ticked(), his);
        EXPECT_FALSE(e.hasChanges());
        e.m_rights->toggle(3, 10);
        // The number comes back as Z'01: the outer blanks are cut, and the quote has to survive
        // its way to the server.
        e.m_numberEdit->setText(" Z'01 ");
        e.m_nameEdit->setText("张明二");
        // Saving as new from Modify mode must insert a second member and leave 002 as he was. The
        // copy needs the loaded rights as well as the newly ticked 0100310; sending the difference
        // alone would give it just that one.
        e.saveNew();
        // A blank form for the next member: an administrator who may log in from both clients.
        EXPECT_EQ(e.m_mode, BaseDataEditor::Mode::Add);
        EXPECT_EQ(e.m_numberEdit->text(), "");
        EXPECT_EQ(e.m_typeBox->currentText(), "管理员");
        EXPECT_TRUE(e.m_pcLoginBox->isChecked());
        EXPECT_TRUE(e.m_mobileLoginBox->isChecked());
        EXPECT_TRUE(e.m_rights->ticked().isEmpty());
        // The preset type and ticks of a blank form are no changes, so reject closes without a
        // question.
        EXPECT_FALSE(e.hasChanges());
        e.reject();
        EXPECT_FALSE(e.isVisible());
    };
    window->editMember();
    EXPECT_EQ(infos, QStringList());
    EXPECT_EQ(questions, QStringList());
    const int copy = rowOf("Z'01");
    ASSERT_GE(copy, 0);
    EXPECT_TRUE(selected(copy));
    EXPECT_EQ(cell(copy, StaffType), "收款人");
    EXPECT_EQ(keyOf(copy, StaffMobileLogin), "0");
    newId = idOf(copy);
    QStringList expected = his;
    expected << "0100310";
    expected.sort();
    EXPECT_EQ(serverRights(newId), expected);
    // 张明 himself keeps his rights.
    EXPECT_EQ(serverRights(idOf(1)), his);
    EXPECT_EQ(window->m_listView->panelText(0), "总记录：4");
}

TEST_F(StaffListWindowTest, AModificationSavesChangedRightsAndKeepsThemPendingAfterARefusal)
{
    open();
    select(2);   // 李芳
    const int id = idOf(2);
    ASSERT_TRUE(serverRights(id).contains("0100702"));
    script = [&](StaffDialog &e) {
        e.m_rights->toggle(7, 2);    // a loaded tick cleared
        e.m_rights->toggle(4, 2);    // a new one
        e.m_rights->toggle(5, 3);    // ticked and cleared again: nothing
        e.m_rights->toggle(5, 3);
        // A number another member has: refused, the changes stay on the form.
        e.m_numberEdit->setText("001");
        e.saveAndClose();
        EXPECT_TRUE(e.isVisible());
        // granted and revoked hold the difference from the loaded rights, so 0100503, toggled
        // twice, is in neither. The refusal must leave them as they are, for the second save still
        // has to send them.
        EXPECT_EQ(e.m_rights->granted(), QStringList{"0100402"});
        EXPECT_EQ(e.m_rights->revoked(), QStringList{"0100702"});
        e.m_numberEdit->setText("003");
        e.saveAndClose();
    };
    window->editMember();
    ASSERT_EQ(infos.size(), 1);
    EXPECT_TRUE(infos[0].contains("001")) << infos[0].toStdString();
    const QStringList now = serverRights(id);
    EXPECT_TRUE(now.contains("0100402"));
    EXPECT_FALSE(now.contains("0100702"));
    EXPECT_FALSE(now.contains("0100503"));
    EXPECT_EQ(cell(2, StaffNumber), "003");

    // The member's next login brings them, and the client's checks follow.
    op.login(3);
    // The new login takes over the rights just saved: 0100402 answers to DepartmentsBrowse,
    // 0100702 to BillQueryBrowse.
    EXPECT_TRUE(HasRight(Right::DepartmentsBrowse));
    EXPECT_FALSE(HasRight(Right::BillQueryBrowse));
}

TEST_F(StaffListWindowTest, TheLastAdministratorIsNeitherDeletedNorDemoted)
{
    open();
    select(0);   // admin
    window->deleteMember();
    // Refused before the question, so questions stays empty.
    EXPECT_EQ(infos, QStringList{StaffListWindow::LastAdministratorRefusal()});
    EXPECT_EQ(questions, QStringList());
    infos.clear();
    script = [](StaffDialog &e) {
        // setEditText enters the type as text instead of picking an item. The save is refused, and
        // cancel then leaves the dialog without asking about the change.
        e.m_typeBox->setEditText("收款人");
        e.saveAndClose();
        EXPECT_TRUE(e.isVisible());
        e.cancel();
    };
    window->editMember();
    EXPECT_EQ(infos, QStringList{StaffDialog::DemotionRefusal()});
    EXPECT_EQ(cell(0, StaffType), "系统管理员");

    // A member who is no administrator goes after the question alone.
    infos.clear();
    select(1);
    window->deleteMember();
    EXPECT_EQ(questions, QStringList{"是否确定删除数据？"});
    EXPECT_EQ(infos, QStringList());
    EXPECT_EQ(rowOf("002"), -1);
    EXPECT_EQ(window->m_listView->panelText(0), "总记录：2");

    // With a second administrator the first may go: 主管/管理员 counts.
    select(rowOf("003"));
    script = [](StaffDialog &e) {
        e.m_typeBox->setEditText("主管/管理员");
        e.saveAndClose();
    };
    window->editMember();
    EXPECT_EQ(infos, QStringList());
    // Looked up by number because the deletion of 002 moved the rows.
    select(rowOf("001"));
    window->deleteMember();
    EXPECT_EQ(infos, QStringList());
    EXPECT_EQ(rowOf("001"), -1);
}

TEST_F(StaffListWindowTest, OnlyAnAdministratorResetsAPasswordToEmpty)
{
    open(1);
    select(2);
    window->resetPassword();
    EXPECT_EQ(questions, QStringList{"是否确定重置登陆密码为空？"});
    EXPECT_EQ(infos, QStringList{"重置密码成功！"});
    // Staff 3 now gets in with an empty password while staff 2 keeps his, so the reset went to the
    // selected row.
    EXPECT_TRUE(op.passwordWorks(3, QString()));
    EXPECT_TRUE(op.passwordWorks(2, "demo123"));

    // Whatever the matrix grants, the reset is the administrators'.
    select(1);
    script = [](StaffDialog &e) {
        // Grants module 5 as a whole, which includes StaffModify, as the check after open(2)
        // shows.
        e.m_rights->setModule(5, true);
        e.saveAndClose();
    };
    window->editMember();
    // The old window goes before open(2) builds one for the other operator, and the cleared lists
    // then hold his messages alone.
    window.reset();
    infos.clear();
    questions.clear();
    open(2);
    // With StaffModify held, the refusal below cannot be blamed on that right missing.
    ASSERT_TRUE(HasRight(Right::StaffModify));
    select(0);
    window->resetPassword();
    EXPECT_EQ(infos, QStringList{AdministratorRefusalText()});
    EXPECT_EQ(questions, QStringList());
}

TEST_F(StaffListWindowTest, CommandsWithoutTheStaffRightsAreRefusedInTheDirectorysWords)
{
    open(2);   // 张明 holds no right of the staff directory
    select(1);
    const struct {
        std::function<void()> command;
        const char *action;
    } cases[] = {
        {[this] { window->addMember(); }, "新增"},
        {[this] { window->editMember(); }, "修改"},
        {[this] { window->deleteMember(); }, "删除"},
        {[this] { window->exportList(); }, "导出"},
    };
    for (const auto &k : cases) {
        // Cleared each time, so that every command must give exactly one refusal of its own,
        // naming its action.
        infos.clear();
        k.command();
        EXPECT_EQ(infos, QStringList{RightRefusalText("员工目录", QString::fromUtf8(k.action))}) << k.action;
    }
    EXPECT_EQ(editorRuns, 0);
    EXPECT_EQ(shownRows(), 3);
}

TEST_F(StaffListWindowTest, TheGridTogglesOnlyOnALeftPressOnARightCellOrOnSpace)
{
    open();
    select(1);
    script = [](StaffDialog &e) {
        RightsMatrixView *view = e.m_rightsView;
        RightsMatrix *m = e.m_rights;
        const QStringList loaded = m->ticked();
        // The point to click for a model cell, in viewport coordinates. Model rows count from 0
        // and modules from 1, so cell (3, 4) is module 4, column 4, code 0100404.
        auto centre = [&](int row, int column) { return view->visualRect(m->index(row, column)).center(); };
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(0, 1));    // the caption
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(0, 0));    // the number
        EXPECT_EQ(m->ticked(), loaded);
        EXPECT_FALSE(view->currentIndex().isValid());
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, centre(3, 5));   // chooses the cell, ticks nothing
        EXPECT_EQ(m->ticked(), loaded);
        EXPECT_EQ(view->currentIndex(), m->index(3, 5));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(3, 4));
        EXPECT_EQ(m->granted(), QStringList{"0100404"});
        // The left press made (3, 4) current, so Right moves to (3, 5), which Space ticks as
        // 0100405 and a second Space clears.
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Space);
        EXPECT_EQ(m->granted(), (QStringList{"0100404", "0100405"}));
        QTest::keyClick(view, Qt::Key_Space);
        EXPECT_EQ(m->granted(), QStringList{"0100404"});
        // The popup's row and column items follow the current cell.
        view->m_addRowAction->trigger();
        // The current cell is still in module 4, and 0100404, ticked before, is one of the ten and
        // not an eleventh.
        EXPECT_EQ(m->granted().size(), 10);
        view->m_clearColumnAction->trigger();
        EXPECT_FALSE(m->isTicked(4, 5));
        view->m_clearAllAction->trigger();
        EXPECT_TRUE(m->ticked().isEmpty());
        e.cancel();
    };
    window->editMember();
    EXPECT_EQ(editorRuns, 1);
}

} // namespace
