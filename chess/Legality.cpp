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

// Squares reached from each square as bit sets (bit i = board index i), worked out once so
// that neither the SAN candidate search nor the attack test tests file and rank bounds: the
// squares of each ray, numbered 0..7 for the directions 8..15 of the direction table, in its
// order; the knight jumps; the squares next to the square; the squares from which a pawn of
// each colour (0 Black, 1 White) attacks it; all squares of the straight and of the diagonal
// rays.
struct AttackTables {
    std::uint64_t rayMask[64][8]{};
    std::uint64_t knightMask[64]{};
    std::uint64_t kingMask[64]{};
    std::uint64_t pawnAttackers[2][64]{};
    std::uint64_t straightMask[64]{};
    std::uint64_t diagonalMask[64]{};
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
            if (OnBoard(nf, nr)) t.knightMask[sq] |= std::uint64_t{1} << Square(nf, nr);
        }
        for (int i = 0; i < 8; ++i) {
            int nf = f + DirectionFile[i + 8];
            int nr = r + DirectionRank[i + 8];
            if (OnBoard(nf, nr)) t.kingMask[sq] |= std::uint64_t{1} << Square(nf, nr);
            while (OnBoard(nf, nr)) {
                t.rayMask[sq][i] |= std::uint64_t{1} << Square(nf, nr);
                nf += DirectionFile[i + 8];
                nr += DirectionRank[i + 8];
            }
            (i < 4 ? t.straightMask[sq] : t.diagonalMask[sq]) |= t.rayMask[sq][i];
        }
        for (int side = 0; side < 2; ++side) {
            const int pr = side == 1 ? r - 1 : r + 1;
            if (pr < 0 || pr > 7) continue;
            if (f > 0) t.pawnAttackers[side][sq] |= std::uint64_t{1} << Square(f - 1, pr);
            if (f < 7) t.pawnAttackers[side][sq] |= std::uint64_t{1} << Square(f + 1, pr);
        }
    }
    return t;
}

constexpr AttackTables Tables = MakeAttackTables();

// The squares of file a and of rank 1.
constexpr std::uint64_t FileA = 0x0101010101010101ull;
constexpr std::uint64_t Rank1 = 0xffull;

constexpr std::uint64_t Bit(int sq)
{
    return std::uint64_t{1} << sq;
}

// The first occupied square of each ray from sq, without a branch, as one bit set: the
// lowest set bit on the rays that go up the board index (even numbers: right, up, up-right,
// up-left), the highest on the others; none on an empty ray. Unrolled, so that each ray's
// direction is fixed at compile time. First and Count pick the rays: 0, 4 the straight ones,
// 4, 4 the diagonal ones.
template <int First, int Count> inline std::uint64_t FirstOnRays(std::uint64_t occupied, int sq)
{
    std::uint64_t found = 0;
#pragma GCC unroll 4
    for (int i = First; i < First + Count; ++i) {
        const std::uint64_t onRay = occupied & Tables.rayMask[sq][i];
        found |= (i & 1) == 0 ? onRay & (0 - onRay)
                              : (std::uint64_t{1} << (63 - __builtin_clzll(onRay | 1))) & onRay;
    }
    return found;
}

// Is the square sq attacked by the pieces of the board s that stand on the squares of them
// (all of one side): by a pawn, a knight jump, the king next to it, or a slider that is the
// first piece of occupied on one of its rays. byWhite is the colour of those pieces.
[[gnu::always_inline]] inline bool AttackedBy(const SquareSets& s, std::uint64_t them,
                                              std::uint64_t occupied, int sq, bool byWhite)
{
    if ((s.kinds[0] & them & Tables.pawnAttackers[byWhite ? 1 : 0][sq]) |
        (s.kinds[1] & them & Tables.knightMask[sq]) | (s.kinds[5] & them & Tables.kingMask[sq]))
        return true;
    const std::uint64_t rooks = (s.kinds[3] | s.kinds[4]) & them & Tables.straightMask[sq];
    if (rooks != 0 && (FirstOnRays<0, 4>(occupied, sq) & rooks) != 0) return true;
    const std::uint64_t bishops = (s.kinds[2] | s.kinds[4]) & them & Tables.diagonalMask[sq];
    return bishops != 0 && (FirstOnRays<4, 4>(occupied, sq) & bishops) != 0;
}

// The same on the board as it stands.
bool AttackedOnBoard(const SquareSets& s, int sq, bool byWhite)
{
    return AttackedBy(s, s.colours[byWhite ? 1 : 0], s.Occupied(), sq, byWhite);
}

// The kings of that colour.
inline std::uint64_t KingsOf(const SquareSets& s, bool white)
{
    return s.kinds[5] & s.colours[white ? 1 : 0];
}

// The king test on a board: the first king of that colour in board order (a1, b1, ... h8),
// attacked by the other side; raises when there is none.
bool KingAttackedIn(const SquareSets& s, bool white)
{
    const std::uint64_t kings = KingsOf(s, white);
    if (kings == 0) throw TextError("Illegal move, king captured");
    return AttackedOnBoard(s, __builtin_ctzll(kings), !white);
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

// A move of piece cannot end on a square holding target: a piece of its own side, or a king.
inline bool CannotTake(int piece, int target)
{
    return target != Empty &&
           ((target & 1) == (piece & 1) || target == WhiteKing || target == BlackKing);
}
} // namespace

bool Position::IsAttacked(int file, int rank, bool byWhite) const
{
    return AttackedOnBoard(squares, Square(file, rank), byWhite);
}

bool Position::KingAttacked(bool white) const
{
    return KingAttackedIn(squares, white);
}

const char* Position::MissingKing() const
{
    if (KingsOf(squares, true) == 0) return "white";
    if (KingsOf(squares, false) == 0) return "black";
    return nullptr;
}

bool Position::LeavesKingAttacked(int fromFile, int fromRank, int toFile, int toRank) const
{
    // The board with the piece moved, as the king test of its colour sees it.
    const int from = Square(fromFile, fromRank);
    const int piece = board[from];
    SquareSets after = squares;
    after.Put(Square(toFile, toRank), piece);
    after.Vacate(Bit(from));
    return KingAttackedIn(after, (piece & 1) != 0);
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
    if (CannotTake(piece, target)) return false;
    if ((piece == WhitePawn && fromRank == 6) || (piece == BlackPawn && fromRank == 1)) {
        if (promotion < WhiteKnight || promotion > BlackQueen || (promotion & 1) != (piece & 1))
            return false;
    } else if (promotion != 0) {
        return false;
    }
    // The pattern is cheaper than making the move, so it is asked first. A missing king must
    // still raise for every move that got this far, whatever its pattern says.
    if (!FollowsPattern(*this, piece, fromFile, fromRank, toFile, toRank)) {
        if (KingsOf(squares, white) == 0) throw TextError("Illegal move, king captured");
        return false;
    }
    return KingSafeAfter(piece, Square(fromFile, fromRank), Square(toFile, toRank));
}

namespace {
// What the king test of a move that does not castle must know of the mover: a pawn may take
// en passant, a king moves the square tested, any other piece does neither.
enum class Mover { Pawn, King, Other };

// KingSafeAfter for a move that does not castle, of a piece of that kind standing on from.
template <Mover Kind>
[[gnu::always_inline]] inline bool KingSafeAfterMove(const Position& p, int piece, int from, int to)
{
    const SquareSets& s = p.squares;
    const bool white = (piece & 1) != 0;
    const std::uint64_t fromBit = std::uint64_t{1} << from;
    const std::uint64_t toBit = std::uint64_t{1} << to;
    // The board as it stands, with the squares the move changes overridden: the from-square
    // and an en-passant victim are empty afterwards, the to-square holds the moved piece.
    std::uint64_t kings = KingsOf(s, white);
    if constexpr (Kind == Mover::King) {
        // The king test looks at the first king of the mover in board order after the move:
        // the moved one, or another one before it on a board that has several.
        kings = (kings & ~fromBit) | toBit;
    } else if (kings == 0) {
        // No other move adds or removes a king of the mover (promotions never give one and
        // the to-square holds no king).
        throw TextError("Illegal move, king captured");
    }
    const int kingSquare = __builtin_ctzll(kings);
    std::uint64_t victim = 0;
    if constexpr (Kind == Mover::Pawn)
        if (((from ^ to) & 7) != 0 && p.board[to] == Empty)
            victim = white ? toBit >> 8 : toBit << 8;
    const std::uint64_t occupied = (s.Occupied() & ~(fromBit | victim)) | toBit;
    // The from-square holds a piece of the mover, never one of them.
    const std::uint64_t them = s.colours[white ? 0 : 1] & ~(victim | toBit);
    return !AttackedBy(s, them, occupied, kingSquare, !white);
}

// The same for any mover.
bool KingSafeAfterAnyMove(const Position& p, int piece, int from, int to)
{
    if (piece == WhitePawn || piece == BlackPawn)
        return KingSafeAfterMove<Mover::Pawn>(p, piece, from, to);
    if (piece == WhiteKing || piece == BlackKing)
        return KingSafeAfterMove<Mover::King>(p, piece, from, to);
    return KingSafeAfterMove<Mover::Other>(p, piece, from, to);
}
} // namespace

bool Position::KingSafeAfter(int piece, int from, int to) const
{
    const bool white = (piece & 1) != 0;
    // Both squares are board indices 0..63.
    const int fromFile = from & 7;
    const int fromRank = from >> 3;
    const int toFile = to & 7;
    const bool kingMove = piece == WhiteKing || piece == BlackKing;
    if (kingMove && (toFile - fromFile == 2 || toFile - fromFile == -2)) {
        // Castling moves a rook as well: the board as DoMove leaves it has the from-square
        // and the rook's corner empty, the king on the to-square and a rook of the mover
        // beside it; the king test takes the first king of the mover on that board.
        const bool kingSide = toFile > fromFile;
        const std::uint64_t vacated = Bit(from) | Bit(Square(kingSide ? 7 : 0, fromRank));
        const std::uint64_t placed = Bit(to) | Bit(Square(kingSide ? 5 : 3, fromRank));
        const std::uint64_t kings = (KingsOf(squares, white) & ~(vacated | placed)) | Bit(to);
        const std::uint64_t occupied = (squares.Occupied() & ~vacated) | placed;
        const std::uint64_t them = squares.colours[white ? 0 : 1] & ~(vacated | placed);
        return !AttackedBy(squares, them, occupied, __builtin_ctzll(kings), !white);
    }
    return KingSafeAfterAnyMove(*this, piece, from, to);
}

bool Position::PawnKingSafeAfter(int pawn, int from, int to) const
{
    return KingSafeAfterMove<Mover::Pawn>(*this, pawn, from, to);
}

bool Position::IsLegalMove(int packedMove) const
{
    const int ff = MoveFromFile(packedMove), fr = MoveFromRank(packedMove);
    const int tf = MoveToFile(packedMove), tr = MoveToRank(packedMove);
    if (!OnBoard(ff, fr) || !OnBoard(tf, tr)) return false;
    const int moving = MoveMoving(packedMove);
    if (moving == Empty || moving != board[Square(ff, fr)]) return false;
    if (MoveCaptured(packedMove) != board[Square(tf, tr)]) return false;
    try {
        return IsLegal(moving, ff, fr, tf, tr, MovePromotion(packedMove));
    } catch (const TextError&) {
        return false;
    }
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

namespace {
// The squares that agree with the from-file and from-rank written in a SAN text (-1: not
// written).
inline std::uint64_t AgreeingSquares(int fromFile, int fromRank)
{
    const std::uint64_t files = fromFile < 0 ? ~std::uint64_t{0} : FileA << fromFile;
    const std::uint64_t ranks = fromRank < 0 ? ~std::uint64_t{0} : Rank1 << (8 * fromRank);
    return files & ranks;
}
} // namespace

int Position::KingMove(int kind, int to, int fromFile, int fromRank) const
{
    const std::uint64_t kings =
        squares.OfCode(kind) & Tables.kingMask[to] & AgreeingSquares(fromFile, fromRank);
    if ((kings & (kings - 1)) != 0) throw TextError("Ambigous SAN");
    const int target = board[to];
    if (kings == 0) throw TextError("Illegal King move");
    const int found = __builtin_ctzll(kings);
    if (CannotTake(kind, target) || !KingSafeAfterMove<Mover::King>(*this, kind, found, to))
        throw TextError("Illegal King move");
    return MakePackedMove(found & 7, found >> 3, to & 7, to >> 3, 0, target, kind);
}

int Position::PieceMove(int kind, int to, int fromFile, int fromRank) const
{
    // Knights: the jumps; bishops, rooks and queens: on each ray of the kind from the target
    // only the first piece met can move there.
    std::uint64_t reach;
    if (kind == WhiteKnight || kind == BlackKnight) {
        reach = Tables.knightMask[to];
    } else {
        const std::uint64_t occupied = squares.Occupied();
        const bool bishop = kind == WhiteBishop || kind == BlackBishop;
        const bool rook = kind == WhiteRook || kind == BlackRook;
        reach = (bishop ? 0 : FirstOnRays<0, 4>(occupied, to)) |
                (rook ? 0 : FirstOnRays<4, 4>(occupied, to));
    }
    const std::uint64_t found = squares.OfCode(kind) & reach & AgreeingSquares(fromFile, fromRank);
    if (found == 0 || (found & (found - 1)) != 0) {
        // In board order; which of several candidates is tested first changes nothing.
        int candidates[8];
        int count = 0;
        for (std::uint64_t m = found; m != 0; m &= m - 1) candidates[count++] = __builtin_ctzll(m);
        return ReadPieceMove(kind, candidates, count, to % 8, to / 8);
    }
    // What ReadPieceMove does with a single candidate.
    const int from = __builtin_ctzll(found);
    const int target = board[to];
    if (CannotTake(kind, target) || !KingSafeAfterMove<Mover::Other>(*this, kind, from, to)) {
        (void)LeavesKingAttacked(from % 8, from / 8, to % 8, to / 8);
        throw TextError(IllegalMoveText(kind));
    }
    // The from-square holds kind (from is one of its squares).
    return MakePackedMove(from & 7, from >> 3, to & 7, to >> 3, 0, target, kind);
}

bool Position::CandidateIsLegal(int piece, int from, int to) const
{
    // The steps of IsLegal that the candidate search has not settled already: the target
    // square, then the king.
    const int target = board[to];
    if (CannotTake(piece, target)) return false;
    return KingSafeAfter(piece, from, to);
}
