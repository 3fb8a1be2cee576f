#pragma once

#include <cstdint>

#include "core/String.h"

// One node of the book tree: the move that leads to it, its links (array indices, -1 for
// none), the results of the games that passed through it and the user's weight correction.
// Plain counters count games the engine did not play; the six engine counters only games it
// played (a game with the engine on both sides counts in both engine columns).
struct MoveNode {
    // Sum of the three plain counters; the engine counters are not included.
    std::int32_t Games() const { return whiteWins + draws + blackWins; }
    String MoveText() const;

    bool owner = false;  // walks the child list of its position; false for a transposition
    std::int32_t firstChild = -1;
    std::int32_t nextSibling = -1;
    std::int32_t move = 0;  // packed move from the parent's position; 0 at the root
    std::int32_t whiteWins = 0;
    std::int32_t draws = 0;
    std::int32_t blackWins = 0;
    std::int32_t engineWinsAsWhite = 0;
    std::int32_t engineWinsAsBlack = 0;
    std::int32_t engineDrawsAsWhite = 0;
    std::int32_t engineDrawsAsBlack = 0;
    std::int32_t engineLossesAsWhite = 0;
    std::int32_t engineLossesAsBlack = 0;
    std::int32_t manualWeight = 0;  // added to the computed weight
    std::int32_t aux0 = 0;           // kept in the book file, used by nothing
    std::int32_t aux1 = 2147483646;  // kept in the book file, used by nothing
    bool marked = false;             // not kept in the book file
};
