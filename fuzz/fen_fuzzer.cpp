// libFuzzer target: the FEN reader, and the rules on whatever position it accepts. The first
// line of the input is a FEN text; the words after it are SAN moves played from there.
// Invariants (a violation traps):
// - an accepted text writes back (ToFEN) to a text that is accepted and gives the same
//   position (side, rights, board) and the same text again;
// - every legal move is made and taken back to exactly the position before, key included;
// - a move the SAN reader returns is one of the legal moves;
// - the bit sets of the position describe its board, after a refused text too.
// Positions without a king, and SAN the reader refuses, are ordinary results here.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "chess/Position.h"
#include "core/TextError.h"
#include "fuzz/FuzzSupport.h"

namespace {

// Every square is in the set of its code's kind and colour, and in no other.
bool SetsMatchBoard(const Position& p)
{
    for (int sq = 0; sq < 64; ++sq) {
        const int code = p.board[sq];
        const std::uint64_t bit = std::uint64_t{1} << sq;
        for (int kind = 0; kind < 6; ++kind)
            if (((p.squares.kinds[kind] & bit) != 0) != (code != 0 && (code - 1) / 2 == kind))
                return false;
        if (((p.squares.colours[1] & bit) != 0) != (code != 0 && code % 2 == 1)) return false;
        if (((p.squares.colours[0] & bit) != 0) != (code != 0 && code % 2 == 0)) return false;
    }
    return true;
}

bool SameEverything(const Position& a, const Position& b)
{
    return a.SamePosition(b) && a.ply == b.ply && a.KeyLow() == b.KeyLow() &&
           a.KeyHigh() == b.KeyHigh();
}

// The legal moves, or -1 when the position has no king of the side to move (the rules raise).
int Legal(const Position& position, int (&moves)[Position::MaxLegalMoves])
{
    try {
        return position.LegalMoves(moves);
    } catch (const TextError&) {
        return -1;
    }
}

void CheckMovesTakeBack(const Position& position)
{
    int moves[Position::MaxLegalMoves];
    const int count = Legal(position, moves);
    for (int i = 0; i < count; ++i) {
        Check(position.IsLegalMove(moves[i]));
        Position played = position;
        played.DoMove(moves[i]);
        Check(SetsMatchBoard(played));
        played.UndoMove(moves[i], position.castling, position.epFile);
        Check(SameEverything(played, position) && SetsMatchBoard(played));
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = std::min(input.find('\n'), input.size());
    const std::string fen = input.substr(0, lineEnd);

    Position position;
    const char* why = nullptr;
    if (!position.SetFEN(fen.c_str(), &why)) {
        Check(why != nullptr && *why != 0);
        // A refused text keeps the squares it did not reach, here those of the start.
        Check(SetsMatchBoard(position));
        return 0;
    }
    Check(SetsMatchBoard(position));
    const String written = position.ToFEN();
    Position again;
    Check(again.SetFEN(written));
    // (ply may differ: a text without a move number gives ply 0 even with Black to move, and
    // its written form says move 1, which reads as ply 1; the written text is a fixed point.)
    Check(again.SamePosition(position));
    Check(again.ToFEN() == written);

    CheckMovesTakeBack(position);

    // The words after the first line, as SAN moves; play stops at the first one refused.
    std::size_t at = lineEnd;
    for (int played = 0; played < 64 && at < input.size(); ++played) {
        const std::size_t start = input.find_first_not_of(" \n\t", at);
        if (start == std::string::npos) break;
        const std::size_t end = std::min(input.find_first_of(" \n\t", start), input.size());
        at = end;
        const std::string san = input.substr(start, end - start);
        int move = 0;
        try {
            move = position.ReadSAN(san.c_str());
        } catch (const TextError&) {
            break;
        }
        if (move == 0) break;
        int moves[Position::MaxLegalMoves];
        const int count = Legal(position, moves);
        Check(count > 0 && std::find(moves, moves + count, move) != moves + count);
        position.DoMove(move);
        CheckMovesTakeBack(position);
    }
    return 0;
}
