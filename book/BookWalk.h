#pragma once

#include <cstdint>

class MoveTree;

// The walk behind the book's outputs: the moves of the tree in pre-order from the root, each
// list of moves in list order, a move's reply list right after the move and before its next
// sibling. Only owners get replies: the continuation of a position reached by several move
// orders is walked once, under its owner. A move that is not legal in its position (marked
// by the book loader) is never walked, nor anything below it.
//
// Two selections:
//   Kept   the moves the compressed book keeps: those with weight and those that lead to a
//          move with weight (MoveTree::IsIncluded); a reply list is walked only when it keeps
//          a move.
//   Every  every move, every reply list that holds one.
// Depth: the root's list has the full depth, each reply list one less, and a list of depth 0
// gets no replies; so depth D walks the moves of half-moves 1..D + 1 (0 walks the whole tree).
enum class WalkedMoves { Kept, Every };

// One move of the walk.
struct WalkedMove {
    int node;
    bool white;           // the side that plays it
    std::int32_t weight;  // MoveTree::Weight of the node for that side
    std::int32_t max;     // the largest weight of its list, over the moves that can be walked
    bool hasReplies;      // its reply list follows it
    bool hasSibling;      // a later move of its list follows (after the replies)
};

// Receives the walk. Every list that is begun (the root's, and the reply list of each move
// with hasReplies) is ended by one EndOfList once its last move and all below it are done;
// the root's list is ended too, even when it walks no move.
class IBookWalker {
public:
    virtual ~IBookWalker() = default;
    virtual void Move(const WalkedMove& move) = 0;
    virtual void EndOfList() = 0;
};

void WalkBook(const MoveTree& tree, WalkedMoves which, int depth, IBookWalker& walker);

// The same walk from one list on: the list starting at node first, whose moves the side white
// plays, with depth the number of reply levels still allowed below it (0: the list's own moves
// only). WalkBook is WalkList of the root's first child for White. Walks of separate lists
// that no walk below the other reaches may run at the same time.
void WalkList(const MoveTree& tree, WalkedMoves which, int first, bool white, int depth,
              IBookWalker& walker);
