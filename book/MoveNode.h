#pragma once

#include <cstdint>

#include "core/Counter.h"
#include "core/String.h"

// One node of the book tree: the move that leads to it, its links (array indices, -1 for
// none), the results of the games that passed through it and the user's weight correction.
// Plain counters count games the engine did not play; the six engine counters only games it
// played (a game with the engine on both sides counts in both engine columns).
//
// Nodes live by value in the tree's array, millions of them, so the struct has no virtual
// functions (no vtable pointer per node) and the three flags sit side by side: 64 bytes a node,
// aligned to a cache line, so that a step through a child list or a count of a result
// touches one line. The book file has its own explicit record layout, so member order is free.
struct alignas(64) MoveNode {
    // Sum of the three plain counters; the engine counters are not included. Like the
    // counters it stops at CounterMax (and, for the negative counters a damaged file may hold,
    // at the smallest 32-bit value) rather than wrapping.
    std::int32_t Games() const
    {
        const std::int64_t sum = std::int64_t{whiteWins} + draws + blackWins;
        return sum > CounterMax   ? CounterMax
               : sum < -CounterMax - 1 ? -CounterMax - 1
                                       : static_cast<std::int32_t>(sum);
    }
    // True when one of the nine counters has reached CounterMax and counts no more games.
    bool Saturated() const;
    String MoveText() const;

    bool owner = false;  // walks the child list of its position; false for a transposition
    bool marked = false; // not kept in the book file; set by no operation of the model
    // The move is not one of the legal moves of the position the walks reach the node in (a
    // book made by a writer that did not test legality, or a damaged one). Set by the book
    // loader, not kept in the file. The node stays and is saved as it was read, but no walk
    // makes its move or goes below it, and the compressed book leaves it out.
    bool illegal = false;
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

    // Every field alike (the padding of the cache line is not compared).
    bool operator==(const MoveNode&) const = default;
};
