// 客户分类 against the stand-in server: the demo tree 居民用户 (城区居民,
// 乡镇居民), 非居民用户 (商业用户, 工业用户) and 特种用户, codes 01, 0101 ...

#include "BaseDataWindowTest.h"
#include "basedata/ui/TForm_AA_Tree.h"
#include "basedata/ui/TForm_AA_Tree_Edit1.h"
#include "basedata/ui/TForm_AA_Tree_Select1.h"
#include "core/Pinyin.h"
#include "core/ui/CategoryTreeView.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Drives the category window and its editor and checks each change on two sides: the nodes in
// TreeView1 and the rows of aa_companytype read back from the server. A window test calls open(),
// selects with pick() and then calls the click handlers directly. A handler that opens the editor
// runs the lambda held in script, so script has to be assigned before the call. Messages collect
// in infos and confirmation prompts in questions, while answer and saveAnswer hold the replies.
// Both lists keep growing until a test clears them, so later checks depend on what came before.
class CategoryWindow : public BaseDataWindowTest<TForm_AA_Tree, TForm_AA_Tree_Edit1>
{
protected:
    // PickMode is set before show() so that the window appears in its mode: 0 shows the bare
    // categories for managing, 1 puts them under 全部 for picking.
    void open(int pickMode = 0)
    {
        create(1);
        window->PickMode = pickMode;
        window->show();
    }

    // Searches all levels for the exact text and gives nullptr when nothing matches, so it also
    // proves that a node is gone. A caller that dereferences the result has to know that the name
    // is shown.
    QTreeWidgetItem *node(const QString &name) const
    {
        const auto found = window->TreeView1->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // An unknown name passes nullptr on, which leaves no current item; a misspelt name therefore
    // acts like an empty selection.
    void pick(const QString &name) { window->TreeView1->setCurrentItem(node(name)); }
    // name -> parentid|tablecode|levelcode|namecode on the server.
    QMap<QString, QString> serverRows()
    {
        // Each row becomes one string, for example -1|04|04|LSYH, where parentid -1 marks a
        // top-level category.
        return ServerRows("aa_companytype", "tablecode asc", [](const rpc::DataSet &d) {
            return QStringList{d.text("parentid"), d.text("tablecode"), d.text("levelcode"), d.text("namecode")}.join('|');
        });
    }
    // Takes the id from the shown node, so it works only for categories in the tree at that
    // moment.
    int idOf(const QString &name) const { return CategoryNodeOf(node(name)).id; }
};

TEST_F(CategoryWindow, ManagesTheTreeWithoutTheRoot)
{
    open();
    EXPECT_EQ(window->TreeView1->topLevelItemCount(), 3);
    ASSERT_NE(node("居民用户"), nullptr);
    EXPECT_EQ(node("居民用户")->childCount(), 2);
    EXPECT_EQ(node("全部"), nullptr);
    // isHidden() reads the button's own hidden state and does not depend on whether its parents
    // are visible.
    EXPECT_FALSE(window->SpBtAdd1->isHidden());
    EXPECT_TRUE(window->SpeedButton1->isHidden());
    window->N8Click();
    EXPECT_TRUE(node("居民用户")->isExpanded());
    window->N9Click();
    EXPECT_FALSE(node("居民用户")->isExpanded());
    // Double-click picks nothing in manage mode.
    pick("特种用户");
    window->PickClick();
    EXPECT_FALSE(window->Picked);
    EXPECT_TRUE(infos.isEmpty());
}

// The steps build on each other, because the server numbers from what is already stored: 04
// follows the three top-level categories, and 0104 follows the level codes 0101 to 0103.
TEST_F(CategoryWindow, AddsBesideAndBelowAndNumbersEmptyCodes)
{
    open();
    // Nothing selected: 新增下级 adds a top-level category numbered by the server.
    window->TreeView1->setCurrentItem(nullptr);
    // ParentId -1 stands for the top level. Edit2 stays empty, which leaves the code to the
    // server.
    script = [](TForm_AA_Tree_Edit1 &e) {
        EXPECT_EQ(e.ParentId, -1);
        e.Edit1->setText("临时用户");
        e.BitBtn2Click();
        EXPECT_FALSE(e.isVisible());
        EXPECT_TRUE(e.Saved);
    };
    window->SpBtAdd2Click();
    auto rows = serverRows();
    // 04 serves as table code and level code alike, and LSYH holds the pinyin initials of 临时用户.
    EXPECT_EQ(rows.value("临时用户"), "-1|04|04|LSYH");
    ASSERT_NE(node("临时用户"), nullptr);
    EXPECT_EQ(node("临时用户")->parent(), nullptr);

    // Below 居民用户 with a code of its own, then another under the same parent.
    pick("居民用户");
    const int residents = idOf("居民用户");
    // Three saves in one editor run: A9 is stored, a second A9 is refused, and the third save
    // passes with an empty code.
    script = [residents](TForm_AA_Tree_Edit1 &e) {
        EXPECT_EQ(e.ParentId, residents);
        // The apostrophe has to survive the way to the server and back, in the name as well as in
        // the mnemonic code BS'Q.
        e.Edit1->setText("别墅'区");
        e.Edit2->setText("A9");
        e.BitBtn1Click();
        EXPECT_EQ(e.Edit1->text(), "");
        // A successful BitBtn1Click empties the name but leaves the code standing.
        EXPECT_EQ(e.Edit2->text(), "A9");
        e.Edit1->setText("公寓");
        e.Edit2->setText("A9");   // the code is taken now
        e.BitBtn1Click();
        // A refused save keeps the typed name, so the operator only has to correct the code.
        EXPECT_EQ(e.Edit1->text(), "公寓");
        e.Edit2->clear();
        e.BitBtn1Click();
    };
    window->SpBtAdd2Click();
    ASSERT_EQ(infos.size(), 1);
    EXPECT_FALSE(infos[0].isEmpty());
    rows = serverRows();
    // The typed A9 is only the table code. The level code is still given by position: 0101 and
    // 0102 exist, so this one gets 0103.
    EXPECT_EQ(rows.value("别墅'区"), QString::number(residents) + "|A9|0103|BS'Q");
    EXPECT_EQ(rows.value("公寓"), QString::number(residents) + "|0104|0104|GY");
    ASSERT_NE(node("别墅'区"), nullptr);
    EXPECT_EQ(node("别墅'区")->parent(), node("居民用户"));

    // Beside 商业用户: under its parent 非居民用户.
    pick("商业用户");
    const int others = idOf("非居民用户");
    // Beside means under the same parent, so the editor must get the id of 非居民用户 and not that of
    // the picked node.
    script = [others](TForm_AA_Tree_Edit1 &e) {
        EXPECT_EQ(e.ParentId, others);
        e.Edit1->setText("餐饮用户");
        e.BitBtn2Click();
    };
    window->SpBtAdd1Click();
    EXPECT_EQ(node("餐饮用户")->parent(), node("非居民用户"));
    // Beside a top-level category: top level.
    pick("特种用户");
    script = [](TForm_AA_Tree_Edit1 &e) { EXPECT_EQ(e.ParentId, -1); };
    window->SpBtAdd1Click();
}

// OriginalName and OriginalCode hold the last stored values: they move on after a successful save
// and stay as they were after a refused one.
TEST_F(CategoryWindow, ModifiesNameOrCode)
{
    open();
    pick("城区居民");
    script = [](TForm_AA_Tree_Edit1 &e) {
        EXPECT_EQ(e.OriginalName, "城区居民");
        EXPECT_EQ(e.OriginalCode, "0101");
        e.Edit1->setText("市区居民");
        e.BitBtn1Click();   // saves the modification and stays
        EXPECT_TRUE(e.isVisible());
        EXPECT_EQ(e.OriginalName, "市区居民");
        // A code another category has is refused.
        e.Edit2->setText("0102");
        e.BitBtn2Click();
        EXPECT_TRUE(e.isVisible());
        EXPECT_EQ(e.OriginalCode, "0101");
        e.Edit2->setText("0109");
        e.BitBtn2Click();
        EXPECT_FALSE(e.isVisible());
    };
    window->SpBtEditClick();
    ASSERT_EQ(infos.size(), 1);
    auto rows = serverRows();
    // section('|', 1) drops the parentid. The table code becomes 0109, the level code remains
    // 0101, and the mnemonic code follows the new name.
    EXPECT_EQ(rows.value("市区居民").section('|', 1), "0109|0101|" + PinyinCode("市区居民"));
    EXPECT_FALSE(rows.contains("城区居民"));
    ASSERT_NE(node("市区居民"), nullptr);

    // Nothing changed: 保存退出 closes without a call and the tree stays as shown.
    node("特种用户")->setText(0, "未重读");
    pick("未重读");
    script = [](TForm_AA_Tree_Edit1 &e) {
        // Without the proxy no server call can succeed, so closing without a message shows that
        // none was needed.
        Session().Proxy.reset();
        e.BitBtn2Click();
        EXPECT_FALSE(e.isVisible());
        EXPECT_FALSE(e.Saved);
    };
    window->SpBtEditClick();
    // The changed label exists only in the widget; a reload would have brought 特种用户 back.
    EXPECT_NE(node("未重读"), nullptr);
    EXPECT_EQ(infos.size(), 1);
}

TEST_F(CategoryWindow, AsksOnCloseAsTheModesSaveButtonAllows)
{
    open();
    pick("特种用户");
    script = [this](TForm_AA_Tree_Edit1 &e) {
        e.reject();
        EXPECT_FALSE(e.isVisible());
        // Shown again within the same run, so that the following reject() starts from a visible
        // editor.
        e.show();
        e.Edit1->setText("特殊用户");
        e.reject();   // Cancel
        EXPECT_TRUE(e.isVisible());
        saveAnswer = QMessageBox::No;
        e.reject();
        EXPECT_FALSE(e.isVisible());
        // Two prompts for three closes: the first close had no change to ask about.
        EXPECT_EQ(questions, QStringList({"当前数据已更改，是否保存？", "当前数据已更改，是否保存？"}));
    };
    window->SpBtEditClick();
    EXPECT_TRUE(serverRows().contains("特种用户"));

    // With 新增 but not 修改, 新增下级 follows 保存退出: nothing is asked.
    Session().OperatorRole = "收款人";
    Session().OperatorRights = "0100203";
    questions.clear();
    script = [this](TForm_AA_Tree_Edit1 &e) {
        EXPECT_TRUE(e.BitBtn1->isEnabled());
        EXPECT_FALSE(e.BitBtn2->isEnabled());
        e.Edit1->setText("x");
        e.reject();
        EXPECT_FALSE(e.isVisible());
        EXPECT_TRUE(questions.isEmpty());
    };
    window->SpBtAdd2Click();
    // Counted again at the end of the test, where an unchanged 2 proves that no refused command
    // opened the editor.
    EXPECT_EQ(editorRuns, 2);
    const QString refusal = "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->客户分类中添加【";
    window->SpBtEditClick();
    window->SpBtDeleteClick();
    window->N4Click();
    // Taken away only now, because until here the operator still held the right to add.
    Session().OperatorRights.clear();
    window->SpBtAdd1Click();
    EXPECT_EQ(infos, (QStringList{refusal + "修改】权限！", refusal + "删除】权限！", refusal + "删除】权限！", refusal + "新增】权限！"}));
    EXPECT_EQ(editorRuns, 2);
}

// Goes from refusal to success: a category with children, a leaf in use, a free leaf, and then the
// whole tree.
TEST_F(CategoryWindow, DeletesLeavesOnlyAndEverything)
{
    open();
    pick("居民用户");
    window->SpBtDeleteClick();
    EXPECT_EQ(questions, QStringList{"是否确定删除数据？"});
    EXPECT_EQ(infos, QStringList{"该类别包含下级分类，请先删除下级分类！"});
    EXPECT_TRUE(serverRows().contains("居民用户"));
    EXPECT_NE(node("居民用户"), nullptr);

    // A category customers use is kept; out of it, it goes.
    pick("乡镇居民");
    window->SpBtDeleteClick();
    // value(1) gives an empty string when the second message is missing, so the check fails
    // instead of reading past the end.
    EXPECT_EQ(infos.value(1), "该类别已有客户使用，不能删除！");
    EXPECT_NE(node("乡镇居民"), nullptr);
    questions.clear();
    // Moves the customers of 乡镇居民 to companytypeid -1. An empty first element in the reply means
    // success, and the deletions below depend on it.
    ASSERT_EQ(Session()
                  .Proxy->AA_Update1(QJsonArray{"aa_company", "companytypeid=-1",
                                                QStringLiteral("companytypeid=%1").arg(idOf("乡镇居民")), "", ""})
                  .at(0)
                  .toString(),
              "");
    answer = false;
    window->SpBtDeleteClick();
    EXPECT_NE(node("乡镇居民"), nullptr);
    answer = true;
    window->SpBtDeleteClick();
    EXPECT_EQ(node("乡镇居民"), nullptr);
    EXPECT_FALSE(serverRows().contains("乡镇居民"));
    EXPECT_EQ(node("居民用户")->childCount(), 1);

    questions.clear();
    window->N4Click();
    EXPECT_EQ(questions, QStringList{"是否确定删除所有数据？"});
    EXPECT_EQ(infos.last(), "已有客户使用客户分类，不能全部删除！");
    EXPECT_EQ(window->TreeView1->topLevelItemCount(), 3);
    // The condition companyid>0 takes the customers off their categories in one update, after
    // which N4Click may empty the tree.
    ASSERT_EQ(Session().Proxy->AA_Update1(QJsonArray{"aa_company", "companytypeid=-1", "companyid>0", "", ""}).at(0).toString(), "");
    window->N4Click();
    EXPECT_EQ(window->TreeView1->topLevelItemCount(), 0);
    EXPECT_TRUE(serverRows().isEmpty());
}

TEST_F(CategoryWindow, PicksACategoryOrAll)
{
    open(1);
    EXPECT_TRUE(window->SpBtAdd1->isHidden());
    EXPECT_TRUE(window->SpBtDelete->isHidden());
    EXPECT_FALSE(window->N4->isVisible());
    EXPECT_FALSE(window->SpeedButton1->isHidden());
    ASSERT_NE(node("全部"), nullptr);
    // The three categories now hang below 全部, which leaves one node at the top.
    EXPECT_EQ(window->TreeView1->topLevelItemCount(), 1);

    window->TreeView1->setCurrentItem(nullptr);
    window->PickClick();
    EXPECT_EQ(infos, QStringList{"请先选择类别！"});
    EXPECT_FALSE(window->Picked);

    pick("全部");
    window->PickClick();
    EXPECT_TRUE(window->Picked);
    // -1 is the id of 全部, so Picked is needed to tell this choice from no choice.
    EXPECT_EQ(window->PickedId(), -1);
    EXPECT_FALSE(window->isVisible());

    window->show();
    window->N6Click();
    // N6Click reloads the tree without the root, and picking still works from there.
    EXPECT_EQ(node("全部"), nullptr);
    pick("商业用户");
    window->PickClick();
    EXPECT_EQ(window->PickedId(), idOf("商业用户"));
}

TEST(CategoryPicker, LoadsTheTreeUnderAll)
{
    OperatorSession op;
    op.login(1);
    TForm_AA_Tree_Select1 frame;
    EXPECT_EQ(frame.size(), QSize(180, 120));
    EXPECT_TRUE(frame.isHidden());
    ASSERT_TRUE(LoadTypeTree(frame, "aa_companytype", "companytypeid"));
    // The next line takes item 0 and dereferences it, so an empty tree has to stop the test here.
    ASSERT_EQ(frame.TreeView1->topLevelItemCount(), 1);
    QTreeWidgetItem *all = frame.TreeView1->topLevelItem(0);
    EXPECT_EQ(all->text(0), "全部");
    EXPECT_EQ(CategoryNodeOf(all).id, -1);
    EXPECT_EQ(all->childCount(), 3);
}

} // namespace
