#include "book/BookWalk.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "book/MoveTree.h"

namespace {
class Walk {
public:
    Walk(const MoveTree& tree, WalkedMoves which) : m_tree(tree), m_kept(which == WalkedMoves::Kept)
    {
    }

    // The lists being walked are held on an explicit stack: a book can be deeper than the
    // call stack allows.
    void Run(int first, bool white, int depth, IBookWalker& walker)
    {
        struct Frame {
            int node;  // the next node of the list to walk, -1 when the list is done
            bool white;
            std::int32_t max;
            int depth;
        };
        std::vector<Frame> stack{{Next(first, white), white, Max(first, white), depth}};
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.node == -1) {
                stack.pop_back();
                walker.EndOfList();
                continue;
            }
            const int node = top.node;
            const bool side = top.white;
            const std::int32_t max = top.max;
            const int left = top.depth;
            const int next = Next(m_tree.NextSibling(node), side);
            top.node = next;
            const MoveNode& n = m_tree.Node(node);
            // An under-promotion gets its replies like every other move, as they are played on
            // the book's board.
            const int firstReply = n.owner && left > 0 ? Next(n.firstChild, !side) : -1;
            walker.Move({node, side, m_tree.Weight(node, side), max, firstReply != -1, next != -1});
            if (firstReply != -1)
                stack.push_back({firstReply, !side, Max(n.firstChild, !side), left - 1});
        }
    }

private:
    // The first node from node on in its list that the walk takes.
    int Next(int node, bool white)
    {
        if (m_kept)
            while (node != -1 && !Included(node, white)) node = m_tree.NextSibling(node);
        else
            while (node != -1 && m_tree.Node(node).illegal) node = m_tree.NextSibling(node);
        return node;
    }

    // MoveTree::IsIncluded, remembering what a long look below a move of weight 0 found: the
    // moves on the way down to the move with weight are included too, and the walk comes to
    // each of them next. So a long line of moves of weight 0 is looked through once, not once
    // for every move of it. Short looks, the usual ones, are not worth remembering; nor is a
    // look that finds nothing, since the walk never comes below such a move.
    bool Included(int node, bool white)
    {
        const MoveNode& n = m_tree.Node(node);
        if (n.illegal) return false;
        if (m_tree.Weight(node, white) > 0) return true;
        if (!n.owner || n.firstChild == -1) return false;
        if (!m_included.empty() && m_included.count(node)) return true;
        // Depth first in list order through owners, as MoveTree::IsIncluded goes; each cursor
        // knows the owner whose list it goes through.
        struct Cursor {
            int owner;
            int next;
            bool white;
        };
        std::vector<Cursor> stack{{node, n.firstChild, !white}};
        std::size_t looked = 0;
        bool found = false;
        while (!stack.empty() && !found) {
            Cursor& top = stack.back();
            if (top.next == -1) {
                stack.pop_back();
                continue;
            }
            const int c = top.next;
            const bool side = top.white;
            top.next = m_tree.NextSibling(c);
            ++looked;
            const MoveNode& m = m_tree.Node(c);
            if (m.illegal) continue;
            if (m_tree.Weight(c, side) > 0 || (!m_included.empty() && m_included.count(c))) {
                found = true;
            } else if (m.owner && m.firstChild != -1) {
                stack.push_back({c, m.firstChild, !side});
            }
        }
        if (found && looked >= RememberedLook)
            for (const Cursor& cursor : stack) m_included.insert(cursor.owner);
        return found;
    }

    // MaxWeight of the list, over the moves that can be walked: an illegal move, left out,
    // sets no level.
    std::int32_t Max(int first, bool white) const
    {
        std::int32_t max = 0;
        for (int n = first; n != -1; n = m_tree.NextSibling(n))
            if (!m_tree.Node(n).illegal) max = std::max(max, m_tree.Weight(n, white));
        return max;
    }

    // A look through this many moves or more is remembered.
    static constexpr std::size_t RememberedLook = 64;

    const MoveTree& m_tree;
    const bool m_kept;
    std::unordered_set<int> m_included; // owners that long looks below found included
};
}  // namespace

void WalkBook(const MoveTree& tree, WalkedMoves which, int depth, IBookWalker& walker)
{
    WalkList(tree, which, tree.FirstChild(0), true, depth == 0 ? 2147483647 : depth, walker);
}

void WalkList(const MoveTree& tree, WalkedMoves which, int first, bool white, int depth,
              IBookWalker& walker)
{
    Walk(tree, which).Run(first, white, depth, walker);
}
