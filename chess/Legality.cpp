#include "chess/Position.h"

#include <cstdlib>
#include <cstring>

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

// The attack test works on a bare board so that the pin tests can run it on a modified
// copy of the 64 squares without copying a whole position.
bool SquareAttacked(const std::int32_t* board, int f, int r, bool byWhite)
{
    const int pawn = byWhite ? WhitePawn : BlackPawn;
    const int pawnRank = byWhite ? r - 1 : r + 1;
    if (pawnRank >= 0 && pawnRank < 8) {
        if (f > 0 && board[Square(f - 1, pawnRank)] == pawn) return true;
        if (f < 7 && board[Square(f + 1, pawnRank)] == pawn) return true;
    }
    const int knight = byWhite ? WhiteKnight : BlackKnight;
    for (int i = 0; i < 8; ++i) {
        int nf = f + DirectionFile[i];
        int nr = r + DirectionRank[i];
        if (OnBoard(nf, nr) && board[Square(nf, nr)] == knight) return true;
    }
    const int king = byWhite ? WhiteKing : BlackKing;
    const int queen = byWhite ? WhiteQueen : BlackQueen;
    const int rook = byWhite ? WhiteRook : BlackRook;
    const int bishop = byWhite ? WhiteBishop : BlackBishop;
    for (int i = 8; i < 16; ++i) {
        const int df = DirectionFile[i];
        const int dr = DirectionRank[i];
        int nf = f + df;
        int nr = r + dr;
        if (!OnBoard(nf, nr)) continue;
        if (board[Square(nf, nr)] == king) return true;
        while (OnBoard(nf, nr) && board[Square(nf, nr)] == Empty) {
            nf += df;
            nr += dr;
        }
        if (!OnBoard(nf, nr)) continue;
        const int code = board[Square(nf, nr)];
        if (code == queen) return true;
        if (i < 12 ? code == rook : code == bishop) return true;
    }
    return false;
}

// Board index of the first king of that colour, scanning a1, b1, ... h8; -1 when none.
int FindKing(const std::int32_t* board, bool white)
{
    const int king = white ? WhiteKing : BlackKing;
    for (int sq = 0; sq < 64; ++sq)
        if (board[sq] == king) return sq;
    return -1;
}

bool KingAttackedOnBoard(const std::int32_t* board, bool white)
{
    const int sq = FindKing(board, white);
    if (sq < 0) throw TextError("Illegal move, king captured");
    return SquareAttacked(board, sq % 8, sq / 8, !white);
}

// Every square strictly between two squares on one line is empty.
bool PathClear(const std::int32_t* board, int ff, int fr, int tf, int tr)
{
    const int df = (tf > ff) - (tf < ff);
    const int dr = (tr > fr) - (tr < fr);
    int f = ff + df;
    int r = fr + dr;
    while (f != tf || r != tr) {
        if (board[Square(f, r)] != Empty) return false;
        f += df;
        r += dr;
    }
    return true;
}
} // namespace

bool Position::IsAttacked(int file, int rank, bool byWhite) const
{
    return SquareAttacked(board, file, rank, byWhite);
}

bool Position::KingAttacked(bool white) const
{
    return KingAttackedOnBoard(board, white);
}

bool Position::LeavesKingAttacked(int fromFile, int fromRank, int toFile, int toRank) const
{
    std::int32_t copy[64];
    std::memcpy(copy, board, sizeof copy);
    const int from = Square(fromFile, fromRank);
    const int piece = copy[from];
    copy[Square(toFile, toRank)] = piece;
    copy[from] = Empty;
    return KingAttackedOnBoard(copy, (piece & 1) != 0);
}

bool Position::CanCastleWhiteShort() const
{
    return (castling & 1) && board[Square(5, 0)] == Empty && board[Square(6, 0)] == Empty &&
           !IsAttacked(4, 0, false) && !IsAttacked(5, 0, false) && !IsAttacked(6, 0, false);
}

bool Position::CanCastleWhiteLong() const
{
    return (castling & 2) && board[Square(3, 0)] == Empty && board[Square(2, 0)] == Empty &&
           board[Square(1, 0)] == Empty && !IsAttacked(4, 0, false) && !IsAttacked(3, 0, false) &&
           !IsAttacked(2, 0, false);
}

bool Position::CanCastleBlackShort() const
{
    return (castling & 4) && board[Square(5, 7)] == Empty && board[Square(6, 7)] == Empty &&
           !IsAttacked(4, 7, true) && !IsAttacked(5, 7, true) && !IsAttacked(6, 7, true);
}

bool Position::CanCastleBlackLong() const
{
    return (castling & 8) && board[Square(3, 7)] == Empty && board[Square(2, 7)] == Empty &&
           board[Square(1, 7)] == Empty && !IsAttacked(4, 7, true) && !IsAttacked(3, 7, true) &&
           !IsAttacked(2, 7, true);
}

namespace {
// Movement pattern of the piece kind; the to-square's content has been checked already.
bool FollowsPattern(const Position& pos, int piece, int ff, int fr, int tf, int tr)
{
    const std::int32_t* board = pos.board;
    const int fileDistance = std::abs(tf - ff);
    const int rankDistance = std::abs(tr - fr);
    switch (piece) {
    case WhitePawn:
    case BlackPawn: {
        const bool white = piece == WhitePawn;
        const int step = white ? 1 : -1;
        if (fr == (white ? 0 : 7)) return false;
        if (tf == ff) {
            if (board[Square(tf, tr)] != Empty) return false;
            if (tr == fr + step) return true;
            return tr == fr + 2 * step && fr == (white ? 1 : 6) &&
                   board[Square(ff, fr + step)] == Empty;
        }
        if (fileDistance != 1 || tr != fr + step) return false;
        const int target = board[Square(tf, tr)];
        if (target != Empty && (target & 1) != (white ? 1 : 0)) return true;
        // En passant: only from the capturing side's fifth rank, so that a pawn elsewhere
        // cannot take a pawn that did not just make its double step.
        return target == Empty && pos.epFile == tf && fr == (white ? 4 : 3) &&
               board[Square(tf, tr - step)] == (white ? BlackPawn : WhitePawn);
    }
    case WhiteKnight:
    case BlackKnight:
        return (fileDistance == 1 && rankDistance == 2) || (fileDistance == 2 && rankDistance == 1);
    case WhiteBishop:
    case BlackBishop:
        return fileDistance == rankDistance && fileDistance != 0 &&
               PathClear(board, ff, fr, tf, tr);
    case WhiteRook:
    case BlackRook:
        return (ff == tf) != (fr == tr) && PathClear(board, ff, fr, tf, tr);
    case WhiteQueen:
    case BlackQueen:
        return (((ff == tf) != (fr == tr)) ||
                (fileDistance == rankDistance && fileDistance != 0)) &&
               PathClear(board, ff, fr, tf, tr);
    case WhiteKing:
        if (ff == 4 && fr == 0 && tr == 0 && tf == 6) return pos.CanCastleWhiteShort();
        if (ff == 4 && fr == 0 && tr == 0 && tf == 2) return pos.CanCastleWhiteLong();
        return fileDistance <= 1 && rankDistance <= 1;
    case BlackKing:
        if (ff == 4 && fr == 7 && tr == 7 && tf == 6) return pos.CanCastleBlackShort();
        if (ff == 4 && fr == 7 && tr == 7 && tf == 2) return pos.CanCastleBlackLong();
        return fileDistance <= 1 && rankDistance <= 1;
    default:
        return false;
    }
}
} // namespace

bool Position::IsLegal(int piece, int fromFile, int fromRank, int toFile, int toRank,
                       int promotion) const
{
    if (!OnBoard(fromFile, fromRank) || !OnBoard(toFile, toRank)) return false;
    if ((piece & 1) != whiteToMove) return false;
    const int onFrom = board[Square(fromFile, fromRank)];
    if (piece == Empty) {
        // Whatever stands there, but still only a piece of the side to move.
        if (onFrom == Empty || (onFrom & 1) != whiteToMove) return false;
        piece = onFrom;
    } else if (piece != onFrom) {
        return false;
    }
    const bool white = (piece & 1) != 0;
    const int target = board[Square(toFile, toRank)];
    if (target != Empty &&
        ((target & 1) == (piece & 1) || target == WhiteKing || target == BlackKing))
        return false;
    if ((piece == WhitePawn && fromRank == 6) || (piece == BlackPawn && fromRank == 1)) {
        if (promotion < WhiteKnight || promotion > BlackQueen || (promotion & 1) != (piece & 1))
            return false;
    } else if (promotion != 0) {
        return false;
    }
    // The pattern is cheaper than making the move, so it is asked first. A missing king must
    // still raise for every move that got this far, whatever its pattern says.
    if (!FollowsPattern(*this, piece, fromFile, fromRank, toFile, toRank)) {
        if (FindKing(board, white) < 0) throw TextError("Illegal move, king captured");
        return false;
    }
    // The move is made on a copy of the board only, exactly as DoMove changes the board (the
    // en-passant victim and the castling rook included): the king test needs nothing else,
    // and this skips the key and the rights on the hot path of the SAN reader.
    std::int32_t after[64];
    std::memcpy(after, board, sizeof after);
    const int from = Square(fromFile, fromRank);
    const int to = Square(toFile, toRank);
    after[to] = promotion != 0 ? promotion : piece;
    after[from] = Empty;
    if (piece == WhitePawn && target == Empty && toFile != fromFile)
        after[Square(toFile, toRank - 1)] = Empty;
    else if (piece == BlackPawn && target == Empty && toFile != fromFile)
        after[Square(toFile, toRank + 1)] = Empty;
    else if ((piece == WhiteKing || piece == BlackKing) &&
             (toFile - fromFile == 2 || toFile - fromFile == -2)) {
        const bool kingSide = toFile > fromFile;
        after[Square(kingSide ? 5 : 3, fromRank)] = white ? WhiteRook : BlackRook;
        after[Square(kingSide ? 7 : 0, fromRank)] = Empty;
    }
    return !KingAttackedOnBoard(after, white);
}

int Position::LegalMoves(int (&moves)[MaxLegalMoves]) const
{
    const int black = whiteToMove ? 0 : 1;
    const int promotions[4] = {WhiteKnight + black, WhiteBishop + black, WhiteRook + black,
                               WhiteQueen + black};
    int count = 0;
    for (int from = 0; from < 64; ++from) {
        const int piece = board[from];
        if (piece == Empty || (piece & 1) != whiteToMove) continue;
        const int ff = from % 8;
        const int fr = from / 8;
        const bool promotes = (piece == WhitePawn && fr == 6) || (piece == BlackPawn && fr == 1);
        for (int to = 0; to < 64; ++to) {
            const int tf = to % 8;
            const int tr = to / 8;
            if (!promotes) {
                if (IsLegal(piece, ff, fr, tf, tr, 0) && count < MaxLegalMoves)
                    moves[count++] = PackMove(ff, fr, tf, tr, 0, board[to]);
                continue;
            }
            for (int promotion : promotions)
                if (IsLegal(piece, ff, fr, tf, tr, promotion) && count < MaxLegalMoves)
                    moves[count++] = PackMove(ff, fr, tf, tr, promotion, board[to]);
        }
    }
    return count;
}
