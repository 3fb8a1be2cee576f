#include <array>
#include <cstdint>
#include <cstring>

#include "chess/Position.h"
#include "core/TextError.h"

namespace {
constexpr int Square(int file, int rank)
{
    return rank * 8 + file;
}
constexpr bool OnBoard(int file, int rank)
{
    return file >= 0 && file < 8 && rank >= 0 && rank < 8;
}
constexpr bool IsFileLetter(char c)
{
    return c >= 'a' && c <= 'h';
}
constexpr bool IsRankDigit(char c)
{
    return c >= '1' && c <= '8';
}

// White code of the piece named by a SAN letter B, K, N, Q or R; 0 for any other character.
constexpr int WhitePieceOfLetter(char c)
{
    switch (c) {
    case 'B':
        return WhiteBishop;
    case 'K':
        return WhiteKing;
    case 'N':
        return WhiteKnight;
    case 'Q':
        return WhiteQueen;
    case 'R':
        return WhiteRook;
    default:
        return 0;
    }
}

// The code of the piece kind whose move a SAN text starting with c writes, for the side
// given; 0 when c starts no move.
inline int PieceKindOfFirst(char c, bool white)
{
    // The white code by character, worked out once: the first character of every move.
    static constexpr auto WhiteKinds = [] {
        std::array<std::uint8_t, 256> kinds{};
        for (int i = 0; i < 256; ++i) {
            const char letter = static_cast<char>(i);
            kinds[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(
                IsFileLetter(letter) || IsRankDigit(letter) ? WhitePawn
                                                            : WhitePieceOfLetter(letter));
        }
        return kinds;
    }();
    const int kind = WhiteKinds[static_cast<unsigned char>(c)];
    return kind != 0 && !white ? kind + 1 : kind;
}

// True when IsLegal would get as far as its king test with this pawn move of the side to
// move and it is no en-passant capture: the pawn stands on its square, the promotion is
// what the from-rank asks for, and the move is a free push (one step, or two from the start
// rank) or the capture of a piece of the other side that is not its king.
bool PlainPawnMove(const Position& p, int kind, int ff, int fr, int tf, int tr, int promotion)
{
    const bool white = kind == WhitePawn;
    if ((!white && kind != BlackPawn) || (kind & 1) != p.whiteToMove) return false;
    if (!OnBoard(ff, fr) || !OnBoard(tf, tr) || p.board[Square(ff, fr)] != kind) return false;
    if (fr == (white ? 0 : 7)) return false;
    if (fr == (white ? 6 : 1)) {
        if (promotion < WhiteKnight || promotion > BlackQueen || (promotion & 1) != (kind & 1))
            return false;
    } else if (promotion != 0) {
        return false;
    }
    const int step = white ? 1 : -1;
    const int target = p.board[Square(tf, tr)];
    if (tf == ff) {
        if (target != Empty) return false;
        if (tr == fr + step) return true;
        return tr == fr + 2 * step && fr == (white ? 1 : 6) &&
               p.board[Square(ff, fr + step)] == Empty;
    }
    return (tf - ff == 1 || ff - tf == 1) && tr == fr + step && target != Empty &&
           (target & 1) != (kind & 1) && target != WhiteKing && target != BlackKing;
}

} // namespace

// Message of a failed move by the code of the piece kind.
const char* Position::IllegalMoveText(int kind)
{
    switch ((kind + 1) / 2) {
    case 1:
        return "Illegal Pawn move";
    case 2:
        return "Illegal Knight move";
    case 3:
        return "Illegal Bishop move";
    case 4:
        return "Illegal Rook move";
    case 5:
        return "Illegal Queen move";
    default:
        return "Illegal King move";
    }
}

int Position::SANPieceKind(char c) const
{
    if (const int kind = PieceKindOfFirst(c, whiteToMove != 0)) return kind;
    throw TextError("Illegal char in SAN");
}

int Position::PromotionPiece(char c) const
{
    // A king is accepted here and refused later by IsLegal.
    if (const int kind = WhitePieceOfLetter(c)) return kind + (whiteToMove ? 0 : 1);
    throw TextError("Illegal promotion char");
}

int Position::ReadPieceMove(int kind, const int* candidates, int count, int toFile,
                            int toRank) const
{
    // A piece pinned to its king is no candidate. The pin test only has to tell several
    // candidates apart: a single one is tested by IsLegal anyway, with the same outcome.
    int found = -1;
    if (count == 1) {
        found = candidates[0];
    } else {
        for (int i = 0; i < count; ++i) {
            const int sq = candidates[i];
            if (LeavesKingAttacked(sq % 8, sq / 8, toFile, toRank)) continue;
            if (found >= 0) throw TextError("Ambigous SAN");
            found = sq;
        }
    }
    if (found < 0 || !CandidateIsLegal(kind, found, Square(toFile, toRank))) {
        // Without a king the pin test raises, even where IsLegal refuses before its king test.
        if (count == 1) (void)LeavesKingAttacked(found % 8, found / 8, toFile, toRank);
        throw TextError(IllegalMoveText(kind));
    }
    return PackMove(found % 8, found / 8, toFile, toRank, 0, board[Square(toFile, toRank)]);
}

int Position::ReadSAN(const String& san) const
{
    return ReadSAN(san.c_str());
}

int Position::ReadSAN(const char* san) const
{
    if (san == nullptr) san = "";
    const bool white = whiteToMove != 0;
    // A move is a few characters: counted here, cheaper than a call.
    int last = -1;
    while (san[last + 1] != 0) ++last;
    if (last >= 0 && (san[last] == '+' || san[last] == '#')) --last;

    if (san[0] == 'O') {
        const bool shortCastle = last == 2 && std::strncmp(san, "O-O", 3) == 0;
        const bool longCastle = last == 4 && std::strncmp(san, "O-O-O", 5) == 0;
        if (!shortCastle && !longCastle) throw TextError("Illegal SAN");
        const int rank = white ? 0 : 7;
        const int toFile = shortCastle ? 6 : 2;
        // Castling gets the king's legality test too: in a damaged game an O-O without
        // king, rook or right would otherwise move pieces that are not there.
        if (!IsLegal(white ? WhiteKing : BlackKing, 4, rank, toFile, rank, 0))
            throw TextError("Illegal King move");
        return PackMove(4, rank, toFile, rank, 0, 0);
    }

    int kind = PieceKindOfFirst(san[0], white);
    if (kind == 0) throw TextError("Illegal char in SAN");
    const bool pawn = kind == WhitePawn || kind == BlackPawn;

    int promotion = 0;
    if (last >= 3 && san[last - 1] == '=') {
        promotion = PromotionPiece(san[last]);
        last -= 2;
    }
    if (last < 1) throw TextError("SAN too short");
    if (!IsRankDigit(san[last]) || !IsFileLetter(san[last - 1])) throw TextError("illegal char");
    const int toFile = san[last - 1] - 'a';
    const int toRank = san[last] - '1';

    int fromFile = -1;
    int fromRank = -1;
    for (int i = pawn ? 0 : 1; i <= last - 2; ++i) {
        const char c = san[i];
        if (IsFileLetter(c))
            fromFile = c - 'a';
        else if (IsRankDigit(c))
            fromRank = c - '1';
        else if (c == '9')
            throw TextError("illegal char");
        else if (c != 'x')
            throw TextError("illegal char in SAN");
    }

    // A fully written from-square (Ng1f3): the board, not the letter, names the piece. An
    // empty square, or one of the other side, is refused under the kind the text names, so
    // that a game never goes on with a move missing.
    if (fromFile >= 0 && fromRank >= 0 && IsFileLetter(san[1])) {
        const int onFrom = board[Square(fromFile, fromRank)];
        if (onFrom == Empty || (onFrom & 1) != whiteToMove) throw TextError(IllegalMoveText(kind));
        kind = onFrom;
    }

    const int to = Square(toFile, toRank);
    const int target = board[to];
    switch (kind) {
    case WhitePawn:
    case BlackPawn: {
        const int step = white ? 1 : -1;
        if (white ? toRank <= 1 : toRank >= 6) throw TextError("SAN move is illegal");
        int ff = -1;
        int fr;
        if (target != Empty || (toFile == epFile && toRank == (white ? 5 : 2))) {
            fr = toRank - step;
            ff = fromFile;
            if (ff < 0) {
                const bool left = toFile > 0 && board[Square(toFile - 1, fr)] == kind;
                const bool right = toFile < 7 && board[Square(toFile + 1, fr)] == kind;
                if (left && right) throw TextError("ambiguous SAN");
                if (left) ff = toFile - 1;
                if (right) ff = toFile + 1;
            }
        } else {
            // A push: any file written is ignored (dxe5 onto an empty e5 is e4-e5).
            ff = toFile;
            fr = board[Square(toFile, toRank - step)] != Empty ? toRank - step : toRank - 2 * step;
        }
        // Most pawn moves pass every test of IsLegal but the king's at a glance; anything
        // else (en passant, a refusal) is left to IsLegal, which then decides alone.
        if (ff >= 0 && PlainPawnMove(*this, kind, ff, fr, toFile, toRank, promotion) &&
            PawnKingSafeAfter(kind, Square(ff, fr), to))
            return PackMove(ff, fr, toFile, toRank, promotion, target);
        if (ff < 0 || !IsLegal(kind, ff, fr, toFile, toRank, promotion))
            throw TextError("Illegal Pawn move");
        return PackMove(ff, fr, toFile, toRank, promotion, target);
    }
    case WhiteKnight:
    case BlackKnight:
        return PieceMove(kind, to, fromFile, fromRank);
    case WhiteKing:
    case BlackKing:
        return KingMove(kind, to, fromFile, fromRank);
    default:
        // Bishop, rook and queen: only the first piece met on a ray of the kind can move
        // there (see PieceMove).
        return PieceMove(kind, to, fromFile, fromRank);
    }
}
