// The tree's lookahead: hints that fetch what adding the next lines will read while earlier
// work goes on, and the supply of new blocks ahead of use. Nothing here changes the tree.

#include "book/MoveTree.h"

#include <algorithm>

#include "core/Prefetch.h"

namespace {
// How many moves ahead of the one being added the index is hinted. Only its bucket and
// filter word are: a chain is walked for few lookups (hits, and about one absent key in
// twenty), and fetching its first entry too meant reading the bucket early, a stall of its
// own that cost more than the walks it saved.
constexpr int BucketAhead = 8;
// Below this many nodes the index (at most 1.5 MB of buckets here) mostly sits in the core's
// own cache, where hints cost more than they save. Above it the buckets are read from the
// shared cache or memory, and hinting them pays even while the nodes still fit in the former.
constexpr int LookaheadFrom = 1 << 17;
} // namespace

bool MoveTree::LookaheadPays() const
{
    return m_nodeCount >= LookaheadFrom;
}

void MoveTree::PrefetchLine(const NodeKey* keys, int count, int step) const
{
    // Only the index is hinted: it is looked up for every position that gets a new node,
    // and most of a long game's positions are new. Hinting the nodes and child lists too (a
    // walk of the chain, to name the node) cost more than it saved on real games, whose
    // lists are short and whose new positions have no node to fetch.
    if (!m_index.IsValid()) return;
    if (step + BucketAhead < count) m_index.PrefetchBucket(keys[step + BucketAhead].high);
}

void MoveTree::WarmLines(const LineAhead* lines, int count) const
{
    // Per line: the list node to compare with the move of ply next (-1 once the line has left
    // the tree, when ply counts the new positions hinted so far), and whether it is done.
    struct Walk {
        int node;
        int ply;
        bool done;
    };
    Walk walks[MaxLinesAhead];
    count = std::min(count, MaxLinesAhead);
    const bool indexed = m_index.IsValid();
    const int rootList = FirstChild(0);
    int active = 0;
    for (int i = 0; i < count; ++i) {
        const bool done = lines[i].count <= 0;
        walks[i] = {rootList, 0, done};
        active += done ? 0 : 1;
    }
    if (rootList != -1) Prefetch(&m_nodes[static_cast<std::size_t>(rootList)]);
    while (active > 0) {
        for (int i = 0; i < count; ++i) {
            Walk& w = walks[i];
            if (w.done) continue;
            const LineAhead& line = lines[i];
            if (w.node == -1) {
                // Off the tree: one new position's bucket a round.
                if (indexed) m_index.PrefetchBucket(line.keys[w.ply].high);
                if (++w.ply == line.count) {
                    w.done = true;
                    --active;
                }
                continue;
            }
            const MoveNode& n = m_nodes[static_cast<std::size_t>(w.node)];
            int next;
            if (n.move == line.moves[w.ply]) {
                // Found: its links are read when a node goes in below it on this path.
                Prefetch(&m_links[static_cast<std::size_t>(w.node)]);
                if (++w.ply == line.count) {
                    w.done = true;
                    --active;
                    continue;
                }
                next = n.firstChild;
            } else {
                next = n.nextSibling;
                // The last node of the list: the new node is linked after it.
                if (next == -1) Prefetch(&m_links[static_cast<std::size_t>(w.node)]);
            }
            w.node = next;
            if (next != -1) Prefetch(&m_nodes[static_cast<std::size_t>(next)]);
        }
    }
}

MoveTree::BlocksAhead::BlocksAhead(MoveTree& tree)
    : m_tree(tree),
      m_nodes(decltype(tree.m_nodes)::BlockSize * sizeof(MoveNode), alignof(MoveNode)),
      m_links(decltype(tree.m_links)::BlockSize * sizeof(PathLink), alignof(PathLink))
{
    m_tree.m_nodes.SetSupply(&m_nodes);
    m_tree.m_links.SetSupply(&m_links);
}

MoveTree::BlocksAhead::~BlocksAhead()
{
    m_tree.m_nodes.SetSupply(nullptr);
    m_tree.m_links.SetSupply(nullptr);
}
