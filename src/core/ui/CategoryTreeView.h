#pragma once

#include "core/CategoryTree.h"

#include <QString>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

// Fills the tree view from the rows of a category table: one node per row
// with the name as caption and its CompanyTypeNode in Qt::UserRole of column
// 0, nested under its parent (see BuildCategoryTree), optionally under the
// root "全部". The tree is collapsed; with the root, the root is expanded one
// level.
void FillTree(const rpc::DataSet &rows, bool withRoot, QTreeWidget *tree, const QString &keyColumn);

// Reads the whole table ("*", ordered "tablecode asc") and fills the tree.
// When the read fails the tree keeps what it showed and the result is false.
bool LoadTree(bool withRoot, QTreeWidget *tree, const QString &table, const QString &keyColumn);

// The node data of a tree item filled by FillTree.
CompanyTypeNode CategoryNodeOf(const QTreeWidgetItem *item);
// The node of the tree's current item when that item is selected; nothing
// otherwise (a current item the operator deselected restricts nothing).
std::optional<CompanyTypeNode> SelectedCategory(const QTreeWidget *tree);
