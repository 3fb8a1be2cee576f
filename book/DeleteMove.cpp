// Deleting a move: unlinking it from its list, finding what the walks still reach (handing a
// list whose owner went to the first node of its position the walk meets), and compacting
// the nodes that stay.
#include "book/MoveTree.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace {
std::uint64_t FullKey(const Position& p)
{
    return (static_cast<std::uint64_t>(p.KeyHigh()) << 32) | p.KeyLow();
}
}  // namespace

int DeletedMove::NumberAfter(int node) const
{
    const auto at = std::lower_bound(removed.begin(), removed.end(), node);
    if (at != removed.end() && *at == node) return -1;
    return node - static_cast<int>(at - removed.begin());
}

std::size_t DeletedMove::MemoryBytes() const
{
    return sizeof *this + (removed.capacity() + changed.capacity()) * sizeof(std::int32_t) +
           (removedNodes.capacity() + changedNodes.capacity()) * sizeof(MoveNode);
}

int MoveTree::DeleteMove(const SearchPath& path, DeletedMove* undo)
{
    if (path.empty() || path[0] < 2 || path.size() <= static_cast<std::size_t>(path[0]) ||
        path[1] != 0)
        return 0;
    const auto depth = static_cast<std::size_t>(path[0]);
    for (std::size_t i = 2; i <= depth; ++i) {
        const int node = path[i];
        if (node <= 0 || node >= m_nodeCount) return 0;
        int n = FirstChild(path[i - 1]);
        while (n != -1 && n != node) n = NextSibling(n);
        if (n == -1) return 0;
    }
    // For undo: the value of each node before its first change (originalAt: its place in
    // originals, or -1).
    std::vector<std::int32_t> originalAt(undo ? static_cast<std::size_t>(m_nodeCount) : 0, -1);
    std::vector<MoveNode> originals;
    auto remember = [&](int i) {
        if (!undo || originalAt[static_cast<std::size_t>(i)] != -1) return;
        originalAt[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(originals.size());
        originals.push_back(m_nodes[static_cast<std::size_t>(i)]);
    };
    const bool hadIllegal = m_hasIllegal;

    const int target = path[depth];
    const int next = NextSibling(target);
    const int head = FirstChild(path[depth - 1]);
    if (head == target) {
        // Every node holding the position holds the list by its first node.
        for (int i = 0; i < m_nodeCount; ++i)
            if (m_nodes[static_cast<std::size_t>(i)].firstChild == target) {
                remember(i);
                m_nodes[static_cast<std::size_t>(i)].firstChild = next;
            }
    } else {
        int before = head;
        while (NextSibling(before) != target) before = NextSibling(before);
        remember(before);
        m_nodes[static_cast<std::size_t>(before)].nextSibling = next;
    }
    remember(target);
    m_nodes[static_cast<std::size_t>(target)].nextSibling = -1;

    // The walk from the root through owners, first as the owners stand. A transposition
    // node whose list no owner met has lost its owner (or the owner is cut off): such nodes
    // are taken in the order the walks met them, and the first of each position takes the
    // list over and is walked on from. An owner met only then, below a list walked already,
    // gives way. Where the position is not known (below a move that is not legal where it
    // stands), lists tell positions apart; empty lists need the position's key.
    const auto count = static_cast<std::size_t>(m_nodeCount);
    std::vector<std::uint8_t> met(count, 0), listWalked(count, 0);
    std::vector<std::int32_t> parentOf(count, -1);  // the node whose list holds it
    std::unordered_set<std::uint64_t> emptyOwned;   // positions with an owner and no list
    struct Candidate {
        int node;
        bool known;
        std::uint64_t key;
    };
    std::vector<Candidate> candidates;

    // Walks the list of from (position: after from's move; known: it is) and all below it
    // through owners.
    auto walk = [&](int from, Position position, bool known) {
        struct Frame {
            int node;
            int oldCastling, oldEpFile;
            bool known, made;
        };
        std::vector<Frame> stack;
        int owner = from;
        int cur = FirstChild(from);
        if (cur != -1) listWalked[static_cast<std::size_t>(cur)] = 1;
        for (;;) {
            while (cur != -1) {
                MoveNode& n = m_nodes[static_cast<std::size_t>(cur)];
                met[static_cast<std::size_t>(cur)] = 1;
                parentOf[static_cast<std::size_t>(cur)] = owner;
                // The loader marks the moves that are not legal where they stand.
                const bool legal = known && !n.illegal;
                const Frame f{cur, position.castling, position.epFile, known, legal};
                if (legal) position.DoMove(n.move);
                const std::uint64_t key = legal ? FullKey(position) : 0;
                bool descend = false;
                if (n.firstChild == -1) {
                    if (n.owner && legal && !emptyOwned.insert(key).second) {
                        remember(cur);
                        n.owner = false;
                    }
                    if (!n.owner) candidates.push_back({cur, legal, key});
                } else if (listWalked[static_cast<std::size_t>(n.firstChild)]) {
                    remember(cur);
                    n.owner = false;  // another holder of the position walks the list
                } else if (n.owner) {
                    descend = true;
                } else {
                    candidates.push_back({cur, legal, key});
                }
                if (descend) {
                    listWalked[static_cast<std::size_t>(n.firstChild)] = 1;
                    stack.push_back(f);
                    known = legal;
                    owner = cur;
                    cur = n.firstChild;
                    continue;
                }
                if (legal) position.UndoMove(n.move, f.oldCastling, f.oldEpFile);
                cur = n.nextSibling;
            }
            if (stack.empty()) break;
            const Frame f = stack.back();
            stack.pop_back();
            const MoveNode& n = m_nodes[static_cast<std::size_t>(f.node)];
            if (f.made) position.UndoMove(n.move, f.oldCastling, f.oldEpFile);
            known = f.known;
            owner = parentOf[static_cast<std::size_t>(f.node)];
            cur = n.nextSibling;
        }
    };

    met[0] = 1;
    walk(0, StartPosition(), true);
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        const Candidate candidate = candidates[c];
        MoveNode& n = m_nodes[static_cast<std::size_t>(candidate.node)];
        if (n.firstChild != -1) {
            if (listWalked[static_cast<std::size_t>(n.firstChild)]) continue;
        } else {
            if (!candidate.known || !emptyOwned.insert(candidate.key).second) continue;
        }
        remember(candidate.node);
        n.owner = true;
        if (n.firstChild == -1) continue;
        // The position after the candidate's move, from the moves of its line.
        std::vector<int> line;
        for (int up = candidate.node; up > 0; up = parentOf[static_cast<std::size_t>(up)])
            line.push_back(up);
        Position position = StartPosition();
        bool known = true;
        for (auto it = line.rbegin(); it != line.rend(); ++it) {
            const MoveNode& step = m_nodes[static_cast<std::size_t>(*it)];
            known = known && !step.illegal;
            if (known) position.DoMove(step.move);
        }
        walk(candidate.node, position, known);
    }

    // The nodes that stay, renumbered in their order.
    std::vector<std::int32_t> renumbered(count, -1);
    std::int32_t kept = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (met[i]) renumbered[i] = kept++;
    const int deleted = m_nodeCount - kept;
    if (undo) {
        *undo = DeletedMove{};
        undo->nodeCount = m_nodeCount;
        undo->hadIllegal = hadIllegal;
        for (std::size_t i = 0; i < count; ++i) {
            const std::int32_t at = originalAt[i];
            const MoveNode& was = at == -1 ? m_nodes[i] : originals[static_cast<std::size_t>(at)];
            if (!met[i]) {
                undo->removed.push_back(static_cast<std::int32_t>(i));
                undo->removedNodes.push_back(was);
            } else if (at != -1) {
                undo->changed.push_back(static_cast<std::int32_t>(i));
                undo->changedNodes.push_back(was);
            }
        }
    }
    BlockArray<MoveNode> nodes;
    bool illegal = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (!met[i]) continue;
        MoveNode n = m_nodes[i];
        if (n.firstChild != -1) n.firstChild = renumbered[static_cast<std::size_t>(n.firstChild)];
        if (n.nextSibling != -1)
            n.nextSibling = renumbered[static_cast<std::size_t>(n.nextSibling)];
        illegal = illegal || n.illegal;
        nodes.PushBack(n);
    }
    m_nodes = std::move(nodes);
    m_nodeCount = kept;
    m_hasIllegal = illegal;
    m_index.Invalidate();
    RebuildIndex();
    return deleted;
}

bool MoveTree::RestoreMove(const DeletedMove& deleted)
{
    const auto before = static_cast<std::size_t>(deleted.nodeCount);
    if (deleted.removed.empty() || before != static_cast<std::size_t>(m_nodeCount) +
                                                 deleted.removed.size())
        return false;
    // The number before of each node that stayed, by its number now.
    std::vector<std::int32_t> back;
    back.reserve(static_cast<std::size_t>(m_nodeCount));
    for (std::size_t i = 0, k = 0; i < before; ++i) {
        if (k < deleted.removed.size() &&
            static_cast<std::size_t>(deleted.removed[k]) == i) {
            ++k;
            continue;
        }
        back.push_back(static_cast<std::int32_t>(i));
    }
    BlockArray<MoveNode> nodes;
    for (std::size_t i = 0, k = 0, j = 0; i < before; ++i) {
        if (k < deleted.removed.size() &&
            static_cast<std::size_t>(deleted.removed[k]) == i) {
            nodes.PushBack(deleted.removedNodes[k++]);
            continue;
        }
        MoveNode n = m_nodes[j++];
        if (n.firstChild != -1) n.firstChild = back[static_cast<std::size_t>(n.firstChild)];
        if (n.nextSibling != -1) n.nextSibling = back[static_cast<std::size_t>(n.nextSibling)];
        nodes.PushBack(n);
    }
    for (std::size_t c = 0; c < deleted.changed.size(); ++c)
        nodes[static_cast<std::size_t>(deleted.changed[c])] = deleted.changedNodes[c];
    // The index of the tree as it was is rebuilt when a lookup needs it.
    m_index.Invalidate();
    m_indexUnlinked = false;
    m_soleEntry = -1;
    m_nodes = std::move(nodes);
    m_nodeCount = deleted.nodeCount;
    m_hasIllegal = deleted.hadIllegal;
    ResetLinks();
    return true;
}
