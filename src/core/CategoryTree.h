#pragma once

#include "platform/rpc/DataSet.h"

#include <QMetaType>
#include <QString>
#include <vector>

// A node of a category tree (customer categories and tables of the same
// shape): every row names its parent, -1 for a top-level row.
struct CompanyTypeNode {
    int id = 0;
    int parentid = -1;
    QString name;        // also the node's caption
    QString levelcode;
    QString tablecode;
};
Q_DECLARE_METATYPE(CompanyTypeNode)

// The node "全部" that stands for all categories: id -1, parentid -1.
CompanyTypeNode CategoryRootNode();

// The nodes of the rows, in row order: the key column named by the caller,
// parentid, name, levelcode and tablecode.
std::vector<CompanyTypeNode> CategoryNodes(const rpc::DataSet &rows, const QString &keyColumn);

// The shape of the tree: nodes (the root first when asked for, then the rows
// in their order) and, for each node, the index of its parent node or -1 at
// the top level. Children keep the order of the rows.
struct CategoryTree {
    std::vector<CompanyTypeNode> nodes;
    std::vector<int> parent;
};

// Nests the nodes under their parents. A node whose parent is not among them
// stays at the top level; with the root, rows whose parentid is -1 go under
// "全部". A node that is its own parent, or whose parent chain leads back to
// it, would become its own descendant: such nodes stay at the top level (their
// other children still nest under them). When ids repeat, the later node is
// the one children find.
CategoryTree BuildCategoryTree(const std::vector<CompanyTypeNode> &rows, bool withRoot);
