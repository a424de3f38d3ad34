/*
 * Fills a tree widget from category rows and reads the chosen category back. LoadTree fetches the
 * table and passes it to FillTree, which has BuildCategoryTree work out the nesting and then
 * creates the items. Each item carries its CompanyTypeNode in Qt::UserRole, which is where
 * CategoryNodeOf and SelectedCategory find it.
 */
#include "CategoryTreeView.h"

#include "core/DataFetch.h"
#include "core/SessionState.h"
#include "core/ui/SharedIcons.h"

#include <QTreeWidget>

namespace {

// Painting stays off while the tree is rebuilt, also when it fails midway.
class UpdatesSuspended
{
public:
    // Remembers the earlier state instead of simply switching updates on, so a caller that had
    // already suspended them keeps them off.
    explicit UpdatesSuspended(QWidget *widget) : m_widget(widget), m_was(widget->updatesEnabled())
    {
        m_widget->setUpdatesEnabled(false);
    }
    ~UpdatesSuspended() { m_widget->setUpdatesEnabled(m_was); }
    UpdatesSuspended(const UpdatesSuspended &) = delete;
    UpdatesSuspended &operator=(const UpdatesSuspended &) = delete;

private:
    QWidget *m_widget;
    bool m_was;
};

} // namespace

void FillTree(const rpc::DataSet &rows, bool withRoot, QTreeWidget *tree, const QString &keyColumn)
{
    // Worked out before the tree is cleared.
    const CategoryTree shape = BuildCategoryTree(CategoryNodes(rows, keyColumn), withRoot);

    UpdatesSuspended suspended(tree);
    tree->clear();
    // Runs parallel to shape.nodes, so the indexes in shape.parent are valid here too. The items
    // have no owner until the second loop hands them to the tree or to a parent item.
    std::vector<QTreeWidgetItem *> items;
    items.reserve(shape.nodes.size());
    // Every node shows the closed folder, and the open one while selected.
    const SharedIcons *icons = SharedIcons::instance();
    for (const CompanyTypeNode &node : shape.nodes) {
        auto *item = new QTreeWidgetItem(QStringList{node.name});
        item->setData(0, Qt::UserRole, QVariant::fromValue(node));
        if (icons)
            item->setIcon(0, icons->treeNodeIcon());
        items.push_back(item);
    }
    // A second pass, so that linking doesn't depend on a parent standing before its children. A
    // negative parent marks a top-level item.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int parent = shape.parent[i];
        if (parent < 0)
            tree->addTopLevelItem(items[i]);
        else
            items[std::size_t(parent)]->addChild(items[i]);
    }
    tree->collapseAll();
    // With a root requested, the first item is taken to be that root.
    if (withRoot && !items.empty())
        items.front()->setExpanded(true);
}

bool LoadTree(bool withRoot, QTreeWidget *tree, const QString &table, const QString &keyColumn)
{
    const auto fetched = FetchDataSet(0, table, QStringLiteral("*"), QStringLiteral("tablecode asc"), 1, QString());
    // Returns before FillTree, whose clear() would drop the rows on display.
    if (!fetched)
        return false;
    FillTree(*fetched, withRoot, tree, keyColumn);
    return true;
}

CompanyTypeNode CategoryNodeOf(const QTreeWidgetItem *item)
{
    // No item gives a default-constructed node, not an error; callers that must tell the two apart
    // use SelectedCategory.
    if (!item)
        return CompanyTypeNode();
    return item->data(0, Qt::UserRole).value<CompanyTypeNode>();
}

std::optional<CompanyTypeNode> SelectedCategory(const QTreeWidget *tree)
{
    const QTreeWidgetItem *node = tree ? tree->currentItem() : nullptr;
    if (!node || !node->isSelected())
        return std::nullopt;
    return CategoryNodeOf(node);
}
