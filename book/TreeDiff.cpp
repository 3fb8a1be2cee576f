#include "book/TreeDiff.h"

#include <algorithm>

#include "book/MoveTree.h"

TreeDiff::TreeDiff(const MoveTree& before, const MoveTree& after)
{
    m_before = {before.NodeCount(), before.options, before.HasIllegalMoves()};
    m_after = {after.NodeCount(), after.options, after.HasIllegalMoves()};
    const int common = std::min(m_before.nodeCount, m_after.nodeCount);
    for (int i = 0; i < common; ++i) {
        const MoveNode& a = before.Node(i);
        const MoveNode& b = after.Node(i);
        if (a == b) continue;
        m_changed.push_back(i);
        m_beforeValues.push_back(a);
        m_afterValues.push_back(b);
    }
    const MoveTree& larger = m_before.nodeCount > m_after.nodeCount ? before : after;
    m_extra.reserve(static_cast<std::size_t>(larger.NodeCount() - common));
    for (int i = common; i < larger.NodeCount(); ++i) m_extra.push_back(larger.Node(i));
}

bool TreeDiff::ToBefore(MoveTree& tree) const
{
    return Apply(tree, m_after, m_before, m_beforeValues);
}

bool TreeDiff::ToAfter(MoveTree& tree) const
{
    return Apply(tree, m_before, m_after, m_afterValues);
}

bool TreeDiff::Apply(MoveTree& tree, const State& from, const State& to,
                     const std::vector<MoveNode>& values) const
{
    if (tree.NodeCount() != from.nodeCount) return false;
    // The index and the path links describe the tree as it was: dropped first, so that the
    // nodes are never held beside a stale index.
    tree.m_index.Invalidate();
    tree.m_indexUnlinked = false;
    tree.m_soleEntry = -1;
    tree.m_links.Clear();

    const auto count = static_cast<std::size_t>(to.nodeCount);
    const auto common = static_cast<std::size_t>(std::min(from.nodeCount, to.nodeCount));
    // Cut to the nodes both states hold, then the larger state's nodes beyond them.
    tree.m_nodes.Resize(common, MoveNode{});
    for (std::size_t i = 0; common + i < count; ++i) tree.m_nodes.PushBack(m_extra[i]);
    for (std::size_t i = 0; i < m_changed.size(); ++i)
        tree.m_nodes[static_cast<std::size_t>(m_changed[i])] = values[i];
    tree.m_nodeCount = to.nodeCount;
    tree.options = to.options;
    tree.m_hasIllegal = to.hasIllegal;
    tree.ResetLinks();
    return true;
}

std::size_t TreeDiff::MemoryBytes() const
{
    return sizeof *this + m_changed.capacity() * sizeof(std::int32_t) +
           (m_beforeValues.capacity() + m_afterValues.capacity() + m_extra.capacity()) *
               sizeof(MoveNode);
}
