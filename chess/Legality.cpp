#include "chess/Position.h"

#include <cstdlib>
#include <cstring>

#include "core/TextError.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
#if defined(__SSE2__)
// Sixteen squares of the board (piece codes 0..12) as sixteen bytes; the saturating packs
// keep every code as it is.
inline __m128i PackSixteen(const std::int32_t* p)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
    return _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}
#endif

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

// Squares reached from each square, worked out once so that neither the SAN candidate search
// (the lists) nor the attack test (the bit sets) tests file and rank bounds at every step.
// Rays are numbered 0..7 for the directions 8..15 of the direction table, in its order; each
// ray lists its squares outward from the square until the edge.
struct AttackTables {
    std::uint8_t knight[64][8]{};
    std::uint8_t knightCount[64]{};
    std::uint8_t ray[64][8][7]{};
    std::uint8_t rayLength[64][8]{};
    // The squares of each ray as a bit set (bit i = board index i), the knight jumps, the
    // squares next to the square, and the squares from which a pawn of each colour (0 Black,
    // 1 White) attacks it.
    std::uint64_t rayMask[64][8]{};
    std::uint64_t knightMask[64]{};
    std::uint64_t kingMask[64]{};
    std::uint64_t pawnAttackers[2][64]{};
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
            if (OnBoard(nf, nr)) {
                t.knight[sq][t.knightCount[sq]++] = static_cast<std::uint8_t>(Square(nf, nr));
                t.knightMask[sq] |= std::uint64_t{1} << Square(nf, nr);
            }
        }
        for (int i = 0; i < 8; ++i) {
            int nf = f + DirectionFile[i + 8];
            int nr = r + DirectionRank[i + 8];
            while (OnBoard(nf, nr)) {
                t.ray[sq][i][t.rayLength[sq][i]++] = static_cast<std::uint8_t>(Square(nf, nr));
                t.rayMask[sq][i] |= std::uint64_t{1} << Square(nf, nr);
                nf += DirectionFile[i + 8];
                nr += DirectionRank[i + 8];
            }
            if (t.rayLength[sq][i] > 0) t.kingMask[sq] |= std::uint64_t{1} << t.ray[sq][i][0];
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

// The bit of a board index, none for NoSquare.
constexpr std::uint64_t Bit(int sq)
{
    return static_cast<std::uint64_t>(sq < 64) << (sq & 63);
}

// The board as bit sets for one king test: the occupied squares, the kings of the defending
// side, and the squares that may hold a piece of the attacking side (every one that does,
// perhaps more: the attack test reads the code of each square it takes from this set).
struct Sets {
    std::uint64_t occupied;
    std::uint64_t defenderKings;
    std::uint64_t attackers;
};

// One pass over the board. The SSE2 path packs the 32-bit codes to bytes with saturation,
// which keeps every code 0..12 and turns any other value into one that is neither 0 nor a
// piece code, just as the plain compares see it.
// With a piece code (1..12), pieces gets the squares that hold it as well: the SAN reader's
// candidate search and the king test of its move then share one pass.
template <bool WithPieces>
Sets SurveyBoard(const std::int32_t* board, bool byWhite, int pieceCode, std::uint64_t* pieces)
{
    const int defenderKing = byWhite ? BlackKing : WhiteKing;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    const __m128i kingCode = _mm_set1_epi8(static_cast<char>(defenderKing));
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(pieceCode));
    std::uint64_t empty = 0;
    std::uint64_t odd = 0;
    std::uint64_t kings = 0;
    std::uint64_t found = 0;
#pragma GCC unroll 4
    for (int part = 0; part < 4; ++part) {
        const std::int32_t* p = board + 16 * part;
        const __m128i bytes = PackSixteen(p);
        const int shift = 16 * part;
        empty |= static_cast<std::uint64_t>(
                     static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero))))
                 << shift;
        odd |= static_cast<std::uint64_t>(static_cast<unsigned>(
                   _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(bytes, one), one))))
               << shift;
        kings |= static_cast<std::uint64_t>(
                     static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, kingCode))))
                 << shift;
        if constexpr (WithPieces)
            found |= static_cast<std::uint64_t>(
                         static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))))
                     << shift;
    }
    if constexpr (WithPieces) *pieces = found;
    const std::uint64_t occupied = ~empty;
    return {occupied, kings, byWhite ? odd : occupied & ~odd};
#else
    Sets out{0, 0, 0};
    std::uint64_t found = 0;
    for (int sq = 0; sq < 64; ++sq) {
        const int code = board[sq];
        const std::uint64_t bit = std::uint64_t{1} << sq;
        if (code != Empty) out.occupied |= bit;
        if (code == defenderKing) out.defenderKings |= bit;
        if (code != Empty && (code & 1) == (byWhite ? 1 : 0)) out.attackers |= bit;
        if (code == pieceCode) found |= bit;
    }
    if constexpr (WithPieces) *pieces = found;
    return out;
#endif
}

Sets SurveyBoard(const std::int32_t* board, bool byWhite)
{
    return SurveyBoard<false>(board, byWhite, 0, nullptr);
}

// The first occupied square of every ray from sq, without a branch, as bit sets of the
// straight and of the diagonal rays: the lowest set bit on the rays that go up the board
// index (even numbers: right, up, up-right, up-left), the highest on the others; none on an
// empty ray. Unrolled, so that each ray's direction is fixed at compile time.
inline void FirstOnRays(std::uint64_t occupied, int sq, std::uint64_t& straight,
                        std::uint64_t& diagonal)
{
    straight = 0;
    diagonal = 0;
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        const std::uint64_t onRay = occupied & Tables.rayMask[sq][i];
        const std::uint64_t first =
            (i & 1) == 0 ? onRay & (0 - onRay)
                         : (std::uint64_t{1} << (63 - __builtin_clzll(onRay | 1))) & onRay;
        if (i < 4)
            straight |= first;
        else
            diagonal |= first;
    }
}

// Is the square sq attacked by the side the sets were taken for: by a pawn, a knight jump,
// the king next to it, or a slider that is the first piece on one of its rays. The first
// occupied square of a ray is its lowest set bit on the rays that go up the board index
// (even numbers: right, up, up-right, up-left) and its highest on the others.
bool AttackedBy(const std::int32_t* board, const Sets& sets, int sq, bool byWhite)
{
    const int black = byWhite ? 0 : 1;
    const std::uint64_t attackers = sets.attackers;
    std::uint64_t straight;
    std::uint64_t diagonal;
    FirstOnRays(sets.occupied, sq, straight, diagonal);
    // Squares of the attacking side from which a piece could reach sq, and the codes that do
    // so from each (as bits 1 << code): one look at each square, however many ways it has.
    const std::uint64_t pawns = attackers & Tables.pawnAttackers[1 - black][sq];
    const std::uint64_t knights = attackers & Tables.knightMask[sq];
    const std::uint64_t kings = attackers & Tables.kingMask[sq];
    straight &= attackers;
    diagonal &= attackers;
    const unsigned queen = 1u << (WhiteQueen + black);
    for (std::uint64_t m = pawns | knights | kings | straight | diagonal; m != 0; m &= m - 1) {
        const int s = __builtin_ctzll(m);
        const unsigned code = static_cast<unsigned>(board[s]);
        const unsigned codeBit = code < 16 ? 1u << code : 0;
        const unsigned reach =
            (static_cast<unsigned>(pawns >> s & 1) << (WhitePawn + black)) |
            (static_cast<unsigned>(knights >> s & 1) << (WhiteKnight + black)) |
            (static_cast<unsigned>(kings >> s & 1) << (WhiteKing + black)) |
            (static_cast<unsigned>(straight >> s & 1) * (queen | 1u << (WhiteRook + black))) |
            (static_cast<unsigned>(diagonal >> s & 1) * (queen | 1u << (WhiteBishop + black)));
        if (reach & codeBit) return true;
    }
    return false;
}

// The sets as they would be after a move: placed is a square that then holds a piece of the
// defending side, vacatedA and vacatedB are squares that are then empty (each may be
// NoSquare).
void OverrideSets(Sets& sets, int placed, int vacatedA, int vacatedB)
{
    const std::uint64_t gone = Bit(vacatedA) | Bit(vacatedB);
    sets.occupied = (sets.occupied & ~gone) | Bit(placed);
    sets.attackers &= ~(gone | Bit(placed));
}

bool SquareAttacked(const std::int32_t* board, int f, int r, bool byWhite)
{
    return AttackedBy(board, SurveyBoard(board, byWhite), Square(f, r), byWhite);
}

// Board index of the first king of that colour, scanning a1, b1, ... h8; -1 when none.
int FindKing(const std::int32_t* board, bool white)
{
    // A search of its own that stops at the first king: the refused moves of a legal-move
    // list ask only this, for every square pair.
    const int king = white ? WhiteKing : BlackKing;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi32(king);
    for (int sq = 0; sq < 64; sq += 4) {
        const __m128i codes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(board + sq));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi32(codes, wanted));
        if (mask != 0) return sq + __builtin_ctz(static_cast<unsigned>(mask)) / 4;
    }
#else
    for (int sq = 0; sq < 64; ++sq)
        if (board[sq] == king) return sq;
#endif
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

// A move of piece cannot end on a square holding target: a piece of its own side, or a king.
inline bool CannotTake(int piece, int target)
{
    return target != Empty &&
           ((target & 1) == (piece & 1) || target == WhiteKing || target == BlackKing);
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
        if (FindKing(board, white) < 0) throw TextError("Illegal move, king captured");
        return false;
    }
    return KingSafeAfter(piece, Square(fromFile, fromRank), Square(toFile, toRank));
}

namespace {
// KingSafeAfter for a move that does not castle, from the sets of the board before it
// surveyed for the mover's opponent.
bool KingSafeAfterMove(const std::int32_t* board, int piece, int from, int to, Sets sets)
{
    const bool white = (piece & 1) != 0;
    const int fromFile = from & 7;
    const int toFile = to & 7;
    const int toRank = to >> 3;
    const int target = board[to];
    const bool kingMove = piece == WhiteKing || piece == BlackKing;
    // Every other move is tested on the board as it stands, with the squares the move
    // changes overridden: the from-square and an en-passant victim are empty afterwards,
    // the to-square holds the moved piece.
    std::uint64_t kings = sets.defenderKings;
    if (kingMove) {
        // The king test looks at the first king of the mover in board order after the move:
        // the moved one, or another one before it on a board that has several.
        kings = (kings & ~Bit(from)) | Bit(to);
    } else if (kings == 0) {
        // No other move adds or removes a king of the mover (promotions never give one and
        // the to-square holds no king).
        throw TextError("Illegal move, king captured");
    }
    const int kingSquare = __builtin_ctzll(kings);
    int victim = NoSquare;
    if (piece == WhitePawn && target == Empty && toFile != fromFile)
        victim = Square(toFile, toRank - 1);
    else if (piece == BlackPawn && target == Empty && toFile != fromFile)
        victim = Square(toFile, toRank + 1);
    OverrideSets(sets, to, from, victim);
    return !AttackedBy(board, sets, kingSquare, !white);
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
    return KingSafeAfterMove(board, piece, from, to, SurveyBoard(board, !white));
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
// A square agrees with the from-file and from-rank written in a SAN text (-1: not written).
bool Agrees(int sq, int fromFile, int fromRank)
{
    return (fromFile < 0 || sq % 8 == fromFile) && (fromRank < 0 || sq / 8 == fromRank);
}

// The slider search of the SAN reader on a surveyed board: on each ray of the kind from the
// target only the first piece met can move there. pieces holds the squares of the code.
// The candidates come in board order.
int SliderRays(std::uint64_t occupied, std::uint64_t pieces, int code, int to, int fromFile,
               int fromRank, int (&out)[8])
{
    const bool bishop = code == WhiteBishop || code == BlackBishop;
    const bool rook = code == WhiteRook || code == BlackRook;
    std::uint64_t straight;
    std::uint64_t diagonal;
    FirstOnRays(occupied, to, straight, diagonal);
    const std::uint64_t reach = (bishop ? 0 : straight) | (rook ? 0 : diagonal);
    int count = 0;
    for (std::uint64_t m = reach & pieces; m != 0; m &= m - 1) {
        const int sq = __builtin_ctzll(m);
        if (Agrees(sq, fromFile, fromRank)) out[count++] = sq;
    }
    return count;
}
} // namespace

int Position::KingMove(int kind, int to, int fromFile, int fromRank) const
{
    // As PieceMove: one survey for the candidates next to the target and the king test.
    std::uint64_t pieces = 0;
    const Sets sets = SurveyBoard<true>(board, whiteToMove == 0, kind, &pieces);
    int count = 0;
    int found = -1;
    for (std::uint64_t m = pieces & Tables.kingMask[to]; m != 0; m &= m - 1) {
        const int sq = __builtin_ctzll(m);
        if (!Agrees(sq, fromFile, fromRank)) continue;
        found = sq;
        ++count;
    }
    if (count > 1) throw TextError("Ambigous SAN");
    const int target = board[to];
    if (found < 0 || CannotTake(kind, target) || !KingSafeAfterMove(board, kind, found, to, sets))
        throw TextError("Illegal King move");
    return PackMove(found % 8, found / 8, to % 8, to / 8, 0, target);
}

int Position::PieceMove(int kind, int to, int fromFile, int fromRank, const char* illegal) const
{
    // One survey of the board serves the candidate search and the king test of the move.
    int candidates[8];
    std::uint64_t pieces = 0;
    const Sets sets = SurveyBoard<true>(board, whiteToMove == 0, kind, &pieces);
    int count = 0;
    if (kind == WhiteKnight || kind == BlackKnight) {
        // In board order; which of several candidates is tested first changes nothing.
        for (std::uint64_t m = pieces & Tables.knightMask[to]; m != 0; m &= m - 1) {
            const int sq = __builtin_ctzll(m);
            if (Agrees(sq, fromFile, fromRank)) candidates[count++] = sq;
        }
    } else {
        count = SliderRays(sets.occupied, pieces, kind, to, fromFile, fromRank, candidates);
    }
    if (count != 1) return ReadPieceMove(kind, candidates, count, to % 8, to / 8, illegal);
    // What ReadPieceMove does with a single candidate.
    const int found = candidates[0];
    const int target = board[to];
    if (CannotTake(kind, target) || !KingSafeAfterMove(board, kind, found, to, sets)) {
        (void)LeavesKingAttacked(found % 8, found / 8, to % 8, to / 8);
        throw TextError(illegal);
    }
    return PackMove(found % 8, found / 8, to % 8, to / 8, 0, target);
}

bool Position::CandidateIsLegal(int piece, int from, int to) const
{
    // The steps of IsLegal that the candidate search has not settled already: the target
    // square, then the king.
    const int target = board[to];
    if (CannotTake(piece, target)) return false;
    return KingSafeAfter(piece, from, to);
}
