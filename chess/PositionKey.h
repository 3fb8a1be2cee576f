#pragma once

#include <array>
#include <cstdint>

// Piece tables of the two words, indexed square * 13 + code (defined in PositionKey.cpp).
extern const std::array<std::uint32_t, 64 * 13> PieceKeyTable0;
extern const std::array<std::uint32_t, 64 * 13> PieceKeyTable1;

// Board part of a position key: the XOR of one random table entry per (square, piece code)
// on the board, two 32-bit words. The full key adds side, castling and en-passant entries.
// Every value that enters word 0 has bit 31 clear, so word 0 is never negative and can pick
// a bucket directly. Keys live in memory only; the tables are fixed for the program's life.
struct PositionKey {
    std::uint32_t word[2] = {0, 0};

    void Clear() { word[0] = word[1] = 0; }
    void Toggle(int square, int code)
    {
        const auto i = static_cast<unsigned>(square * 13 + code);
        word[0] ^= PieceKeyTable0[i];
        word[1] ^= PieceKeyTable1[i];
    }
    // Full key words; epIndex = epFile + 1 (0 = none, 1..8 = files a..h).
    std::uint32_t KeyLow(bool whiteToMove, int castling, int epIndex) const;
    std::uint32_t KeyHigh(bool whiteToMove, int castling, int epIndex) const;
};

inline constexpr std::uint32_t WhiteSideKey = 0x1d9cc7e4u;
inline constexpr std::uint32_t BlackSideKey = 0x23ce1b16u;
