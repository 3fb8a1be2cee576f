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

namespace {
// How many moves ahead of the one being added each stage of the lookahead works: each stage
// reads what the one before it fetched, so each gets a few moves' time for its miss.
constexpr int BucketAhead = 8;
// Below this many nodes the tree mostly sits in the caches, where hints cost more than they
// save.
constexpr int LookaheadFrom = 1 << 20;
constexpr int ChainAhead = 5;
constexpr int NodeAhead = 3;
constexpr int ListAhead = 1;
}  // namespace

bool MoveTree::LookaheadPays() const { return m_nodeCount >= LookaheadFrom; }

void MoveTree::PrefetchLine(const std::uint32_t* keys, int count, int step) const
{
    if (!m_index.IsValid()) return;
    if (step + BucketAhead < count) m_index.PrefetchBucket(keys[step + BucketAhead]);
    if (step + ChainAhead < count) m_index.PrefetchChain(keys[step + ChainAhead]);
    if (step + NodeAhead < count) {
        // A node holding the position: what FindChild through the index will look at.
        const int n = m_index.Peek(keys[step + NodeAhead]);
        if (n != Hash::NoEntry) {
            __builtin_prefetch(&m_nodes[static_cast<std::size_t>(n)]);
            __builtin_prefetch(&m_parent[static_cast<std::size_t>(n)]);
        }
    }
    if (step + ListAhead < count) {
        // The first node of the position's child list, which every node holding the position
        // shares: FindChild reads its m_parent, a walk of the list starts there.
        const int n = m_index.Peek(keys[step + ListAhead]);
        if (n == Hash::NoEntry) return;
        const int first = m_nodes[static_cast<std::size_t>(n)].firstChild;
        if (first == -1) return;
        __builtin_prefetch(&m_nodes[static_cast<std::size_t>(first)]);
        __builtin_prefetch(&m_parent[static_cast<std::size_t>(first)]);
    }
}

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

int MoveTree::FindChild(int node, int move, std::uint32_t keyAfter) const
{
    const int first = FirstChild(node);
    if (first == -1) return -1;
    if (!m_index.IsValid() || !m_regularLists) return FindInList(first, move);
    // The owner (or the root) the list was met under; -1 for a list no walk reaches.
    const int list = m_parent[static_cast<std::size_t>(first)];
    if (list == -1) return FindInList(first, move);
    // Every node of the list holds the position after its move, so the child sought is among
    // the index's nodes of keyAfter: the one with the move whose m_parent is the list's.
    // A list holds a move once; should it hold one twice, the walk decides which comes first.
    int found = -1;
    std::uint64_t visited = 0;
    for (int n = m_index.First(0, keyAfter); n != Hash::NoEntry; n = m_index.Next(n)) {
        ++visited;
        if (m_nodes[static_cast<std::size_t>(n)].move != move ||
            m_parent[static_cast<std::size_t>(n)] != list)
            continue;
        if (found != -1) {
            m_nodesVisited.Add(visited);
            return FindInList(first, move);
        }
        found = n;
    }
    m_nodesVisited.Add(visited);
    return found;
}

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
    m_regularLists = true;
    m_parent.Assign(static_cast<std::size_t>(m_nodeCount), -1);

    // Depth first from the root, descending through the root and owner nodes only; every
    // node met gets the key of its position. A node met a second time (only a damaged tree
    // links one list from two places) is not followed again, so the walk always ends.
    struct Frame {
        int node;
        int oldCastling;
        int oldEpFile;
    };
    std::vector<Frame> stack;
    std::vector<int> shared;  // nodes met that are not owners but have a list
    std::uint64_t visited = 0;
    Position pos = StartPosition();
    int listOwner = 0;
    int cur = m_nodes[0].firstChild;
    for (;;) {
        while (cur != -1 && !m_index.HasEntry(cur) && cur != 0) {
            ++visited;
            MoveNode& node = m_nodes[static_cast<std::size_t>(cur)];
            m_parent[static_cast<std::size_t>(cur)] = listOwner;
            Frame f{cur, pos.castling, pos.epFile};
            pos.DoMove(node.move);
            m_index.Place(pos.KeyHigh(), cur);
            if (node.owner && node.firstChild != -1) {
                stack.push_back(f);
                listOwner = cur;
                cur = node.firstChild;
                continue;
            }
            if (node.firstChild != -1) shared.push_back(cur);
            pos.UndoMove(node.move, f.oldCastling, f.oldEpFile);
            cur = node.nextSibling;
        }
        // A list that reaches a node met before (or the root) is not a list of its own.
        if (cur != -1) m_regularLists = false;
        if (stack.empty()) break;
        Frame f = stack.back();
        stack.pop_back();
        pos.UndoMove(m_nodes[static_cast<std::size_t>(f.node)].move, f.oldCastling, f.oldEpFile);
        cur = m_nodes[static_cast<std::size_t>(f.node)].nextSibling;
        listOwner = stack.empty() ? 0 : stack.back().node;
    }
    m_nodesVisited.Add(visited);
    // Linked in node order, as the index grows best.
    m_index.LinkPlaced();
    // A node that is not an owner must hold the list of an owner (or the root) of its own
    // position: the list's first node, met under that owner, whose key word is its own.
    const std::uint32_t startKey = StartPosition().KeyHigh();
    for (int t : shared) {
        if (!m_regularLists) break;
        const int first = m_nodes[static_cast<std::size_t>(t)].firstChild;
        const int owner =
            first >= 0 && first < m_nodeCount ? m_parent[static_cast<std::size_t>(first)] : -1;
        m_regularLists = owner != -1 &&
                         m_nodes[static_cast<std::size_t>(owner)].firstChild == first &&
                         (owner == 0 ? startKey : m_index.KeyOf(owner)) == m_index.KeyOf(t);
    }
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
    // The walk of the list, not the index: a new node is appended at the list's end, which
    // takes the walk anyway.
    int found = FindChild(parent, move);
    if (found != -1) return found;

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

std::size_t MoveTree::MemoryBytes() const
{
    return m_nodes.Bytes() + m_parent.Bytes() + m_index.Bytes();
}
