/*
 * Checks how flat rows with an id and a parent id become a tree of categories. Rows() builds the
 * table, FillTree() nests it in the widget, and Outline() writes the result as one line of text,
 * so that a single comparison covers names, order and depth. LoadTree() is tried without a
 * connection, where it must report failure and leave the tree alone.
 */
#include "core/ui/CategoryTreeView.h"

#include "core/SessionState.h"
#include "core/ui/SharedIcons.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

namespace {

// Builds a category table from id, parent id and name. The two code columns both take the row's
// position counted from 1, so the third row of kCategories, id 2, gets "3" in each. The values in
// appendRow() must keep the order of the columns.
rpc::DataSet Rows(const std::vector<std::tuple<int, int, const char *>> &rows)
{
    rpc::DataSet data;
    for (const char *name : {"companytypeid", "parentid", "name", "levelcode", "tablecode"})
        data.appendColumn({QString::fromLatin1(name)});
    int code = 0;
    for (const auto &[id, parent, name] : rows) {
        ++code;
        data.appendRow({id, parent, QString::fromUtf8(name), QString::number(code), QString::number(code)});
    }
    return data;
}

// "name(child, child)" for each top-level item, joined by blanks.
QString Outline(const QTreeWidgetItem *item)
{
    QString text = item->text(0);
    // A leaf is its bare name, which ends the recursion; a parent adds its children in brackets,
    // as in "西片(一号楼)".
    if (item->childCount() > 0) {
        QStringList children;
        for (int i = 0; i < item->childCount(); ++i)
            children << Outline(item->child(i));
        text += QLatin1Char('(') + children.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return text;
}

QString Outline(const QTreeWidget &tree)
{
    QStringList top;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        top << Outline(tree.topLevelItem(i));
    return top.join(QLatin1Char(' '));
}

// A child before its parent, an orphan, a self-parent, a pair that loops.
const rpc::DataSet kCategories = Rows({
    {1, -1, "城区"}, {4, 3, "一号楼"}, {2, 1, "东片"}, {3, 1, "西片"}, {5, 99, "孤儿"}, {6, 6, "自环"},
    {7, 8, "甲"}, {8, 7, "乙"},
});

TEST(CategoryTreeView, FillTreeNestsRowsUnderTheRoot)
{
    QTreeWidget tree;
    // Row 4 comes before its parent 3 and still lands under it, so row order does not matter.
    // Parent 99 does not exist, 6 names itself, and 7 and 8 name each other: these four rows stay
    // visible at the top level, beside the root.
    FillTree(kCategories, true, &tree, QStringLiteral("companytypeid"));
    EXPECT_EQ(Outline(tree), QStringLiteral("全部(城区(东片, 西片(一号楼))) 孤儿 自环 甲 乙"));
    ASSERT_GE(tree.topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree.topLevelItem(0);
    EXPECT_TRUE(root->isExpanded());
    EXPECT_FALSE(root->child(0)->isExpanded());
    // The root comes from no row. Its id of -1 is the parent id that row 1 carries.
    EXPECT_EQ(CategoryNodeOf(root).id, -1);
    EXPECT_EQ(CategoryNodeOf(root).tablecode, QStringLiteral("-1"));
    const CompanyTypeNode west = CategoryNodeOf(root->child(0)->child(1));
    EXPECT_EQ(west.id, 3);
    EXPECT_EQ(west.parentid, 1);
    EXPECT_EQ(west.name, QStringLiteral("西片"));
    // A tree left with updates switched off would no longer repaint.
    EXPECT_TRUE(tree.updatesEnabled());
}

// Every node, the root and the nested ones alike, shows the shared node
// image: the closed folder, the open one while selected.
TEST(CategoryTreeView, EveryNodeShowsTheSharedFolderImage)
{
    SharedIcons icons;
    QTreeWidget tree;
    FillTree(kCategories, true, &tree, QStringLiteral("companytypeid"));
    int nodes = 0;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it, ++nodes)
        EXPECT_EQ((*it)->icon(0).cacheKey(), icons.treeNodeIcon().cacheKey()) << (*it)->text(0).toStdString();
    // Eight rows and the root make nine, which also shows that the loop above visited the nested
    // nodes.
    EXPECT_EQ(nodes, 9);
}

TEST(CategoryTreeView, FillTreeWithoutRootAndEmptyTables)
{
    QTreeWidget tree;
    FillTree(kCategories, false, &tree, QStringLiteral("companytypeid"));
    EXPECT_EQ(Outline(tree), QStringLiteral("城区(东片, 西片(一号楼)) 孤儿 自环 甲 乙"));

    // The same widget is filled again without being cleared here, so the outline also shows that
    // old nodes are replaced, not added to.
    FillTree(Rows({}), true, &tree, QStringLiteral("companytypeid"));
    EXPECT_EQ(Outline(tree), QStringLiteral("全部"));
    EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());

    FillTree(Rows({}), false, &tree, QStringLiteral("companytypeid"));
    EXPECT_EQ(tree.topLevelItemCount(), 0);
}

TEST(CategoryTreeView, FailedReadLeavesTheTreeAsItWas)
{
    QTreeWidget tree;
    // The tree is filled first so that a failed read has something to lose: clearing it before
    // reading would show up as an empty outline.
    FillTree(kCategories, true, &tree, QStringLiteral("companytypeid"));
    const QString before = Outline(tree);
    ASSERT_FALSE(Session().Proxy);   // no connection: the read fails
    EXPECT_FALSE(LoadTree(true, &tree, QStringLiteral("aa_companytype"), QStringLiteral("companytypeid")));
    EXPECT_EQ(Outline(tree), before);
}

} // namespace
