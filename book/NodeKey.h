#pragma once

#include <cstdint>

#include "chess/Position.h"

// What the tree needs to know of a position to file a node for it: both words of its key
// (KeyLow, the check; KeyHigh, the index word) and whether it is the start position, which
// the tree holds at its root outside the index. Keys alike only hint that two positions are
// one; start is told by the board, so a game that comes back to the initial position (Nf3 Nf6
// Ng1 Ng8) is known to, and no other position passes for it.
struct NodeKey {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    bool start = false;
};

// The start position, set up once.
inline const Position& StartPosition()
{
    static const Position start = [] {
        Position p;
        p.SetStart();
        return p;
    }();
    return start;
}

inline const NodeKey& StartNodeKey()
{
    static const NodeKey key{StartPosition().KeyLow(), StartPosition().KeyHigh(), true};
    return key;
}

inline NodeKey NodeKeyOf(const Position& position)
{
    const NodeKey& s = StartNodeKey();
    NodeKey key{position.KeyLow(), position.KeyHigh(), false};
    // The board is compared only where the keys already agree, which is rare.
    key.start = key.low == s.low && key.high == s.high && position.SamePosition(StartPosition());
    return key;
}
