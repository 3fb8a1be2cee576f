#pragma once

#include <cstdint>

// The compressed book (.qcb) that the engine plays from. All integers are little-endian.
//
//   header   tagged texts {int32 tag, int32 L, L bytes: the text and its zero byte} in the
//            order author (tag 1), book name (tag 2), version (tag 3), then int32 tag 0
//   int32 N  the number of move records
//   records  N x uint16, a pre-order walk of the kept moves:
//              bit  0     the records of this move's replies follow right after it
//              bit  1     after this move (and its replies) its next sibling follows
//              bits 2- 4  weight level 0..7 against the best move of the same position
//              bits 5-15  move code: destination square (file + 8 * rank) + 64 * direction
//
// The direction indexes DirectionFile/DirectionRank (chess/Move.h). For a knight jump it is
// the step from the destination back to the origin (0..7); for every other move it is the
// direction of travel (8..15), and the origin is the first piece on the ray behind the
// destination. The promotion piece is not stored (bit 15 is therefore always 0); the replies
// of a promotion are those played after the piece the book has, an under-promotion too.
inline constexpr std::int32_t QcbEndTag = 0;
inline constexpr std::int32_t QcbAuthorTag = 1;
inline constexpr std::int32_t QcbNameTag = 2;
inline constexpr std::int32_t QcbVersionTag = 3;

inline constexpr std::uint16_t QcbHasReplies = 1;
inline constexpr std::uint16_t QcbHasSibling = 2;

inline constexpr int QcbRecordLevel(std::uint16_t record)
{
    return (record >> 2) & 7;
}
inline constexpr int QcbRecordCode(std::uint16_t record)
{
    return record >> 5;
}
inline constexpr std::uint16_t QcbMakeRecord(int code, int level, std::uint16_t flags)
{
    return static_cast<std::uint16_t>((code << 5) | (level << 2) | flags);
}

// Move code of a packed move (destination + 64 * direction); 0 for a move that is neither a
// knight jump nor a straight or diagonal line, which no legal move is.
int QcbMoveCode(int packedMove);
