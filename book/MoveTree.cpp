#include "book/MoveTree.h"

#include <algorithm>

namespace {
Position MakeStart()
{
    Position p;
    p.SetStart();
    return p;
}

const Position& StartPosition()
{
    static const Position start = MakeStart();
    return start;
}
}  // namespace

MoveTree::MoveTree() { Clear(); }

void MoveTree::Clear()
{
    // Back to a small tree: the memory of a large one is given back.
    m_nodes.Clear();
    m_parent.Clear();
    m_nodeCount = 0;
    m_index.Invalidate();
    AppendNode();
    m_nodes[0].owner = true;
}

int MoveTree::AppendNode()
{
    m_nodes.PushBack(MoveNode{});
    m_parent.PushBack(-1);
    return m_nodeCount++;
}

void MoveTree::Copy(const MoveTree& other)
{
    if (&other == this) return;
    m_nodes = other.m_nodes;
    m_nodeCount = other.m_nodeCount;
    options = other.options;
    m_index.Invalidate();
    m_parent.Assign(m_nodes.size(), -1);
}

int MoveTree::FindInList(int first, int move) const
{
    std::uint64_t visited = 0;
    int n = first;
    for (; n != -1; n = m_nodes[static_cast<std::size_t>(n)].nextSibling) {
        ++visited;
        if (m_nodes[static_cast<std::size_t>(n)].move == move) break;
    }
    m_nodesVisited.Add(visited);
    return n;
}

int MoveTree::FindChild(int node, int move) const { return FindInList(FirstChild(node), move); }

int MoveTree::FindMove(int move, const Position& position)
{
    int node = FindNode(position);
    return node == -1 ? -1 : FindChild(node, move);
}

bool MoveTree::HasMove(int move, const Position& position)
{
    return FindMove(move, position) != -1;
}

int MoveTree::AddMove(int move, const Position& position)
{
    int node = FindNode(position);
    return node == -1 ? -1 : AddChild(move, position, node);
}

void MoveTree::EnsureIndex()
{
    if (!m_index.IsValid()) RebuildIndex();
}

void MoveTree::RebuildIndex()
{
    m_index.Reset(m_nodeCount);
    m_soleEntry = -1;
    m_parent.Assign(static_cast<std::size_t>(m_nodeCount), -1);

    // Depth first from the root, descending through the root and owner nodes only; every
    // node met gets the key of its position. A node met a second time (only a damaged tree
    // links one list from two places) is not followed again, so the walk always ends. A node
    // whose move is illegal has no position: it is passed over with all below it.
    struct Frame {
        int node;
        int oldCastling;
        int oldEpFile;
    };
    std::vector<Frame> stack;
    std::uint64_t visited = 0;
    Position pos = StartPosition();
    int listOwner = 0;
    int cur = m_nodes[0].firstChild;
    for (;;) {
        while (cur != -1 && !m_index.HasEntry(cur) && cur != 0) {
            ++visited;
            MoveNode& node = m_nodes[static_cast<std::size_t>(cur)];
            if (node.illegal) {
                cur = node.nextSibling;
                continue;
            }
            m_parent[static_cast<std::size_t>(cur)] = listOwner;
            Frame f{cur, pos.castling, pos.epFile};
            pos.DoMove(node.move);
            m_index.Insert(pos.KeyLow(), pos.KeyHigh(), cur);
            if (node.owner && node.firstChild != -1) {
                stack.push_back(f);
                listOwner = cur;
                cur = node.firstChild;
                continue;
            }
            pos.UndoMove(node.move, f.oldCastling, f.oldEpFile);
            cur = node.nextSibling;
        }
        if (stack.empty()) break;
        Frame f = stack.back();
        stack.pop_back();
        pos.UndoMove(m_nodes[static_cast<std::size_t>(f.node)].move, f.oldCastling, f.oldEpFile);
        cur = m_nodes[static_cast<std::size_t>(f.node)].nextSibling;
        listOwner = stack.empty() ? 0 : stack.back().node;
    }
    m_nodesVisited.Add(visited);
}

bool MoveTree::PathTo(int node, std::vector<std::int32_t>& path)
{
    path.clear();
    for (int n = node; n != 0; n = m_parent[static_cast<std::size_t>(n)]) {
        if (n < 0 || path.size() > static_cast<std::size_t>(m_nodeCount)) return false;
        path.push_back(n);
    }
    path.push_back(0);
    std::reverse(path.begin(), path.end());
    return true;
}

bool MoveTree::WalkMeets(int node, const Position& target)
{
    if (!PathTo(node, m_pathA)) return false;
    m_nodesVisited.Add(m_pathA.size());
    const std::uint32_t high = target.KeyHigh();
    Position pos = StartPosition();
    for (std::size_t i = 0; i + 1 < m_pathA.size(); ++i) {
        // At m_pathA[i]: the walk stops at a node holding the target and descends only where
        // the target's pawns can still be reached.
        if (i > 0 && pos.KeyHigh() == high && pos.SamePosition(target)) return false;
        if (!pos.PawnsCanReach(target)) return false;
        pos.DoMove(m_nodes[static_cast<std::size_t>(m_pathA[i + 1])].move);
    }
    return pos.SamePosition(target);
}

bool MoveTree::WalkedBefore(int a, int b)
{
    if (!PathTo(a, m_pathA) || !PathTo(b, m_pathB)) return false;
    std::size_t i = 0;
    while (i < m_pathA.size() && i < m_pathB.size() && m_pathA[i] == m_pathB[i]) ++i;
    if (i == m_pathA.size()) return i < m_pathB.size();  // a is above b
    if (i == m_pathB.size()) return false;                // b is above a
    // Both lie in the child list of m_pathA[i - 1]: the one earlier in that list comes first.
    const int first = m_nodes[static_cast<std::size_t>(m_pathA[i - 1])].firstChild;
    std::uint64_t visited = 0;
    int n = first;
    for (; n != -1; n = m_nodes[static_cast<std::size_t>(n)].nextSibling) {
        ++visited;
        if (n == m_pathA[i] || n == m_pathB[i]) break;
    }
    m_nodesVisited.Add(visited);
    return n != -1 && n == m_pathA[i];
}

int MoveTree::FindNode(const Position& position)
{
    bool keyIndexed;
    return FindNode(position, keyIndexed);
}

int MoveTree::FindNode(const Position& position, bool& keyIndexed)
{
    EnsureIndex();
    keyIndexed = true;
    if (position.SamePosition(StartPosition())) return 0;
    const std::uint32_t low = position.KeyLow();
    const std::uint32_t high = position.KeyHigh();
    int best = -1;
    const int first = m_index.First(low, high);
    keyIndexed = first != Hash::NoEntry;
    for (int n = first; n != Hash::NoEntry; n = m_index.Next(n)) {
        if (!m_nodes[static_cast<std::size_t>(n)].owner) continue;  // the walk skips these
        if (!WalkMeets(n, position)) continue;
        // Normally a position has one owner; should several qualify, the walk meets the
        // first of them.
        if (best == -1 || WalkedBefore(n, best)) best = n;
    }
    return best;
}

int MoveTree::AddChild(int move, const Position& position, int parent)
{
    EnsureIndex();
    int found = FindChild(parent, move);
    if (found != -1) return found;
    // Only a legal move is made and kept: everything below it is walked by making it.
    if (!position.IsLegalMove(move)) return -1;

    int n = AppendNode();
    m_nodes[static_cast<std::size_t>(n)].move = move;
    Position after = position;
    after.DoMove(move);
    bool afterIndexed;
    int holder = FindNode(after, afterIndexed);
    // Whether the parent's key was the only one of its kind when it went in, with nothing
    // inserted since: then it still is, unless n itself carries the same key word.
    const bool parentSole = parent == m_soleEntry && after.KeyHigh() != position.KeyHigh();
    m_index.Insert(after.KeyLow(), after.KeyHigh(), n);
    m_soleEntry = afterIndexed ? -1 : n;
    MoveNode& node = m_nodes[static_cast<std::size_t>(n)];
    if (holder == -1)
        node.owner = true;
    else
        node.firstChild = m_nodes[static_cast<std::size_t>(holder)].firstChild;

    MoveNode& p = m_nodes[static_cast<std::size_t>(parent)];
    if (p.firstChild != -1) {
        int last = p.firstChild;
        std::uint64_t visited = 1;
        while (m_nodes[static_cast<std::size_t>(last)].nextSibling != -1) {
            last = m_nodes[static_cast<std::size_t>(last)].nextSibling;
            ++visited;
        }
        m_nodesVisited.Add(visited);
        m_nodes[static_cast<std::size_t>(last)].nextSibling = n;
        m_parent[static_cast<std::size_t>(n)] = m_parent[static_cast<std::size_t>(last)];
    } else if (parentSole || m_index.CountKey(position.KeyLow(), position.KeyHigh()) == 1) {
        // The parent is the only node holding its position.
        p.firstChild = n;
        m_parent[static_cast<std::size_t>(n)] = (parent == 0 || p.owner) ? parent : -1;
    } else {
        LinkFirstChild(position, n);
    }
    return n;
}

void MoveTree::LinkFirstChild(const Position& target, int n)
{
    // The walk starts at the root, which holds the start position: for that target the root
    // matches at once and nothing else is looked at.
    if (target.SamePosition(StartPosition())) {
        if (m_nodes[0].firstChild == -1) {
            m_nodes[0].firstChild = n;
            m_parent[static_cast<std::size_t>(n)] = 0;
        }
        return;
    }
    // Every node the walk meets holding the target, owner or not, gets the new list if it has
    // none; those are among the nodes indexed under the target's key.
    int receivingOwner = -1;
    for (int c = m_index.First(target.KeyLow(), target.KeyHigh()); c != Hash::NoEntry;
         c = m_index.Next(c)) {
        MoveNode& cand = m_nodes[static_cast<std::size_t>(c)];
        if (c == n || cand.firstChild != -1) continue;
        if (!WalkMeets(c, target)) continue;
        cand.firstChild = n;
        if (cand.owner && (receivingOwner == -1 || WalkedBefore(c, receivingOwner)))
            receivingOwner = c;
    }
    m_parent[static_cast<std::size_t>(n)] = receivingOwner;
}

IllegalMoves MoveTree::CountIllegalMoves() const
{
    // Depth first from the root through owners, as the walks go, but without positions: the
    // marks of the loader tell the illegal nodes.
    IllegalMoves count;
    struct Frame {
        int next;
        bool below; // the list lies below an illegal node
    };
    std::vector<Frame> stack{{m_nodes[0].firstChild, false}};
    std::vector<std::uint8_t> met(static_cast<std::size_t>(m_nodeCount), 0);
    while (!stack.empty()) {
        Frame& top = stack.back();
        const int n = top.next;
        if (n == -1 || met[static_cast<std::size_t>(n)]) {
            stack.pop_back();
            continue;
        }
        met[static_cast<std::size_t>(n)] = 1;
        const bool below = top.below;
        const MoveNode& node = m_nodes[static_cast<std::size_t>(n)];
        top.next = node.nextSibling;
        if (below)
            ++count.below;
        else if (node.illegal)
            ++count.nodes;
        if (node.owner && node.firstChild != -1)
            stack.push_back({node.firstChild, below || node.illegal});
    }
    return count;
}

std::size_t MoveTree::MemoryBytes() const
{
    return m_nodes.Bytes() + m_parent.Bytes() + m_index.Bytes();
}
