#include "book/PolyglotKey.h"

#include <bit>

#include "chess/Move.h"
#include "chess/Position.h"

namespace {
constexpr int CastlingOffset = 768;
constexpr int EnPassantOffset = 772;
constexpr int TurnOffset = 780;

// Polyglot's piece kind of one of our piece codes: ours are 1 P, 2 p, 3 N, 4 n, ..., its
// are 0 p, 1 P, 2 n, 3 N, ...: the same pairs with the colours swapped.
constexpr int PolyglotKind(int code)
{
    return (code - 1) ^ 1;
}

// Promotion field of the move code for a promoted piece code: 1 knight .. 4 queen.
constexpr int PromotionField(int code)
{
    return code == Empty ? 0 : (code - 1) / 2;
}
}  // namespace

std::uint64_t PolyglotKey(const Position& position)
{
    std::uint64_t key = 0;
    for (std::uint64_t occupied = position.squares.Occupied(); occupied != 0;
         occupied &= occupied - 1) {
        const int square = std::countr_zero(occupied);
        const int code = position.board[square];
        if (code < WhitePawn || code > BlackKing) continue;  // no piece of the key's twelve
        key ^= PolyglotRandom[static_cast<std::size_t>(64 * PolyglotKind(code) + square)];
    }
    for (int right = 0; right < 4; ++right)
        if (position.castling & (1 << right))
            key ^= PolyglotRandom[static_cast<std::size_t>(CastlingOffset + right)];

    const bool white = position.whiteToMove != 0;
    if (position.epFile >= 0 && position.epFile < 8) {
        // The pawn that made the double step stands on the fourth rank of its side; a pawn
        // of the side to move beside it could take it.
        const int rank = white ? 4 : 3;
        const int taker = white ? WhitePawn : BlackPawn;
        const int file = position.epFile;
        if ((file > 0 && position.PieceAt(file - 1, rank) == taker) ||
            (file < 7 && position.PieceAt(file + 1, rank) == taker))
            key ^= PolyglotRandom[static_cast<std::size_t>(EnPassantOffset + file)];
    }
    if (white) key ^= PolyglotRandom[TurnOffset];
    return key;
}

std::uint16_t PolyglotMoveCode(int packedMove)
{
    const int fromFile = MoveFromFile(packedMove), fromRank = MoveFromRank(packedMove);
    int toFile = MoveToFile(packedMove);
    const int toRank = MoveToRank(packedMove);
    const int moving = MoveMoving(packedMove);
    // Castling: the king's two-file move becomes the king taking its rook.
    if ((moving == WhiteKing || moving == BlackKing) && fromFile == 4 &&
        (toFile - fromFile == 2 || fromFile - toFile == 2))
        toFile = toFile > fromFile ? 7 : 0;
    return static_cast<std::uint16_t>(toFile | (toRank << 3) | (fromFile << 6) | (fromRank << 9) |
                                      (PromotionField(MovePromotion(packedMove)) << 12));
}

int DecodePolyglotMove(const Position& position, std::uint16_t code)
{
    if (code & 0x8000) return 0;
    const int toFile = code & 7, toRank = (code >> 3) & 7;
    const int fromFile = (code >> 6) & 7, fromRank = (code >> 9) & 7;
    const int promotionField = (code >> 12) & 7;
    if (promotionField > 4) return 0;
    const bool white = position.whiteToMove != 0;
    int promotion = 0;
    if (promotionField != 0) promotion = 2 * promotionField + (white ? 1 : 2);

    const int moving = position.PieceAt(fromFile, fromRank);
    int to = toFile;
    const int homeRank = white ? 0 : 7;
    const int king = white ? WhiteKing : BlackKing;
    const int rook = white ? WhiteRook : BlackRook;
    // A king on e1 (e8) never moves three or four files by itself: onto its own rook in a
    // corner it is castling.
    if (moving == king && fromFile == 4 && fromRank == homeRank && toRank == homeRank &&
        (toFile == 7 || toFile == 0) && position.PieceAt(toFile, toRank) == rook &&
        promotion == 0)
        to = toFile == 7 ? 6 : 2;

    const int captured = to == toFile ? position.PieceAt(toFile, toRank) : Empty;
    const int move = MakePackedMove(fromFile, fromRank, to, toRank, promotion, captured, moving);
    return position.IsLegalMove(move) ? move : 0;
}
