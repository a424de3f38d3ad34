// 客户分类 against the stand-in server: the demo tree 居民用户 (城区居民,
// 乡镇居民), 非居民用户 (商业用户, 工业用户) and 特种用户, codes 01, 0101 ...

#include "BaseDataWindowTest.h"
#include "basedata/ui/CustomerCategoriesWindow.h"
#include "basedata/ui/CategoryDialog.h"
#include "basedata/ui/CategoryPickerPopup.h"
#include "core/pinyin/Pinyin.h"
#include "core/ui/CategoryTreeView.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Exercises the category window, its dialog and the picker popup, comparing the tree on screen
// with the aa_companytype rows stored on the server. The window tests call open(), choose a node
// with pick() and invoke the window's commands as plain methods. A command that opens the dialog
// runs the lambda in script, which therefore has to be set beforehand and sees the dialog's
// members from inside. Prompts and messages are recorded in questions and infos, and the replies
// come from answer and saveAnswer. Steps within a test share one server state, so their order
// matters.
class CustomerCategoriesWindowTest : public BaseDataWindowTest<CustomerCategoriesWindow, CategoryDialog>
{
protected:
    // The mode has to be in place before show(), because the buttons and the 全部 root are checked
    // right after it.
    void open(CustomerCategoriesWindow::Mode mode = CustomerCategoriesWindow::Mode::Manage)
    {
        create(1);
        window->m_mode = mode;
        window->show();
    }

    // Looks through the whole tree for the exact text. The result is nullptr for a name that is
    // not shown, and some checks rely on just that.
    QTreeWidgetItem *node(const QString &name) const
    {
        const auto found = window->m_tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Makes the node current and, as QTreeWidget does by default, selected too;
    // ANodeThatIsNotSelectedIsNoChoice takes the two apart again.
    void pick(const QString &name) { window->m_tree->setCurrentItem(node(name)); }
    // name -> parentid|tablecode|levelcode|namecode on the server.
    QMap<QString, QString> serverRows()
    {
        // Reads the table anew on every call, so a test has to fetch again after each change it
        // wants to see.
        return ServerRows("aa_companytype", "tablecode asc", [](const rpc::DataSet &d) {
            return QStringList{d.text("parentid"), d.text("tablecode"), d.text("levelcode"), d.text("namecode")}.join('|');
        });
    }
    // Needs the category to be shown in the tree, since node() would otherwise hand on nullptr.
    int idOf(const QString &name) const { return CategoryNodeOf(node(name)).id; }
};

TEST_F(CustomerCategoriesWindowTest, ManagesTheTreeWithoutTheRoot)
{
    open();
    EXPECT_EQ(window->m_tree->topLevelItemCount(), 3);
    ASSERT_NE(node("居民用户"), nullptr);
    EXPECT_EQ(node("居民用户")->childCount(), 2);
    EXPECT_EQ(node("全部"), nullptr);
    EXPECT_FALSE(window->m_addSiblingButton->isHidden());
    EXPECT_TRUE(window->m_pickButton->isHidden());
    window->expandTree();
    EXPECT_TRUE(node("居民用户")->isExpanded());
    // Only the first level stays in view, so the node opened by expandTree() must be closed again.
    window->showFirstLevelOnly();
    EXPECT_FALSE(node("居民用户")->isExpanded());
    // Double-click picks nothing in manage mode.
    pick("特种用户");
    window->pickCategory();
    EXPECT_FALSE(window->m_picked);
    EXPECT_TRUE(infos.isEmpty());
}

// Covers both add commands and both ways to a code: typed by the operator or, when left empty,
// given by the server.
TEST_F(CustomerCategoriesWindowTest, AddsBesideAndBelowAndNumbersEmptyCodes)
{
    open();
    // Nothing selected: 新增下级 adds a top-level category numbered by the server.
    window->m_tree->setCurrentItem(nullptr);
    script = [](CategoryDialog &e) {
        // With no node to go by, the new category belongs to the top level, which is parent id -1.
        EXPECT_EQ(e.m_parentId, -1);
        e.m_nameEdit->setText("临时用户");
        e.saveAndClose();
        EXPECT_FALSE(e.isVisible());
        EXPECT_TRUE(e.m_saved);
    };
    window->addChild();
    auto rows = serverRows();
    // Three top-level categories exist, so the next number is 04, used for table code and level
    // code.
    EXPECT_EQ(rows.value("临时用户"), "-1|04|04|LSYH");
    ASSERT_NE(node("临时用户"), nullptr);
    EXPECT_EQ(node("临时用户")->parent(), nullptr);

    // Below 居民用户 with a code of its own, then another under the same parent.
    pick("居民用户");
    // Looked up before the dialog opens, and captured by value for the check of the parent inside
    // it.
    const int residents = idOf("居民用户");
    script = [residents](CategoryDialog &e) {
        EXPECT_EQ(e.m_parentId, residents);
        e.m_nameEdit->setText("别墅'区");
        e.m_codeEdit->setText("A9");
        e.saveNew();
        // saveNew() clears the name for the next category but leaves the code A9 in its box.
        EXPECT_EQ(e.m_nameEdit->text(), "");
        EXPECT_EQ(e.m_codeEdit->text(), "A9");
        e.m_nameEdit->setText("公寓");
        e.m_codeEdit->setText("A9");   // the code is taken now
        e.saveNew();
        // The refusal leaves the entry as typed, and clearing the code is enough to let the same
        // name through.
        EXPECT_EQ(e.m_nameEdit->text(), "公寓");
        e.m_codeEdit->clear();
        e.saveNew();
    };
    window->addChild();
    // Three saves gave one message, the one about the duplicate A9.
    ASSERT_EQ(infos.size(), 1);
    EXPECT_FALSE(infos[0].isEmpty());
    rows = serverRows();
    // Table code and level code differ here: A9 was typed, while 0103 is the next level code below
    // 01 after 0101 and 0102.
    EXPECT_EQ(rows.value("别墅'区"), QString::number(residents) + "|A9|0103|BS'Q");
    // The level code 0103 is used up by the category coded A9, so the empty code becomes 0104 in
    // both columns.
    EXPECT_EQ(rows.value("公寓"), QString::number(residents) + "|0104|0104|GY");
    ASSERT_NE(node("别墅'区"), nullptr);
    EXPECT_EQ(node("别墅'区")->parent(), node("居民用户"));

    // Beside 商业用户: under its parent 非居民用户.
    pick("商业用户");
    const int others = idOf("非居民用户");
    script = [others](CategoryDialog &e) {
        EXPECT_EQ(e.m_parentId, others);
        e.m_nameEdit->setText("餐饮用户");
        e.saveAndClose();
    };
    window->addSibling();
    EXPECT_EQ(node("餐饮用户")->parent(), node("非居民用户"));
    // Beside a top-level category: top level.
    pick("特种用户");
    // Only the parent is of interest in this run; the script saves nothing.
    script = [](CategoryDialog &e) { EXPECT_EQ(e.m_parentId, -1); };
    window->addSibling();
}

// One dialog run saves twice and is refused once in between. The loaded name and code must follow
// the successful save and ignore the refused one.
TEST_F(CustomerCategoriesWindowTest, ModifiesNameOrCode)
{
    open();
    pick("城区居民");
    script = [](CategoryDialog &e) {
        EXPECT_EQ(e.m_loadedName, "城区居民");
        EXPECT_EQ(e.m_loadedCode, "0101");
        e.m_nameEdit->setText("市区居民");
        e.saveNew();   // saves the modification and stays
        EXPECT_TRUE(e.isVisible());
        EXPECT_EQ(e.m_loadedName, "市区居民");
        // A code another category has is refused.
        e.m_codeEdit->setText("0102");
        e.saveAndClose();
        EXPECT_TRUE(e.isVisible());
        EXPECT_EQ(e.m_loadedCode, "0101");
        e.m_codeEdit->setText("0109");
        e.saveAndClose();
        EXPECT_FALSE(e.isVisible());
    };
    window->editCategory();
    // The only message is the refusal of 0102, the code of 乡镇居民.
    ASSERT_EQ(infos.size(), 1);
    auto rows = serverRows();
    // The parentid is cut off before comparing. Changing the code to 0109 leaves the level code at
    // 0101, and the mnemonic code is renewed with the name.
    EXPECT_EQ(rows.value("市区居民").section('|', 1), "0109|0101|" + PinyinCode("市区居民"));
    EXPECT_FALSE(rows.contains("城区居民"));
    ASSERT_NE(node("市区居民"), nullptr);

    // Nothing changed: 保存退出 closes without a call and the tree stays as shown.
    node("特种用户")->setText(0, "未重读");
    pick("未重读");
    script = [](CategoryDialog &e) {
        // Takes the server away, so a save that tried to reach it could not pass unnoticed.
        Session().Proxy.reset();
        e.saveAndClose();
        EXPECT_FALSE(e.isVisible());
        EXPECT_FALSE(e.m_saved);
    };
    window->editCategory();
    // A made-up label shows whether the tree was read again: a reload would replace it with the
    // stored name.
    EXPECT_NE(node("未重读"), nullptr);
    EXPECT_EQ(infos.size(), 1);
}

// First the prompt on closing a changed dialog with all rights, then the same for an operator who
// may only add, and at last the refusals for commands without the right.
TEST_F(CustomerCategoriesWindowTest, AsksOnCloseAsTheModesSaveButtonAllows)
{
    open();
    pick("特种用户");
    script = [this](CategoryDialog &e) {
        e.reject();
        EXPECT_FALSE(e.isVisible());
        e.show();
        e.m_nameEdit->setText("特殊用户");
        e.reject();   // Cancel
        EXPECT_TRUE(e.isVisible());
        saveAnswer = QMessageBox::No;
        e.reject();
        EXPECT_FALSE(e.isVisible());
        // The unchanged close asked nothing; the two closes after the edit asked once each.
        EXPECT_EQ(questions, QStringList({"当前数据已更改，是否保存？", "当前数据已更改，是否保存？"}));
    };
    window->editCategory();
    EXPECT_TRUE(serverRows().contains("特种用户"));

    // With 新增 but not 修改, 新增下级 follows 保存退出: nothing is asked.
    Session().OperatorRole = "收款人";
    Session().OperatorRights = "0100203";
    questions.clear();
    script = [this](CategoryDialog &e) {
        EXPECT_TRUE(e.m_saveNewButton->isEnabled());
        EXPECT_FALSE(e.m_saveExitButton->isEnabled());
        e.m_nameEdit->setText("x");
        e.reject();
        EXPECT_FALSE(e.isVisible());
        EXPECT_TRUE(questions.isEmpty());
    };
    window->addChild();
    EXPECT_EQ(editorRuns, 2);
    // The common start of the four refusals, which differ only in the right they name.
    const QString refusal = "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->客户分类中添加【";
    window->editCategory();
    window->deleteCategory();
    window->deleteAllCategories();
    // From here the right to add is missing too, so addSibling() is refused like the others.
    Session().OperatorRights.clear();
    window->addSibling();
    EXPECT_EQ(infos, (QStringList{refusal + "修改】权限！", refusal + "删除】权限！", refusal + "删除】权限！", refusal + "新增】权限！"}));
    // Still the two runs from above: a refused command must not open the dialog.
    EXPECT_EQ(editorRuns, 2);
}

// A node that is only current, not selected (Ctrl+click takes the
// selection off it), is no choice: the commands act as with nothing selected.
TEST_F(CustomerCategoriesWindowTest, ANodeThatIsNotSelectedIsNoChoice)
{
    open();
    QTreeWidget *tree = window->m_tree;
    pick("商业用户");
    // Deselects the node but leaves it current, and the ASSERT below confirms that state. Code
    // that looked only at currentItem() would still act on 商业用户.
    tree->selectionModel()->select(tree->currentIndex(), QItemSelectionModel::Deselect);
    ASSERT_EQ(tree->currentItem(), node("商业用户"));
    QList<int> parents;
    // Notes the parent of each dialog run. Two entries of -1 mean that both add commands went to
    // the top level and editCategory() opened nothing.
    script = [&parents](CategoryDialog &e) { parents << e.m_parentId; };
    window->addSibling();
    window->addChild();
    window->editCategory();
    window->deleteCategory();
    EXPECT_EQ(parents, (QList<int>{-1, -1}));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(serverRows().contains("商业用户"));

    // The mode is switched on the open window, because only the choice itself is tested here and
    // not the layout.
    window->m_mode = CustomerCategoriesWindow::Mode::Pick;
    window->pickCategory();
    EXPECT_EQ(infos, QStringList{"请先选择类别！"});
    EXPECT_FALSE(window->m_picked);
    // The id is -1 for 全部 as well, so m_picked is what tells a cancelled or refused pick from a
    // real one.
    EXPECT_EQ(window->pickedId(), -1);
}

// A category goes only when it has neither children nor customers, and deleting all of them needs
// every category free of customers.
TEST_F(CustomerCategoriesWindowTest, DeletesLeavesOnlyAndEverything)
{
    open();
    pick("居民用户");
    window->deleteCategory();
    EXPECT_EQ(questions, QStringList{"是否确定删除数据？"});
    EXPECT_EQ(infos, QStringList{"该类别包含下级分类，请先删除下级分类！"});
    EXPECT_TRUE(serverRows().contains("居民用户"));
    EXPECT_NE(node("居民用户"), nullptr);

    // A category customers use is kept; out of it, it goes.
    pick("乡镇居民");
    window->deleteCategory();
    EXPECT_EQ(infos.value(1), "该类别已有客户使用，不能删除！");
    EXPECT_NE(node("乡镇居民"), nullptr);
    questions.clear();
    // Frees 乡镇居民 by moving its customers to companytypeid -1 directly on the server. The empty
    // text in the first element reports success.
    ASSERT_EQ(Session()
                  .Proxy->AA_Update1(QJsonArray{"aa_company", "companytypeid=-1",
                                                QStringLiteral("companytypeid=%1").arg(idOf("乡镇居民")), "", ""}).value()
                  .at(0)
                  .toString(),
              "");
    // With the question declined, the node has to stay although nothing else stands in the way any
    // more.
    answer = false;
    window->deleteCategory();
    EXPECT_NE(node("乡镇居民"), nullptr);
    answer = true;
    window->deleteCategory();
    EXPECT_EQ(node("乡镇居民"), nullptr);
    EXPECT_FALSE(serverRows().contains("乡镇居民"));
    EXPECT_EQ(node("居民用户")->childCount(), 1);

    questions.clear();
    window->deleteAllCategories();
    EXPECT_EQ(questions, QStringList{"是否确定删除所有数据？"});
    EXPECT_EQ(infos.last(), "已有客户使用客户分类，不能全部删除！");
    EXPECT_EQ(window->m_tree->topLevelItemCount(), 3);
    // Takes the remaining customers off their categories, which was the reason for the refusal
    // just above.
    ASSERT_EQ(Session().Proxy->AA_Update1(QJsonArray{"aa_company", "companytypeid=-1", "companyid>0", "", ""}).value().at(0).toString(), "");
    window->deleteAllCategories();
    EXPECT_EQ(window->m_tree->topLevelItemCount(), 0);
    EXPECT_TRUE(serverRows().isEmpty());
}

TEST_F(CustomerCategoriesWindowTest, PicksACategoryOrAll)
{
    open(CustomerCategoriesWindow::Mode::Pick);
    EXPECT_TRUE(window->m_addSiblingButton->isHidden());
    EXPECT_TRUE(window->m_deleteButton->isHidden());
    EXPECT_FALSE(window->m_deleteAllAction->isVisible());
    EXPECT_FALSE(window->m_pickButton->isHidden());
    ASSERT_NE(node("全部"), nullptr);
    // All categories sit below 全部, so the top level counts one node instead of three.
    EXPECT_EQ(window->m_tree->topLevelItemCount(), 1);

    window->m_tree->setCurrentItem(nullptr);
    window->pickCategory();
    EXPECT_EQ(infos, QStringList{"请先选择类别！"});
    EXPECT_FALSE(window->m_picked);

    pick("全部");
    window->pickCategory();
    EXPECT_TRUE(window->m_picked);
    EXPECT_EQ(window->pickedId(), -1);
    EXPECT_FALSE(window->isVisible());

    // The successful pick closed the window, so it is shown again for the second one.
    window->show();
    window->reloadTree();
    // reloadTree() reads the categories without the root, and 商业用户 must still be found and picked.
    EXPECT_EQ(node("全部"), nullptr);
    pick("商业用户");
    window->pickCategory();
    EXPECT_EQ(window->pickedId(), idOf("商业用户"));
}

TEST(CategoryPickerPopupTest, LoadsTheTreeUnderAll)
{
    OperatorSession op;
    op.login(1);
    CategoryPickerPopup frame;
    EXPECT_EQ(frame.size(), QSize(180, 120));
    EXPECT_TRUE(frame.isHidden());
    ASSERT_TRUE(LoadCategoryTree(frame, "aa_companytype", "companytypeid"));
    // Stops here if the tree is empty, because the first item is dereferenced next.
    ASSERT_EQ(frame.m_tree->topLevelItemCount(), 1);
    QTreeWidgetItem *all = frame.m_tree->topLevelItem(0);
    EXPECT_EQ(all->text(0), "全部");
    EXPECT_EQ(CategoryNodeOf(all).id, -1);
    EXPECT_EQ(all->childCount(), 3);
}

} // namespace
