#pragma once

#include <array>
#include <cstdint>
#include <cstring>

// Piece table of the two words, indexed square * 13 + code (defined in PositionKey.cpp):
// each entry holds the values of word 0 and word 1 side by side, as a key holds its words.
struct PieceKeyEntry {
    std::uint32_t word[2];
};
extern const std::array<PieceKeyEntry, 64 * 13> PieceKeyTable;
// Entries of the castling rights (by their four bits) and of the en-passant index, which
// enter both words.
extern const std::array<std::uint32_t, 16> CastlingKeyTable;
extern const std::array<std::uint32_t, 9> EnPassantKeyTable;

// Board part of a position key: the XOR of one random table entry per (square, piece code)
// on the board, two 32-bit words. The full key adds side, castling and en-passant entries.
// Every value that enters word 0 has bit 31 clear, so word 0 is never negative and can pick
// a bucket directly. Keys live in memory only; the tables are fixed for the program's life.
struct PositionKey {
    std::uint32_t word[2] = {0, 0};

    void Clear() { word[0] = word[1] = 0; }
    void Toggle(int square, int code)
    {
        // Both words in one: the entry and the key lie in memory alike.
        const auto i = static_cast<unsigned>(square * 13 + code);
        std::uint64_t both;
        std::uint64_t entry;
        std::memcpy(&both, word, sizeof both);
        std::memcpy(&entry, PieceKeyTable[i].word, sizeof entry);
        both ^= entry;
        std::memcpy(word, &both, sizeof both);
    }
    // Full key words; epIndex = epFile + 1 (0 = none, 1..8 = files a..h).
    std::uint32_t KeyLow(bool whiteToMove, int castling, int epIndex) const
    {
        return word[0] ^ StateKey(whiteToMove, castling, epIndex);
    }
    std::uint32_t KeyHigh(bool whiteToMove, int castling, int epIndex) const
    {
        return word[1] ^ StateKey(whiteToMove, castling, epIndex);
    }

private:
    static std::uint32_t StateKey(bool whiteToMove, int castling, int epIndex);
};

inline constexpr std::uint32_t WhiteSideKey = 0x1d9cc7e4u;
inline constexpr std::uint32_t BlackSideKey = 0x23ce1b16u;

// Inline: the parser keeps a key after every move it reads.
inline std::uint32_t PositionKey::StateKey(bool whiteToMove, int castling, int epIndex)
{
    return CastlingKeyTable[static_cast<std::size_t>(castling & 15)] ^
           EnPassantKeyTable[static_cast<std::size_t>(epIndex)] ^
           (whiteToMove ? WhiteSideKey : BlackSideKey);
}
