#include "book/MoveTree.h"

#include <algorithm>

namespace {
// The check of a position: word 0 of its key (KeyLow), which the position keeps up to date
// with every move. The index chains by word 1 alone and never looks at word 0, so the check
// confirms a candidate with bits of its own: two positions pass for one only when both words
// agree. (Side, castling and en-passant entries enter both words alike, but positions on one
// board already differ in word 1 whenever those differ.)
std::uint32_t CheckOf(const Position& p)
{
    return p.KeyLow();
}
} // namespace

MoveTree::MoveTree()
{
    Clear();
}

std::uint32_t MoveTree::CheckHash(const Position& position)
{
    return CheckOf(position);
}

void MoveTree::Clear()
{
    // Back to a small tree: the memory of a large one is given back.
    m_nodes.Clear();
    m_links.Clear();
    m_nodeCount = 0;
    m_hasIllegal = false;
    m_index.Invalidate();
    m_indexUnlinked = false;
    AppendNode();
    m_nodes[0].owner = true;
    m_links[0].depth = m_links[0].jump = 0;
}

int MoveTree::AppendNode()
{
    m_nodes.PushBack(MoveNode{});
    m_links.PushBack(PathLink{});
    return m_nodeCount++;
}

void MoveTree::Copy(const MoveTree& other)
{
    if (&other == this) return;
    m_nodes = other.m_nodes;
    m_nodeCount = other.m_nodeCount;
    options = other.options;
    m_hasIllegal = other.m_hasIllegal;
    // The index and path links come along when other has them: copying them costs a fraction
    // of rebuilding them from a walk of the whole tree (the import dialog copies the book).
    // Old ones are given back first, so that two of them are not held at once.
    m_index.Invalidate();
    m_links.Clear();
    if (other.m_index.IsValid()) {
        m_index = other.m_index;
        m_links = other.m_links;
        m_indexUnlinked = other.m_indexUnlinked;
        m_soleEntry = other.m_soleEntry;
    } else {
        m_indexUnlinked = false;
        ResetLinks();
    }
}

void MoveTree::ResetLinks()
{
    m_links.Assign(m_nodes.size(), PathLink{});
    m_links[0].depth = 0;
    m_links[0].jump = 0;
}

void MoveTree::SetParent(int n, int parent)
{
    PathLink& link = m_links[static_cast<std::size_t>(n)];
    link.parent = parent;
    const PathLink* up = parent < 0 ? nullptr : &m_links[static_cast<std::size_t>(parent)];
    if (!up || up->depth < 0) {
        link.depth = link.jump = -1;
        return;
    }
    link.depth = up->depth + 1;
    // The skew-binary rule: jump two of the parent's jumps ahead when they are equally long.
    const PathLink& j = m_links[static_cast<std::size_t>(up->jump)];
    const PathLink& jj = m_links[static_cast<std::size_t>(j.jump)];
    link.jump = up->depth - j.depth == j.depth - jj.depth ? j.jump : parent;
}

int MoveTree::AncestorAt(int node, int depth) const
{
    while (m_links[static_cast<std::size_t>(node)].depth > depth) {
        const PathLink& link = m_links[static_cast<std::size_t>(node)];
        node =
            m_links[static_cast<std::size_t>(link.jump)].depth >= depth ? link.jump : link.parent;
    }
    return node;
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

int MoveTree::FindChild(int node, int move) const
{
    return FindInList(FirstChild(node), move);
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

void MoveTree::MakeIndex()
{
    if (!m_index.IsValid()) {
        RebuildIndex();
    } else if (m_indexUnlinked) {
        try {
            m_index.LinkPlaced();
        } catch (...) {
            // Half linked is no index: the next use rebuilds it.
            m_index.Invalidate();
            m_indexUnlinked = false;
            throw;
        }
        m_indexUnlinked = false;
    }
}

void MoveTree::RebuildIndex()
{
    m_index.Reset(m_nodeCount);
    m_indexUnlinked = false;
    m_soleEntry = -1;
    ResetLinks();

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
            SetParent(cur, listOwner);
            Frame f{cur, pos.castling, pos.epFile};
            pos.DoMove(node.move);
            m_index.Place(pos.KeyHigh(), cur);
            m_links[static_cast<std::size_t>(cur)].check = CheckOf(pos);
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
    // Linked in node order, as the index grows best.
    m_index.LinkPlaced();
}

bool MoveTree::WalkMeets(int node, const NodeKey& target) const
{
    const std::uint32_t check = target.low;
    const PathLink& link = m_links[static_cast<std::size_t>(node)];
    if (link.depth < 0 || link.check != check) return false;
    // A node above it that holds the target is an entry of the same chain, at a smaller depth
    // on node's path.
    for (int e = m_index.First(target.low, target.high); e != Hash::NoEntry; e = m_index.Next(e)) {
        const PathLink& other = m_links[static_cast<std::size_t>(e)];
        if (e == node || other.depth < 1 || other.depth >= link.depth || other.check != check)
            continue;
        if (AncestorAt(node, other.depth) == e) return false;
    }
    m_nodesVisited.Add(1);
    return true;
}

bool MoveTree::WalkedBefore(int a, int b)
{
    const PathLink& la = m_links[static_cast<std::size_t>(a)];
    const PathLink& lb = m_links[static_cast<std::size_t>(b)];
    if (a == b || la.depth < 0 || lb.depth < 0) return false;
    const int depth = std::min(la.depth, lb.depth);
    int x = AncestorAt(a, depth);
    int y = AncestorAt(b, depth);
    if (x == y) return la.depth < lb.depth; // one lies above the other
    // Up to the two children of the deepest common ancestor. Nodes of one depth have their
    // jumps at one depth too, so both can jump as long as the jumps differ.
    std::uint64_t visited = 0;
    while (m_links[static_cast<std::size_t>(x)].parent !=
           m_links[static_cast<std::size_t>(y)].parent) {
        ++visited;
        const PathLink& lx = m_links[static_cast<std::size_t>(x)];
        const PathLink& ly = m_links[static_cast<std::size_t>(y)];
        if (lx.jump != ly.jump) {
            x = lx.jump;
            y = ly.jump;
        } else {
            x = lx.parent;
            y = ly.parent;
        }
    }
    // Both lie in the child list of that ancestor: the one earlier in that list comes first.
    const int first =
        m_nodes[static_cast<std::size_t>(m_links[static_cast<std::size_t>(x)].parent)].firstChild;
    int n = first;
    for (; n != -1; n = m_nodes[static_cast<std::size_t>(n)].nextSibling) {
        ++visited;
        if (n == x || n == y) break;
    }
    m_nodesVisited.Add(visited);
    return n != -1 && n == x;
}

int MoveTree::FindNode(const Position& position)
{
    return FindNode(NodeKeyOf(position));
}

int MoveTree::FindNode(const NodeKey& key)
{
    bool keyIndexed;
    return FindNode(key, keyIndexed);
}

int MoveTree::FindNode(const NodeKey& key, bool& keyIndexed)
{
    EnsureIndex();
    keyIndexed = true;
    if (key.start) return 0;
    const std::uint32_t low = key.low;
    const std::uint32_t high = key.high;
    const std::uint32_t check = key.low;
    int best = -1;
    const int first = m_index.First(low, high);
    keyIndexed = first != Hash::NoEntry;
    for (int n = first; n != Hash::NoEntry; n = m_index.Next(n)) {
        if (!m_nodes[static_cast<std::size_t>(n)].owner) continue; // the walk skips these
        const PathLink& link = m_links[static_cast<std::size_t>(n)];
        if (link.depth < 0 || link.check != check) continue;
        // Normally a position has one owner; should several hold it, the walk meets the
        // first of them. That one has no node of the position above it (such a node would
        // be an owner holding it, met before), so it is the one the walk finds.
        if (best == -1 || WalkedBefore(n, best)) best = n;
    }
    return best;
}

int MoveTree::AddChild(int move, const Position& position, int parent)
{
    return AddChild(move, position, parent, true);
}

int MoveTree::AddLegalChild(int move, const Position& position, int parent)
{
    return AddChild(move, position, parent, false);
}

int MoveTree::AddChild(int move, const Position& position, int parent, bool testMove)
{
    EnsureIndex();
    int last;
    const int found = FindInList(FirstChild(parent), move, last);
    if (found != -1) return found;
    // Only a legal move is made and kept: everything below it is walked by making it.
    if (testMove && !position.IsLegalMove(move)) return -1;
    Position after = position;
    after.DoMove(move);
    return AddNewChild(move, NodeKeyOf(position), NodeKeyOf(after), parent, last);
}

int MoveTree::AddLegalChild(int move, const NodeKey& from, const NodeKey& to, int parent)
{
    EnsureIndex();
    int last;
    const int found = FindInList(FirstChild(parent), move, last);
    if (found != -1) return found;
    return AddNewChild(move, from, to, parent, last);
}

int MoveTree::FindInList(int first, int move, int& last) const
{
    std::uint64_t visited = 0;
    last = -1;
    for (int n = first; n != -1; n = m_nodes[static_cast<std::size_t>(n)].nextSibling) {
        ++visited;
        if (m_nodes[static_cast<std::size_t>(n)].move == move) {
            m_nodesVisited.Add(visited);
            return n;
        }
        last = n;
    }
    m_nodesVisited.Add(visited);
    return -1;
}

int MoveTree::AddNewChild(int move, const NodeKey& from, const NodeKey& to, int parent, int last)
{
    int n = AppendNode();
    m_nodes[static_cast<std::size_t>(n)].move = move;
    bool afterIndexed;
    int holder = FindNode(to, afterIndexed);
    // Whether the parent's key was the only one of its kind when it went in, with nothing
    // inserted since: then it still is, unless n itself carries the same key word.
    const bool parentSole = parent == m_soleEntry && to.high != from.high;
    m_index.Insert(to.low, to.high, n);
    m_links[static_cast<std::size_t>(n)].check = to.low;
    m_soleEntry = afterIndexed ? -1 : n;
    MoveNode& node = m_nodes[static_cast<std::size_t>(n)];
    if (holder == -1)
        node.owner = true;
    else
        node.firstChild = m_nodes[static_cast<std::size_t>(holder)].firstChild;

    MoveNode& p = m_nodes[static_cast<std::size_t>(parent)];
    if (last != -1) {
        m_nodes[static_cast<std::size_t>(last)].nextSibling = n;
        SetParent(n, m_links[static_cast<std::size_t>(last)].parent);
    } else if (parentSole || m_index.CountKey(from.low, from.high) == 1) {
        // The parent is the only node holding its position.
        p.firstChild = n;
        SetParent(n, (parent == 0 || p.owner) ? parent : -1);
    } else {
        LinkFirstChild(from, n);
    }
    return n;
}

void MoveTree::LinkFirstChild(const NodeKey& target, int n)
{
    // The walk starts at the root, which holds the start position: for that target the root
    // matches at once and nothing else is looked at.
    if (target.start) {
        if (m_nodes[0].firstChild == -1) {
            m_nodes[0].firstChild = n;
            SetParent(n, 0);
        }
        return;
    }
    // Every node the walk meets holding the target, owner or not, gets the new list if it has
    // none; those are among the nodes indexed under the target's key.
    int receivingOwner = -1;
    for (int c = m_index.First(target.low, target.high); c != Hash::NoEntry; c = m_index.Next(c)) {
        MoveNode& cand = m_nodes[static_cast<std::size_t>(c)];
        if (c == n || cand.firstChild != -1) continue;
        if (!WalkMeets(c, target)) continue;
        cand.firstChild = n;
        if (cand.owner && (receivingOwner == -1 || WalkedBefore(c, receivingOwner)))
            receivingOwner = c;
    }
    SetParent(n, receivingOwner);
}

bool MoveTree::TakeBackChild(int node, int parent)
{
    if (node < 1 || node != m_nodeCount - 1 || parent < 0 || parent >= m_nodeCount) return false;
    const int head = FirstChild(parent);
    int before = -1;
    for (int n = head; n != node; n = NextSibling(n)) {
        if (n == -1) return false;
        before = n;
    }
    if (before != -1) {
        m_nodes[static_cast<std::size_t>(before)].nextSibling = -1; // it was the list's end
    } else {
        // The node began the list, which went to every node of the parent's position that
        // had none. Such nodes are indexed under the parent's key word; without an index
        // every node is looked at. (The start position's list is the root's: a repetition of
        // the start comes through it, so it is never empty then.)
        auto drop = [this, node](int n) {
            MoveNode& holder = m_nodes[static_cast<std::size_t>(n)];
            if (holder.firstChild == node) holder.firstChild = -1;
        };
        drop(parent);
        if (m_index.IsValid() && !m_indexUnlinked && m_index.HasEntry(parent)) {
            const std::uint32_t word = m_index.KeyOf(parent);
            for (int c = m_index.First(0, word); c != Hash::NoEntry; c = m_index.Next(c)) drop(c);
        } else if (parent != 0) {
            for (int n = 0; n < m_nodeCount; ++n) drop(n);
        }
    }
    if (m_index.IsValid()) (void)m_index.Remove(node); // an index placed later has no entry
    m_soleEntry = -1; // not known any more: the next addition counts the key
    m_nodes.Resize(static_cast<std::size_t>(node), MoveNode{});
    m_links.Resize(static_cast<std::size_t>(node), PathLink{});
    --m_nodeCount;
    return true;
}

std::vector<int> MoveTree::HoldersOf(int node) const
{
    std::vector<int> holders;
    if (!IndexReady() || node <= 0 || node >= m_nodeCount || !m_index.HasEntry(node))
        return holders;
    const PathLink& link = m_links[static_cast<std::size_t>(node)];
    if (link.depth < 0) return holders;
    const std::uint32_t word = m_index.KeyOf(node);
    // A line back to the start holds the root's position, which the index does not list.
    const NodeKey& start = StartNodeKey();
    if (word == start.high && link.check == start.low) holders.push_back(0);
    for (int c = m_index.First(0, word); c != Hash::NoEntry; c = m_index.Next(c)) {
        const PathLink& other = m_links[static_cast<std::size_t>(c)];
        if (other.depth >= 0 && other.check == link.check) holders.push_back(c);
    }
    std::sort(holders.begin(), holders.end());
    return holders;
}

SearchPath MoveTree::WalkPathOf(int node) const
{
    if (!IndexReady() || node < 0 || node >= m_nodeCount) return {};
    if (m_links[static_cast<std::size_t>(node)].depth < 0) return {};
    SearchPath path{0};
    for (int n = node; n != -1; n = m_links[static_cast<std::size_t>(n)].parent) path.push_back(n);
    std::reverse(path.begin() + 1, path.end());
    path[0] = static_cast<std::int32_t>(path.size() - 1);
    return path;
}

int MoveTree::CountSaturatedNodes() const
{
    int count = 0;
    for (int i = 0; i < m_nodeCount; ++i)
        if (m_nodes[static_cast<std::size_t>(i)].Saturated()) ++count;
    return count;
}

IllegalMoves MoveTree::CountIllegalMoves() const
{
    // Depth first from the root through owners, as the walks go, but without positions: the
    // marks of the loader tell the illegal nodes.
    IllegalMoves count;
    if (!m_hasIllegal) return count; // only the loader marks nodes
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
    return m_nodes.Bytes() + m_links.Bytes() + m_index.Bytes();
}
