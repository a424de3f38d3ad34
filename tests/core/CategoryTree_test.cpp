/*
 * Builds category trees from small hand-made row lists and checks which parent each row ends up
 * with, then checks how rows of an rpc::DataSet become such nodes. A tree holds nodes and parent
 * side by side: parent[i] is an index into nodes, and a negative value means top level. Shape
 * turns both into one list of strings, so a single comparison covers order and nesting together.
 */
#include "core/CategoryTree.h"

#include <gtest/gtest.h>

namespace {

CompanyTypeNode Node(int id, int parentid, const char *name)
{
    CompanyTypeNode n;
    n.id = id;
    n.parentid = parentid;
    n.name = QString::fromUtf8(name);
    n.levelcode = QString::number(id);
    n.tablecode = QString::number(id);
    return n;
}

// Each node as "name>parent name", parents "^" at the top level, in node order.
QStringList Shape(const CategoryTree &tree)
{
    QStringList shape;
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        // A parent may stand after its child: row 4 is at index 1 and its parent, row 3, at index
        // 3.
        const int parent = tree.parent[i];
        shape << tree.nodes[i].name + QLatin1Char('>')
                     + (parent < 0 ? QStringLiteral("^") : tree.nodes[std::size_t(parent)].name);
    }
    return shape;
}

// Six rows in tablecode order: a child before its parent, an orphan, two
// top-level rows.
class CategoryTreeTest : public ::testing::Test
{
protected:
    std::vector<CompanyTypeNode> rows{
        Node(1, -1, "城区"), Node(4, 3, "一号楼"), Node(2, 1, "东片"), Node(3, 1, "西片"),
        Node(5, 99, "孤儿"), Node(6, -1, "郊区"),
    };
};

TEST_F(CategoryTreeTest, RowsNestUnderTheirParentsWithoutRoot)
{
    const CategoryTree tree = BuildCategoryTree(rows, false);
    EXPECT_EQ(Shape(tree), (QStringList{"城区>^", "一号楼>西片", "东片>城区", "西片>城区", "孤儿>^", "郊区>^"}));
}

TEST_F(CategoryTreeTest, WithRootTopLevelRowsGoUnderAll)
{
    const CategoryTree tree = BuildCategoryTree(rows, true);
    ASSERT_EQ(tree.nodes.size(), 7u);
    // The added node has the id that top-level rows carry as parentid. The orphan asks for 99,
    // which no row has, so it stays beside this node and not under it.
    EXPECT_EQ(tree.nodes[0].id, -1);
    EXPECT_EQ(tree.nodes[0].levelcode, QStringLiteral("-1"));
    EXPECT_EQ(Shape(tree),
              (QStringList{"全部>^", "城区>全部", "一号楼>西片", "东片>城区", "西片>城区", "孤儿>^", "郊区>全部"}));
}

TEST_F(CategoryTreeTest, EmptyTable)
{
    EXPECT_TRUE(BuildCategoryTree({}, false).nodes.empty());
    EXPECT_EQ(Shape(BuildCategoryTree({}, true)), QStringList{"全部>^"});
}

TEST(CategoryTree, LoopsOfParentsStayAtTheTopLevel)
{
    // Rows that form a loop lose their parent, but a row merely hanging from one keeps it. In the
    // ring, rows 1, 2 and 3 go to the top level, while 4 stays under 3 and 5 under 4.
    const struct {
        const char *what;
        std::vector<CompanyTypeNode> rows;
        QStringList shape;
    } cases[] = {
        {"self", {Node(1, 1, "甲"), Node(2, 1, "乙")}, {"甲>^", "乙>甲"}},
        {"pair", {Node(1, 2, "甲"), Node(2, 1, "乙")}, {"甲>^", "乙>^"}},
        {"ring of three with a tail",
         {Node(1, 3, "甲"), Node(2, 1, "乙"), Node(3, 2, "丙"), Node(4, 3, "丁"), Node(5, 4, "戊")},
         {"甲>^", "乙>^", "丙>^", "丁>丙", "戊>丁"}},
        {"loop below a sound node",
         {Node(1, -1, "甲"), Node(2, 3, "乙"), Node(3, 2, "丙"), Node(4, 1, "丁")},
         {"甲>^", "乙>^", "丙>^", "丁>甲"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Shape(BuildCategoryTree(c.rows, false)), c.shape) << c.what;
}

TEST(CategoryTree, NodesComeFromTheRowsByTheCallersKeyColumn)
{
    rpc::DataSet data;
    for (const char *name : {"companytypeid", "parentid", "name", "levelcode", "tablecode"})
        data.appendColumn({QString::fromLatin1(name)});
    data.appendRow({7, -1, QStringLiteral("城区"), QStringLiteral("001"), QStringLiteral("001")});
    data.appendRow({8, 7, QStringLiteral("东片"), QStringLiteral("001001"), QStringLiteral("002")});

    // The second row has different levelcode and tablecode values, so swapping those two columns
    // would show.
    const std::vector<CompanyTypeNode> nodes = CategoryNodes(data, QStringLiteral("companytypeid"));
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[1].id, 8);
    EXPECT_EQ(nodes[1].parentid, 7);
    EXPECT_EQ(nodes[1].name, QStringLiteral("东片"));
    EXPECT_EQ(nodes[1].levelcode, QStringLiteral("001001"));
    EXPECT_EQ(nodes[1].tablecode, QStringLiteral("002"));
}

} // namespace
