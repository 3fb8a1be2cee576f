#pragma once

#include <array>
#include <cstdint>

class Position;

// The key and the move code of a Polyglot opening book (.bin), the book format most engines
// and GUIs read.
//
// Key: the XOR of entries of PolyglotRandom, a table published with the format:
//   pieces      [64 * kind + square] for every piece on the board, with kind 0..11 for
//               black pawn, white pawn, black knight, white knight, ... black king, white king
//               and square = 8 * rank + file (a1 = 0)
//   castling    [768 + 0..3] for each right still held: White short, White long, Black short,
//               Black long (the rights of the FEN, blocked or not)
//   en passant  [772 + file] only when the opponent's last move was a double step and a pawn
//               of the side to move stands beside the pawn that made it (whether or not the
//               capture would be legal)
//   side        [780] when White is to move
extern const std::array<std::uint64_t, 781> PolyglotRandom;

// The Polyglot key of the position.
std::uint64_t PolyglotKey(const Position& position);

// Move code, 16 bits:
//   bits  0- 2  to file       bits  6- 8  from file     bits 12-14  promotion: 0 none,
//   bits  3- 5  to rank       bits  9-11  from rank                 1 knight .. 4 queen
// Castling is written as the king taking its own rook: e1h1, e1a1, e8h8, e8a8.
std::uint16_t PolyglotMoveCode(int packedMove);

// The packed move that code stands for in position: the king's two-file move for a castling
// code, when a king stands on e1 or e8 and the code leads it onto its rook's corner. Returns 0
// when the code is no legal move of the position (a1a1, bit 15 set, an unknown promotion
// piece, a promotion piece on a move that promotes nothing, a move the rules forbid).
int DecodePolyglotMove(const Position& position, std::uint16_t code);
