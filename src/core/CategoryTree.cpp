/*
 * Turns flat rows that name their parents into a tree held as two parallel vectors, the nodes and
 * the index of each node's parent. CategoryNodes() reads the rows and BuildCategoryTree() links
 * them: it looks up the wanted parents by id, then cuts loops so that following parents always
 * ends at the top level.
 */
#include "CategoryTree.h"

#include <unordered_map>

CompanyTypeNode CategoryRootNode()
{
    CompanyTypeNode root;
    root.id = -1;
    root.parentid = -1;
    root.name = QStringLiteral("全部");
    root.levelcode = QStringLiteral("-1");
    root.tablecode = QStringLiteral("-1");
    return root;
}

std::vector<CompanyTypeNode> CategoryNodes(const rpc::DataSet &rows, const QString &keyColumn)
{
    // Walking the rows moves the cursor, so it is done on a copy and the caller's data set stays
    // as it was.
    rpc::DataSet data = rows;
    std::vector<CompanyTypeNode> nodes;
    nodes.reserve(std::size_t(data.recordCount()));
    for (data.first(); !data.eof(); data.next()) {
        CompanyTypeNode node;
        node.id = data.integer(keyColumn);
        node.parentid = data.integer(QStringLiteral("parentid"));
        node.name = data.text(QStringLiteral("name"));
        node.levelcode = data.text(QStringLiteral("levelcode"));
        node.tablecode = data.text(QStringLiteral("tablecode"));
        nodes.push_back(std::move(node));
    }
    return nodes;
}

CategoryTree BuildCategoryTree(const std::vector<CompanyTypeNode> &rows, bool withRoot)
{
    CategoryTree tree;
    if (withRoot)
        tree.nodes.push_back(CategoryRootNode());
    tree.nodes.insert(tree.nodes.end(), rows.begin(), rows.end());
    const int count = int(tree.nodes.size());

    std::unordered_map<int, int> byId;
    for (int i = 0; i < count; ++i)
        byId[tree.nodes[std::size_t(i)].id] = i;
    if (withRoot)
        byId[-1] = 0;   // rows under -1 belong to "全部", whatever else claims -1

    std::vector<int> wanted(std::size_t(count), -1);
    // The root is skipped because its own parentid -1 would lead back to itself. With the root,
    // rows (id 1, parent -1) and (id 2, parent 1) give wanted = {-1, 0, 1}.
    for (int i = withRoot ? 1 : 0; i < count; ++i) {
        const auto found = byId.find(tree.nodes[std::size_t(i)].parentid);
        if (found != byId.end())
            wanted[std::size_t(i)] = found->second;
    }

    // Nodes on a cycle of parents (a self-parent is the shortest) stay at the
    // top level. Each walk stops at a node already judged, so this is linear.
    enum State : char { Unknown, Walking, Done };
    std::vector<State> state(std::size_t(count), Unknown);
    // Cuts are made in this copy only; wanted stays whole because the loop below still follows it
    // round. For ids 5, 6, 7 with parents 6, 5, 5 and no root, wanted {1, 0, 0} becomes {-1, -1,
    // 0}: 7 still hangs under 5.
    tree.parent = wanted;
    for (int start = 0; start < count; ++start) {
        std::vector<int> path;
        int node = start;
        while (node >= 0 && state[std::size_t(node)] == Unknown) {
            state[std::size_t(node)] = Walking;
            path.push_back(node);
            node = wanted[std::size_t(node)];
        }
        if (node >= 0 && state[std::size_t(node)] == Walking) {
            // node is where the walk came back to itself: cut the whole loop.
            int member = node;
            do {
                tree.parent[std::size_t(member)] = -1;
                member = wanted[std::size_t(member)];
            } while (member != node);
        }
        // Clearing Walking after each walk ensures that meeting it again means a loop in the
        // current walk, not a path seen earlier.
        for (int visited : path)
            state[std::size_t(visited)] = Done;
    }
    return tree;
}
