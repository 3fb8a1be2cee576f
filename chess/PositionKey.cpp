#include "chess/PositionKey.h"

#include <array>

namespace {
// The tables only have to stay the same for the life of the program (keys are never
// stored), so they are generated at compile time from a fixed seed with splitmix64.
// Every value that can enter word 0 has bit 31 cleared.
struct KeyTables {
    std::array<PieceKeyEntry, 64 * 13> piece{};
    std::array<std::uint32_t, 16> castling{};
    std::array<std::uint32_t, 9> enPassant{};
};

constexpr std::uint64_t SplitMix(std::uint64_t& state)
{
    state += 0x9e3779b97f4a7c15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

constexpr KeyTables MakeTables()
{
    KeyTables t;
    std::uint64_t state = 0x5155415242424b31ull;
    for (PieceKeyEntry& entry : t.piece) {
        std::uint64_t r = SplitMix(state);
        entry.word[0] = static_cast<std::uint32_t>(r) & 0x7fffffffu;
        entry.word[1] = static_cast<std::uint32_t>(r >> 32);
    }
    // Castling and en-passant values enter both words, so they keep bit 31 clear too.
    for (auto& v : t.castling) v = static_cast<std::uint32_t>(SplitMix(state)) & 0x7fffffffu;
    for (auto& v : t.enPassant) v = static_cast<std::uint32_t>(SplitMix(state)) & 0x7fffffffu;
    return t;
}

constexpr KeyTables Tables = MakeTables();
} // namespace

// Declared in the header so that Toggle, which every board change calls, is inlined.
constexpr std::array<PieceKeyEntry, 64 * 13> PieceKeyTable = Tables.piece;
constexpr std::array<std::uint32_t, 16> CastlingKeyTable = Tables.castling;
constexpr std::array<std::uint32_t, 9> EnPassantKeyTable = Tables.enPassant;

