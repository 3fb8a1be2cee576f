#include "chess/Position.h"

#include <cstdlib>
#include <cstring>

#include "core/TextError.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr int Square(int file, int rank)
{
    return rank * 8 + file;
}
constexpr bool OnBoard(int file, int rank)
{
    return file >= 0 && file < 8 && rank >= 0 && rank < 8;
}

// "No square" for the overrides of the attack test; never equal to a board index.
constexpr int NoSquare = 64;

// Squares reached from each square, worked out once so that the attack test walks lists
// instead of testing file and rank bounds at every step. Rays are numbered 0..7 for the
// directions 8..15 of the direction table, in its order; each ray lists its squares
// outward from the square until the edge.
struct AttackTables {
    std::uint8_t knight[64][8]{};
    std::uint8_t knightCount[64]{};
    std::uint8_t ray[64][8][7]{};
    std::uint8_t rayLength[64][8]{};
};

constexpr AttackTables MakeAttackTables()
{
    AttackTables t;
    for (int sq = 0; sq < 64; ++sq) {
        const int f = sq % 8;
        const int r = sq / 8;
        for (int i = 0; i < 8; ++i) {
            const int nf = f + DirectionFile[i];
            const int nr = r + DirectionRank[i];
            if (OnBoard(nf, nr))
                t.knight[sq][t.knightCount[sq]++] = static_cast<std::uint8_t>(Square(nf, nr));
        }
        for (int i = 0; i < 8; ++i) {
            int nf = f + DirectionFile[i + 8];
            int nr = r + DirectionRank[i + 8];
            while (OnBoard(nf, nr)) {
                t.ray[sq][i][t.rayLength[sq][i]++] = static_cast<std::uint8_t>(Square(nf, nr));
                nf += DirectionFile[i + 8];
                nr += DirectionRank[i + 8];
            }
        }
    }
    return t;
}

constexpr AttackTables Tables = MakeAttackTables();

// Ray (0..7, as in the tables) that leads from one square to another, and the number of
// steps; ray -1 when the two squares share no line.
struct Line {
    int ray;
    int steps;
};

Line LineBetween(int from, int to)
{
    const int df = to % 8 - from % 8;
    const int dr = to / 8 - from / 8;
    const int adf = df < 0 ? -df : df;
    const int adr = dr < 0 ? -dr : dr;
    if ((df == 0) == (dr == 0) && adf != adr) return {-1, 0};
    if (df == 0 && dr == 0) return {-1, 0};
    // Ray numbers by the sign of the file step and of the rank step (-1, 0, 1 each).
    static constexpr int RayBySigns[3][3] = {{7, 1, 6}, {3, -1, 2}, {5, 0, 4}};
    const int sf = (df > 0) - (df < 0);
    const int sr = (dr > 0) - (dr < 0);
    return {RayBySigns[sf + 1][sr + 1], adf > adr ? adf : adr};
}

// Is the square sq attacked by the given colour on the board as it would be after a move:
// placed is a square that then holds a piece of the defending side (it blocks and attacks
// nothing, whatever stands there now); vacatedA and vacatedB are squares that are then empty.
// Each may be NoSquare. The attack test itself is the plain one: pawns, knight jumps, the
// enemy king next to the square, and the first piece on each ray. No override square may
// hold a king of the attacking side, and sq is never read.
bool AttackedAfter(const std::int32_t* board, int sq, bool byWhite, int placed, int vacatedA,
                   int vacatedB)
{
    const int f = sq % 8;
    const int r = sq / 8;
    const int pawn = byWhite ? WhitePawn : BlackPawn;
    const int pawnRank = byWhite ? r - 1 : r + 1;
    if (pawnRank >= 0 && pawnRank < 8) {
        if (f > 0) {
            const int s = Square(f - 1, pawnRank);
            if (board[s] == pawn && s != placed && s != vacatedA && s != vacatedB) return true;
        }
        if (f < 7) {
            const int s = Square(f + 1, pawnRank);
            if (board[s] == pawn && s != placed && s != vacatedA && s != vacatedB) return true;
        }
    }
    const int knight = byWhite ? WhiteKnight : BlackKnight;
    const std::uint8_t* jumps = Tables.knight[sq];
    for (int i = 0, n = Tables.knightCount[sq]; i < n; ++i)
        if (board[jumps[i]] == knight && jumps[i] != placed && jumps[i] != vacatedA &&
            jumps[i] != vacatedB)
            return true;

    const int king = byWhite ? WhiteKing : BlackKing;
    const int queen = byWhite ? WhiteQueen : BlackQueen;
    const int rook = byWhite ? WhiteRook : BlackRook;
    const int bishop = byWhite ? WhiteBishop : BlackBishop;
    // The ray through the placed square ends just before it: the defender's piece there
    // blocks whatever lies beyond.
    const Line toPlaced = placed == NoSquare ? Line{-1, 0} : LineBetween(sq, placed);
    for (int i = 0; i < 8; ++i) {
        const std::uint8_t* squares = Tables.ray[sq][i];
        const int length = i == toPlaced.ray ? toPlaced.steps - 1 : Tables.rayLength[sq][i];
        for (int k = 0; k < length; ++k) {
            const int s = squares[k];
            const int code = board[s];
            if (code == Empty || s == vacatedA || s == vacatedB) continue;
            if (code == queen || (k == 0 && code == king)) return true;
            if (i < 4 ? code == rook : code == bishop) return true;
            break;
        }
    }
    return false;
}

bool SquareAttacked(const std::int32_t* board, int f, int r, bool byWhite)
{
    return AttackedAfter(board, Square(f, r), byWhite, NoSquare, NoSquare, NoSquare);
}

// Board index of the first king of that colour at or after square start, scanning a1, b1,
// ... h8; -1 when none.
int FindKing(const std::int32_t* board, bool white, int start = 0)
{
    const int king = white ? WhiteKing : BlackKing;
    int sq = start;
#if defined(__SSE2__)
    // Four squares per compare; the scalar loop below finishes the last few.
    const __m128i wanted = _mm_set1_epi32(king);
    for (; sq + 4 <= 64; sq += 4) {
        const __m128i codes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(board + sq));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi32(codes, wanted));
        if (mask != 0) return sq + __builtin_ctz(static_cast<unsigned>(mask)) / 4;
    }
#endif
    for (; sq < 64; ++sq)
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
    const int from = Square(fromFile, fromRank);
    const int to = Square(toFile, toRank);
    const bool kingMove = piece == WhiteKing || piece == BlackKing;
    if (kingMove && (toFile - fromFile == 2 || toFile - fromFile == -2)) {
        // Castling moves a rook as well: the move is made on a copy of the board, exactly
        // as DoMove changes it.
        std::int32_t after[64];
        std::memcpy(after, board, sizeof after);
        after[to] = piece;
        after[from] = Empty;
        const bool kingSide = toFile > fromFile;
        after[Square(kingSide ? 5 : 3, fromRank)] = white ? WhiteRook : BlackRook;
        after[Square(kingSide ? 7 : 0, fromRank)] = Empty;
        return !KingAttackedOnBoard(after, white);
    }
    // Every other move is tested on the board as it stands, with the squares the move
    // changes overridden: the from-square and an en-passant victim are empty afterwards,
    // the to-square holds the moved piece.
    int kingSquare;
    if (kingMove) {
        // The king test looks at the first king of the mover in board order after the move:
        // the moved one, or another one before it on a board that has several.
        int other = FindKing(board, white);
        if (other == from) other = FindKing(board, white, from + 1);
        kingSquare = other >= 0 && other < to ? other : to;
    } else {
        // No other move adds or removes a king of the mover (promotions never give one and
        // the to-square holds no king).
        kingSquare = FindKing(board, white);
        if (kingSquare < 0) throw TextError("Illegal move, king captured");
    }
    int victim = NoSquare;
    if (piece == WhitePawn && target == Empty && toFile != fromFile)
        victim = Square(toFile, toRank - 1);
    else if (piece == BlackPawn && target == Empty && toFile != fromFile)
        victim = Square(toFile, toRank + 1);
    return !AttackedAfter(board, kingSquare, !white, kingSquare == to ? NoSquare : to, from,
                          victim);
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
