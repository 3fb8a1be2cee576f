#pragma once

#include <cstdint>

#include "core/String.h"

// Squares: file 0..7 (a..h), rank 0..7 (1..8); board index rank * 8 + file (a1 = 0, h8 = 63).
//
// Piece codes (odd = White, even = Black, 0 = empty):
//   1 P  2 p  3 N  4 n  5 B  6 b  7 R  8 r  9 Q  10 q  11 K  12 k
// so colour = code & 1, the black code of a kind is the white code + 1, queen = pawn + 8,
// king = knight + 8, rook = knight + 4, bishop = knight + 2, queen = knight + 6.
//
// Packed move, one signed 32-bit integer:
//   bits  0- 3  from file        bits 16-19  promotion piece code (0 for no promotion)
//   bits  4- 7  from rank        bits 20-23  captured piece code (0 also for en passant)
//   bits  8-11  to file          bits 24-31  moving piece code
//   bits 12-15  to rank
// 0 is no move (the move of the root node). Two packed moves are the same move exactly when
// the integers are equal, so captured and moving must always come from the board before the
// move. Castling is the king's two-file move; the rook's move is implied.
enum PieceCode : int {
    Empty = 0,
    WhitePawn = 1, BlackPawn = 2, WhiteKnight = 3, BlackKnight = 4,
    WhiteBishop = 5, BlackBishop = 6, WhiteRook = 7, BlackRook = 8,
    WhiteQueen = 9, BlackQueen = 10, WhiteKing = 11, BlackKing = 12,
};

inline constexpr int NoMove = 0;

inline constexpr int MoveFromFile(int move) { return move & 15; }
inline constexpr int MoveFromRank(int move) { return (move >> 4) & 15; }
inline constexpr int MoveToFile(int move) { return (move >> 8) & 15; }
inline constexpr int MoveToRank(int move) { return (move >> 12) & 15; }
inline constexpr int MovePromotion(int move) { return (move >> 16) & 15; }
inline constexpr int MoveCaptured(int move) { return (move >> 20) & 15; }
inline constexpr int MoveMoving(int move) { return (move >> 24) & 255; }

inline constexpr int MakePackedMove(int ff, int fr, int tf, int tr, int promotion, int captured,
                                    int moving)
{
    return static_cast<int>(static_cast<std::uint32_t>(ff) | (static_cast<std::uint32_t>(fr) << 4) |
                            (static_cast<std::uint32_t>(tf) << 8) |
                            (static_cast<std::uint32_t>(tr) << 12) |
                            (static_cast<std::uint32_t>(promotion) << 16) |
                            (static_cast<std::uint32_t>(captured) << 20) |
                            (static_cast<std::uint32_t>(moving) << 24));
}

// The 16 steps of the direction table: 0..7 knight jumps, 8..11 straight rays (right, left,
// up, down), 12..15 diagonal rays. The order is part of the compressed book format.
inline constexpr int DirectionFile[16] = {-1, 1, 2, 2, -2, -2, -1, 1, 1, -1, 0, 0, 1, 1, -1, -1};
inline constexpr int DirectionRank[16] = {2, 2, 1, -1, 1, -1, -2, -2, 0, 0, 1, -1, 1, -1, 1, -1};

// "a".."h" for 0..7, else a blank.
char FileLetter(int file);
// "1".."8" for 0..7, else a blank.
char RankDigit(int rank);
// FEN letter of a piece code, else a blank.
char PieceLetter(int code);
// Piece code of a FEN letter, else 0.
int PieceFromLetter(char letter);
// Long-algebraic text: "nm" for 0, otherwise e2e4, e7e8q (promotion letter always lower case).
String MoveText(int move);
// The same text written into out (at least 6 bytes); returns its length. Allocates nothing.
int MoveTextTo(int move, char* out);
