// Deleting a move: unlinking it from its list, finding what the walks still reach (handing a
// list whose owner went to the first node of its position the walk meets), and compacting
// the nodes that stay.
#include "book/MoveTree.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace {
std::uint64_t FullKey(const Position& p)
{
    return (static_cast<std::uint64_t>(p.KeyHigh()) << 32) | p.KeyLow();
}
}  // namespace

int MoveTree::DeleteMove(const SearchPath& path)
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
    const int target = path[depth];
    const int next = NextSibling(target);
    const int head = FirstChild(path[depth - 1]);
    if (head == target) {
        // Every node holding the position holds the list by its first node.
        for (int i = 0; i < m_nodeCount; ++i)
            if (m_nodes[static_cast<std::size_t>(i)].firstChild == target)
                m_nodes[static_cast<std::size_t>(i)].firstChild = next;
    } else {
        int before = head;
        while (NextSibling(before) != target) before = NextSibling(before);
        m_nodes[static_cast<std::size_t>(before)].nextSibling = next;
    }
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
                    if (n.owner && legal && !emptyOwned.insert(key).second) n.owner = false;
                    if (!n.owner) candidates.push_back({cur, legal, key});
                } else if (listWalked[static_cast<std::size_t>(n.firstChild)]) {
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
