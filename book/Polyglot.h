#pragma once

// Polyglot opening books (.bin): written from the tree, read back, and walked into a tree.
//
// File layout: entries of 16 bytes, every integer highest byte first, sorted by key:
//   uint64 key     PolyglotKey of the position (book/PolyglotKey.h)
//   uint16 move    PolyglotMoveCode of the move
//   uint16 weight  how much the move is to be preferred; an engine plays the moves of a
//                  position in proportion to their weights
//   uint32 learn   0 (engines may keep learning data there)
// The moves of one position follow one another; we write them by falling weight.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/String.h"

struct MoveNode;
class MoveTree;

struct PolyglotEntry {
    std::uint64_t key = 0;
    std::uint16_t move = 0;
    std::uint16_t weight = 0;
    std::uint32_t learn = 0;

    bool operator==(const PolyglotEntry&) const = default;
};

inline constexpr std::size_t PolyglotEntryBytes = 16;

// Writing

// Where the weight of a move comes from.
enum class PolyglotWeights {
    // The move's weight in the book (MoveTree::Weight, the weight its level in the compressed
    // book comes from), over the moves the compressed book keeps; scaled down per position when
    // one exceeds 16 bits, so that the proportions stay.
    Book,
    // The number of games through the move (ordinary and engine games), over every move of
    // the tree through which a game went; scaled down per position as for Book.
    Games,
    // 2 x wins + draws of the side that moved, over ordinary and engine games, as
    // polyglot make-book weighs: every move of the tree whose weight is above 0; scaled down
    // over the whole book when one exceeds 16 bits.
    Polyglot,
    // 1 for every move that Polyglot takes.
    Uniform,
};

// The names of the weightings on the command line and in the window, in the order of the enum.
inline constexpr const char* PolyglotWeightNames[] = {"book", "games", "polyglot", "uniform"};
// The weighting of a name of PolyglotWeightNames; false for any other text.
[[nodiscard]] bool PolyglotWeightsFromName(const char* name, PolyglotWeights& weights);

// The moves of which side go into the book.
enum class PolyglotSides { Both, White, Black };

struct PolyglotOptions {
    // Half-moves 1..depth + 1 from the start, as for the compressed book; 0 for the whole tree.
    // A position is walked at the depth of its owner.
    int depth = 0;
    // Moves through which fewer games went (ordinary and engine games) are left out.
    int minGames = 0;
    PolyglotSides sides = PolyglotSides::Both;
    PolyglotWeights weights = PolyglotWeights::Book;
};

// Games through the node's move for Polyglot: the ordinary games and the engine's games (a
// game in which the engine played both sides is counted in both of its engine columns, and so
// twice here).
std::int64_t PolyglotGames(const MoveNode& node);
// 2 x wins + draws of the side that played the node's move (white: White), ordinary and
// engine games together.
std::int64_t PolyglotScore(const MoveNode& node, bool white);

// The entries of the tree, sorted by key, the moves of a position by falling weight (equal
// weights in the order of the book's list). Each position gives one set of entries, from the
// first owner the walk meets; moves that the book loader found illegal are never written.
std::vector<PolyglotEntry> PolyglotEntries(const MoveTree& tree, const PolyglotOptions& options);

// The file's bytes of entries.
std::vector<unsigned char> EncodePolyglot(const std::vector<PolyglotEntry>& entries);

// Computes the entries, then writes them beside fileName and renames the file over it, so a
// failed write keeps the old file. Returns false with error set to "Cannot write the Polyglot
// book NAME: REASON". entryCount, when given, receives the number of entries written.
[[nodiscard]] bool ExportPolyglot(const MoveTree& tree, const String& fileName,
                                  const PolyglotOptions& options, String& error,
                                  std::size_t* entryCount = nullptr);

// Reading

// A Polyglot file as read: its whole entries in file order and what is wrong with it.
struct PolyglotFile {
    std::vector<PolyglotEntry> entries;
    std::size_t extraBytes = 0;  // bytes after the last whole entry: the file was cut
    // Index of the first entry whose key is below the key before it, or -1: sorted.
    std::int64_t firstUnsorted = -1;
};

// Decodes bytes as a Polyglot file. Never fails: damage is recorded in book.
void DecodePolyglot(const unsigned char* bytes, std::size_t size, PolyglotFile& book);
// Reads fileName. Returns false with error set when the file cannot be opened or read.
[[nodiscard]] bool ReadPolyglot(const String& fileName, PolyglotFile& book, String& error);
// What is wrong with the file in words ("cut short: 5 bytes after the last whole entry",
// "its keys are out of order at entry 12"), or an empty text when nothing is.
String PolyglotDamage(const PolyglotFile& book);

// The entries of key in entries sorted by key: [first, last).
struct PolyglotRange {
    std::size_t first = 0;
    std::size_t last = 0;
};
PolyglotRange FindPolyglotKey(const std::vector<PolyglotEntry>& sorted, std::uint64_t key);

// Into a tree

struct PolyglotImportCounts {
    std::size_t added = 0;      // moves new to the tree, each with its weight as manual weight
    std::size_t present = 0;    // moves the tree held already (their weights kept)
    std::size_t illegal = 0;    // entries whose move is not legal in their position
    std::size_t unreached = 0;  // entries of positions the walk from the start did not reach
};

// Walks from the start position through every move the entries hold for the positions it
// meets (depth first, the moves of a position in entry order, depth as for PolyglotOptions)
// and adds each legal one as a hand move: a move new to the tree gets the entry's weight as
// its manual weight and no games, a move already there keeps its weight. Positions reached
// by several move orders share one child list, as the tree always does. sorted must be
// sorted by key (stably, when the file was not).
PolyglotImportCounts ImportPolyglot(MoveTree& tree, const std::vector<PolyglotEntry>& sorted,
                                    int depth);

// Reads fileName for ImportPolyglot: its whole entries in key order (a file cut short gives
// its whole entries; one whose keys are out of order is read in key order). damage receives
// what was wrong with the file (PolyglotDamage; empty when nothing was). Returns false with
// error set when the file cannot be read.
[[nodiscard]] bool ReadPolyglotToImport(const String& fileName, std::vector<PolyglotEntry>& sorted,
                                        String& damage, String& error);

// Reads fileName and imports it with ImportPolyglot. A file cut short gives its whole
// entries; one whose keys are out of order is read in key order. damage receives what was
// wrong with the file (PolyglotDamage; empty when nothing was). Returns false with error
// set, and the tree unchanged, when the file cannot be read.
[[nodiscard]] bool ImportPolyglotFile(MoveTree& tree, const String& fileName, int depth,
                                      PolyglotImportCounts& counts, String& damage, String& error);

// What an import did, in words: "12 moves added, 3 already in the book" and, when entries
// were left out, "; left out: 2 entries whose moves are not legal in their positions, 5
// entries of positions not reached from the start".
String PolyglotImportSummary(const PolyglotImportCounts& counts);
