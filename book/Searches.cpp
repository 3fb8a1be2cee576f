#include "book/MoveTree.h"

#include <cstddef>
#include <vector>

#include "chess/Move.h"

namespace {
// A path can outlive the tree it was made for (a book loaded since, an unused path): only a
// path whose depth and node indices fit this tree is walked.
bool PathFits(const MoveTree& tree, const SearchPath& path)
{
    if (path.empty() || path[0] < 1) return false;
    const auto depth = static_cast<std::size_t>(path[0]);
    if (path.size() <= depth || path[1] != 0) return false;
    for (std::size_t i = 2; i <= depth; ++i) {
        if (path[i] <= 0 || path[i] >= tree.NodeCount()) return false;
        // Each node must be in the list of the one before it, which must have been walked into.
        const MoveNode& parent = tree.Node(path[i - 1]);
        if (!parent.owner) return false;
        int child = parent.firstChild;
        while (child != -1 && child != path[i]) child = tree.NextSibling(child);
        if (child == -1) return false;
    }
    return true;
}

// Moves path on to the next node in depth-first order: into the current node's children
// unless skipSubtree (only an owner is descended into), else to the next sibling here or on
// a higher level. False when the walk would leave the root.
bool Step(const MoveTree& tree, SearchPath& path, bool skipSubtree)
{
    int depth = path[0];
    const MoveNode& current = tree.Node(path[static_cast<std::size_t>(depth)]);
    if (!skipSubtree && current.owner && current.firstChild != -1) {
        ++depth;
        if (path.size() <= static_cast<std::size_t>(depth))
            path.resize(static_cast<std::size_t>(depth) + 1);
        path[static_cast<std::size_t>(depth)] = current.firstChild;
        path[0] = depth;
        return true;
    }
    while (depth > 1) {
        const int sibling = tree.NextSibling(path[static_cast<std::size_t>(depth)]);
        if (sibling != -1) {
            path[static_cast<std::size_t>(depth)] = sibling;
            path[0] = depth;
            return true;
        }
        --depth;
    }
    return false;
}

// The en-passant file of position as it matters: its epFile when the side to move can take
// en passant there with a legal move, else -1. A FEN may name the square after every double
// step (as most tools write it), the tree's positions keep it only where an enemy pawn stands
// beside; neither decides whether two positions are the same.
int UsableEpFile(const Position& position)
{
    const int file = position.epFile;
    if (file < 0 || file > 7) return -1;
    const bool white = position.whiteToMove != 0;
    const int fromRank = white ? 4 : 3;
    const int toRank = white ? 5 : 2;
    const int pawn = white ? WhitePawn : BlackPawn;
    for (const int fromFile : {file - 1, file + 1}) {
        if (fromFile < 0 || fromFile > 7 || position.PieceAt(fromFile, fromRank) != pawn) continue;
        // The captured field of an en-passant capture is empty: nothing stands on its square.
        const int move = position.PackMove(fromFile, fromRank, file, toRank, 0, Empty);
        if (position.IsLegalMove(move)) return file;
    }
    return -1;
}

// Depth-first search for the owner node of target below (and including) start; position
// stands at start's parent, differences holds its CountDifferences against target, and the
// path ends at start. On success the path ends at the found node and position stands there.
// The nodes being searched are held on an explicit stack: a book can be deeper than the call
// stack allows.
bool SearchFEN(const MoveTree& tree, int start, const Position& target, Position& position,
               int differences, SearchPath& path)
{
    const int targetEpFile = UsableEpFile(target);
    struct Frame {
        int node;
        int oldCastling, oldEpFile;
        int differences;  // CountDifferences of the node's position against target
        int nextChild;    // the next child to search, -1 when done
    };
    std::vector<Frame> stack;
    enum Outcome { Found, Entered, Passed };
    // Makes node's move (the root has none) and tells whether its position is target;
    // otherwise the node goes on the stack for its children, or is passed over.
    auto enter = [&](int node, int before) {
        const MoveNode& n = tree.Node(node);
        Frame f{node, position.castling, position.epFile, before, -1};
        if (node != 0) {
            // Only owners walk their lists; a move not legal in its position is not made.
            if (!n.owner || n.illegal) return Passed;
            f.differences += position.DifferenceChange(n.move, target);
            position.DoMove(n.move);
        }
        // The same position: board, side to move, castling rights and an en-passant capture
        // that can be made (the move counters of a FEN do not count).
        if (f.differences == 0 && position.whiteToMove == target.whiteToMove &&
            position.castling == target.castling && UsableEpFile(position) == targetEpFile)
            return Found;
        if (position.PawnsCanReach(target)) f.nextChild = n.firstChild;
        stack.push_back(f);
        return Entered;
    };

    const Outcome first = enter(start, differences);
    if (first != Entered) return first == Found;
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.nextChild == -1) {
            if (top.node != 0)
                position.UndoMove(tree.Node(top.node).move, top.oldCastling, top.oldEpFile);
            stack.pop_back();
            if (!stack.empty()) --path[0];  // the start stays on the path
            continue;
        }
        const int child = top.nextChild;
        top.nextChild = tree.NextSibling(child);
        const int before = top.differences;
        const std::size_t slot = static_cast<std::size_t>(path[0]) + 1;
        if (path.size() <= slot) path.resize(slot + 1);
        path[slot] = child;
        ++path[0];
        const Outcome outcome = enter(child, before);
        if (outcome == Found) return true;
        if (outcome == Passed) --path[0];
    }
    return false;
}
}  // namespace

void MoveTree::InitPath(SearchPath& path)
{
    path.assign(2, 0);
    path[0] = 1;
}

bool MoveTree::FindNextManual(SearchPath& path) const
{
    if (!PathFits(*this, path)) return false;
    SearchPath walk = path;
    while (Step(*this, walk, false)) {
        if (Node(walk[static_cast<std::size_t>(walk[0])]).manualWeight != 0) {
            walk.resize(static_cast<std::size_t>(walk[0]) + 1);
            path = walk;
            return true;
        }
    }
    return false;
}

bool MoveTree::FindNextLost(SearchPath& path) const
{
    if (!PathFits(*this, path)) return false;
    SearchPath walk = path;
    // Continuing after a find: what lies below it was the reason it was found.
    bool skip = walk[0] > 1;
    while (Step(*this, walk, skip)) {
        skip = false;
        const int depth = walk[0];
        const int node = walk[static_cast<std::size_t>(depth)];
        // Moves at even depths are White's (the root is depth 1).
        const bool white = depth % 2 == 0;
        const MoveNode& n = Node(node);
        const int losses = white ? n.engineLossesAsWhite : n.engineLossesAsBlack;
        if (losses > 0 && Weight(node, white) == 0) {
            const int parent = walk[static_cast<std::size_t>(depth) - 1];
            if (SumWeights(FirstChild(parent), white) == 0) {
                walk.resize(static_cast<std::size_t>(depth) + 1);
                path = walk;
                return true;
            }
            // The book has another move here; the engine is not out of book below this one.
            skip = true;
        }
    }
    return false;
}

bool MoveTree::FindFEN(SearchPath& path, const String& fen) const
{
    if (!PathFits(*this, path)) return false;
    Position target;
    (void)target.SetFEN(fen);  // a refused text is still searched for: whatever it left set

    // The search starts at the path's node; replay the moves down to its parent.
    Position position;
    const auto depth = static_cast<std::size_t>(path[0]);
    for (std::size_t i = 2; i < depth; ++i) {
        // A path through a move that is not legal in its position leads to no position.
        const int move = Node(path[i]).move;
        if (!position.IsLegalMove(move)) return false;
        position.DoMove(move);
    }
    SearchPath walk(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(depth) + 1);
    if (!SearchFEN(*this, walk[depth], target, position, position.CountDifferences(target), walk))
        return false;
    walk.resize(static_cast<std::size_t>(walk[0]) + 1);
    path = walk;
    return true;
}
