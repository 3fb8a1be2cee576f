#pragma once

// The words the application and the command line show for the book: the tree item label and
// info tip, the Moves, Statistic and Results texts of the move panel, an item's weight and
// likeliness, and the order of siblings in the tree view.
//
// An item is a path of nodes from the root (a SearchPath: element 0 the count d >= 1, then d
// node indices, the root first). Transposed nodes show under several parents, so what an item
// says depends on the path: its position, the side that made its move and the siblings its
// likeliness is measured against all come from the parent on the path. An empty path (or
// count 0) stands for no item.

#include <cstdint>
#include <functional>
#include <vector>

#include "book/MoveTree.h"
#include "chess/Position.h"
#include "core/String.h"

// Position after the item's move: the start position for no item and for the root item.
// Returns false when a move on the path is not one of the legal moves of its position (a
// node the book loader marked illegal, or a path that does not fit the tree): that move and
// those after it are not made, the board stays before it and only the turn passes.
bool ReplayTo(const MoveTree& tree, const SearchPath& path, Position& position);

// Weight of the item's node seen from the side that made its move; 0 for no item.
std::int32_t ItemWeight(const MoveTree& tree, const SearchPath& path);
// The weight field's rule, shared by the window's Move Infos panel and the command line: the
// user gives the weight an item is to show, and the item's node keeps the correction that
// gets there. The difference between shown and the weight the item shows now (ItemWeight,
// never below 0) is added to the node's manualWeight, stopping at the limits of 32 bits.
// So the number the item shows changes nothing; a node whose corrected weight is 0 or more
// then shows the number given; and a node whose corrected weight is below 0 (shown as 0)
// keeps that shortfall: with a correction of -5 and no games, 3 leaves -2 (still 0) and 8
// leaves 3.
// ManualWeightFor returns the manualWeight that rule gives (the node's own for no item);
// SetItemWeight stores it and returns true when the node's manualWeight changed (false,
// and nothing changes, for no item and for the number shown).
std::int32_t ManualWeightFor(const MoveTree& tree, const SearchPath& path, std::int32_t shown);
bool SetItemWeight(MoveTree& tree, const SearchPath& path, std::int32_t shown);
// Likeliness of the item's node among the children of its parent's node (of the root for the
// root item), seen from the side that made its move; 0 for no item.
int ItemLikeliness(const MoveTree& tree, const SearchPath& path);

// "1.e2e4 [G:800][L:55%] [I]", "Start [G:0]", ...
String ItemLabel(const MoveTree& tree, const SearchPath& path);
// "Move: e2e4\nGames: 3\nLikelyness: 100%\n...\nIncluded in qcb"
String ItemInfoTip(const MoveTree& tree, const SearchPath& path);
// MoveTree::IsIncluded of a node for the side that makes its move. For a move of weight 0 it
// looks through the branch below, which in a large book costs as much as the branch is big:
// a caller that shows many labels may remember the answers (until the tree or its options
// change) and hand them in here.
using NodeInclusion = std::function<bool(int node, bool white)>;
String ItemLabel(const MoveTree& tree, const SearchPath& path, const NodeInclusion& included);
String ItemInfoTip(const MoveTree& tree, const SearchPath& path, const NodeInclusion& included);

// "White:2  Draws:1  Black:0"
String StatisticText(const MoveNode& node);
// "White: {W:1 D:0 L:0}  Black: {W:0 D:0 L:2}"
String ResultsText(const MoveNode& node);
// The moves from the root to the item, numbered from the root: "1. e2e4 e7e5 2. g1f3"; empty
// for the root item and for no item.
String MovesText(const MoveTree& tree, const SearchPath& path);

// The moves from the root to the item as PGN writes them (Copy Line): "1. e4 c5 2. Nf3";
// empty for the root item and for no item. A move that is not legal where it stands (a book
// made by a writer that did not test legality) and those after it are written as from-to
// (b1f3), since SAN has no form for them.
// compact leaves out the space after a move number: "1.e4 c5 2.Nf3", as the tips write it.
String SanLineText(const MoveTree& tree, const SearchPath& path, bool compact = false);
// The item of a line of moves from the start (Paste): SAN as PGN or a user writes it ("1. e4
// c5 2. Nf3", "1.e4 c5 2.Nf3", "e4 c5 Nf3"; move numbers, a result such as "1-0" and marks
// such as "!?" are passed over), followed through the child lists of the book from the root.
// Returns false with error set when a move cannot be read ("Nf4: <the SAN reader's
// message>"), when the book does not hold a move ("the book has no move Nf3 after 1. e4
// c5"), or when the text holds no move at all ("no move").
[[nodiscard]] bool FindSanLine(const MoveTree& tree, const std::string& text, SearchPath& path,
                               String& error);

// The results of the games through the item's node seen from the side that made its move
// (White for the root item): those of the games the engine did not play, and apart those it
// played (a game it played as White and won is a win when White made the move).
struct ItemResults {
    std::int64_t wins = 0, draws = 0, losses = 0;
    std::int64_t engineWins = 0, engineDraws = 0, engineLosses = 0;
    std::int64_t Games() const { return wins + draws + losses; }
    std::int64_t EngineGames() const { return engineWins + engineDraws + engineLosses; }
    // The score of the side in percent (a win 1, a draw one half), rounded; -1 for no games.
    int Score() const;
};
ItemResults ResultsOf(const MoveTree& tree, const SearchPath& path);

// Another line from the root that reaches the item's position (a transposition: the
// position's child list is shared by several nodes), as the walks reach the first other node
// holding it; empty when no other node holds it. The tree's index must be ready
// (MoveTree::IndexReady), or nothing is found.
SearchPath OtherPath(const MoveTree& tree, const SearchPath& path);

// The view's order of siblings: a selection sort, descending, over items with their keys.
// For each place p the first strictly largest key above 0 from p on is exchanged into p (when
// no key from p on is above 0, p keeps its item). Equal keys therefore do not keep their link
// order: keys 5, 5, 7 come out as 7, the second 5, the first 5.
void SortSiblings(std::vector<std::int32_t>& items, std::vector<std::int32_t> keys);
// The children of the item at parent, as the view shows them: nodes of the child list of the
// item's node, ordered by Games() (orderByGames) or by ItemLikeliness.
std::vector<std::int32_t> ChildItems(const MoveTree& tree, const SearchPath& parent,
                                     bool orderByGames);
// The same for the item of parentNode at parentCount nodes from the root (its path's count),
// which is all the order needs: a caller that keeps its items' depths saves the path.
std::vector<std::int32_t> ChildItems(const MoveTree& tree, int parentNode, int parentCount,
                                     bool orderByGames);

// True when path names a node of the tree as the searches walk it: count at least 1 and held
// by the path, the root first, each further node in the child list of the node before it, and
// every node before the last the root or an owner (the walks descend through nothing else).
// A path kept from another tree (before New, Open or an import) need not fit.
bool PathFits(const MoveTree& tree, const SearchPath& path);
