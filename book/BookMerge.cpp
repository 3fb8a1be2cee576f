// Merging one book into another. Nodes are found by the key of their position and the move,
// so the other book's walk is never replayed: its path links (the owner whose list holds
// each node) and its index entries (the keys of the nodes' positions) give everything the
// additions need.

#include "book/MoveTree.h"

#include <vector>

#include "core/Counter.h"

namespace {

void AddCount(std::int32_t& to, std::int32_t from)
{
    to = CountedTogether(to, from);
}

void AddCounters(MoveNode& to, const MoveNode& from)
{
    AddCount(to.whiteWins, from.whiteWins);
    AddCount(to.draws, from.draws);
    AddCount(to.blackWins, from.blackWins);
    AddCount(to.engineWinsAsWhite, from.engineWinsAsWhite);
    AddCount(to.engineWinsAsBlack, from.engineWinsAsBlack);
    AddCount(to.engineDrawsAsWhite, from.engineDrawsAsWhite);
    AddCount(to.engineDrawsAsBlack, from.engineDrawsAsBlack);
    AddCount(to.engineLossesAsWhite, from.engineLossesAsWhite);
    AddCount(to.engineLossesAsBlack, from.engineLossesAsBlack);
    // The first book with a manual weight keeps it.
    if (to.manualWeight == 0) to.manualWeight = from.manualWeight;
}

} // namespace

NodeKey MoveTree::KeyOfNode(int node) const
{
    if (node == 0) return StartNodeKey();
    const PathLink& link = m_links[static_cast<std::size_t>(node)];
    NodeKey key{link.check, m_index.KeyOf(node), false};
    const NodeKey& start = StartNodeKey();
    if (key.low == start.low && key.high == start.high) {
        // Only the board tells the start position from a position with its keys: the path
        // from the root is replayed (a line back to the start, rare).
        std::vector<std::int32_t> moves;
        for (int n = node; n > 0; n = m_links[static_cast<std::size_t>(n)].parent)
            moves.push_back(m_nodes[static_cast<std::size_t>(n)].move);
        Position pos = StartPosition();
        for (auto m = moves.rbegin(); m != moves.rend(); ++m) pos.DoMove(*m);
        key = NodeKeyOf(pos);
    }
    return key;
}

MoveTree::MergeResult MoveTree::Merge(MoveTree& other)
{
    if (&other == this) {
        MoveTree copy;
        copy.Copy(*this);
        return Merge(copy);
    }
    MergeResult result;
    result.otherOptions = !(other.options == options);
    if (!other.m_index.IsValid()) other.RebuildIndex();
    EnsureIndex();

    const int count = other.NodeCount();
    // The node here of each node of other that has been merged; -1 for not yet.
    std::vector<std::int32_t> here(static_cast<std::size_t>(count), -1);
    here[0] = 0;
    AddCounters(m_nodes[0], other.m_nodes[0]);
    std::vector<int> pending;
    for (int i = 1; i < count; ++i) {
        if (other.m_links[static_cast<std::size_t>(i)].depth < 0) {
            ++result.leftOut;
            continue;
        }
        // A list's owner comes before its nodes in a book made by importing or by hand; in
        // a book from elsewhere the owners above a node are merged first.
        for (int n = i; here[static_cast<std::size_t>(n)] == -1;
             n = other.m_links[static_cast<std::size_t>(n)].parent)
            pending.push_back(n);
        while (!pending.empty()) {
            const int n = pending.back();
            pending.pop_back();
            const int parent = other.m_links[static_cast<std::size_t>(n)].parent;
            const MoveNode& from = other.m_nodes[static_cast<std::size_t>(n)];
            const int before = m_nodeCount;
            const int to = AddLegalChild(from.move, other.KeyOfNode(parent), other.KeyOfNode(n),
                                         here[static_cast<std::size_t>(parent)]);
            MoveNode& node = m_nodes[static_cast<std::size_t>(to)];
            if (m_nodeCount != before) {
                ++result.added;
                node.aux0 = from.aux0;
                node.aux1 = from.aux1;
            }
            AddCounters(node, from);
            here[static_cast<std::size_t>(n)] = to;
        }
    }
    return result;
}
