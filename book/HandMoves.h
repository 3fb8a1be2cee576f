#pragma once

// Moves a user adds by hand: one move at a position (Add Child Move, a piece dropped on the
// board) or a line of SAN moves from the start position (the add command). A move new to the
// book gets the manual weight it is added with; a move already there keeps its weight.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "book/MoveTree.h"
#include "chess/Position.h"
#include "core/String.h"

// Finds or adds move under the node holding position. Returns the child node; added tells
// whether it is new (and got manualWeight = weight). Returns -1, and changes nothing, when the
// position is not in the tree.
int AddHandMove(MoveTree& tree, const Position& position, int move, std::int32_t weight,
                bool& added);

// Called after each move of a line with the item of the move (root first) and whether the
// move was added.
using HandMoveStep = std::function<void(const SearchPath& item, int move, bool added)>;

// Plays sans from the start position and adds each move with AddHandMove. Move numbers ("1.",
// "12...") are skipped. The whole line is read before the tree is touched, so a move that
// cannot be read adds nothing.
// Returns false with error set when a move cannot be read ("<san>: <the SAN reader's
// message>", "<san>: no move") or a position of the line is not in the tree ("the position
// before <move> is not in the book"; the moves before it have been added).
[[nodiscard]] bool AddSanLine(MoveTree& tree, const std::vector<std::string>& sans,
                              std::int32_t weight, String& error,
                              const HandMoveStep& onMove = nullptr);
