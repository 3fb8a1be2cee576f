#pragma once

#include <cstdint>
#include <vector>

#include "book/QcbHeader.h"
#include "chess/Position.h"
#include "core/String.h"

// One move record of a compressed book, decoded on the board it applies to.
struct QcbEntry {
    std::uint16_t record = 0;
    // Packed move in the position before it. A promotion becomes the piece its replies are
    // read under (see DecodeQcbRecords); one without replies becomes a queen.
    int move = 0;
    int firstReply = -1;   // entry index of the first move of the reply list, or -1
    int nextSibling = -1;  // entry index of the next move in the same position, or -1
};

// A compressed book read back: its header and its records in file order. The moves of the
// start position begin at entry 0 (when there are any).
struct QcbBook {
    QcbHeader header;
    std::vector<QcbEntry> entries;
    // One text for each promotion whose replies read as well under more than one promoted
    // piece, which says which piece was taken.
    std::vector<String> notes;
};

// The packed move that move code (destination + 64 * direction) stands for in position, as the
// engine finds it: the origin is the knight step away (directions 0..7) or the first occupied
// square on the ray behind the destination (8..15), which must hold a piece of the side to
// move able to travel that ray (pawn pushes of one or two squares, pawn captures including en
// passant, king steps and castling). A pawn reaching the last rank becomes a queen. Returns 0
// when no piece can make it.
int DecodeQcbMove(const Position& position, int code);

// Rebuilds the move tree of a record stream from the start position. Returns false with a
// message naming the record index when the stream does not parse (a record promising more
// records than there are, a move code no piece can make, records after the end of the tree);
// book.entries then holds the records decoded before the fault.
//
// The records keep no promotion piece, and the writer stores the replies of an
// under-promotion as they are played on its board. So the replies of a promotion are read on
// the board of the piece under which all of them (and everything below them) can be made:
// the first of queen, rook, bishop and knight that fits. When more than one fits, book.notes
// says so.
[[nodiscard]] bool DecodeQcbRecords(const std::vector<std::uint16_t>& records, QcbBook& book,
                                    String& error);

// Reads a whole compressed book. Returns false with a message in error when the file cannot
// be opened, its header or record count is cut short, or its records are damaged.
[[nodiscard]] bool ReadQcb(const String& fileName, QcbBook& book, String& error);
