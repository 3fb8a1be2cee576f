#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "chess/Position.h"
#include "core/TextError.h"

// The attack tests, the king tests, the legal moves and the SAN reader against a plain
// reference written here from the rules: it walks every ray square by square on the board of
// codes and knows nothing of the bit sets the position keeps. Positions come from random legal
// games and from random odd boards (no king or several, pawns on their first rank, characters
// that are no piece, refused texts over an earlier board).
namespace {
constexpr bool OnBoard(int f, int r)
{
    return f >= 0 && f < 8 && r >= 0 && r < 8;
}

using Board = std::vector<int>;

Board BoardOf(const Position& p)
{
    return Board(p.board, p.board + 64);
}

bool IsWhite(int code)
{
    return code != Empty && (code & 1) == 1;
}
bool IsBlack(int code)
{
    return code != Empty && (code & 1) == 0;
}
bool OfSide(int code, bool white)
{
    return white ? IsWhite(code) : IsBlack(code);
}
// The code of a kind (0 pawn .. 5 king) for a side.
int Code(int kind, bool white)
{
    return 2 * kind + (white ? 1 : 2);
}

bool Attacked(const Board& b, int sq, bool byWhite)
{
    const int f = sq % 8;
    const int r = sq / 8;
    auto holds = [&](int ff, int rr, int code) {
        return OnBoard(ff, rr) && b[rr * 8 + ff] == code;
    };
    // A white pawn attacks upwards, so it stands one rank below the square.
    const int pawnRank = byWhite ? r - 1 : r + 1;
    if (holds(f - 1, pawnRank, Code(0, byWhite)) || holds(f + 1, pawnRank, Code(0, byWhite)))
        return true;
    const int jumps[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                             {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    for (const auto& j : jumps)
        if (holds(f + j[0], r + j[1], Code(1, byWhite))) return true;
    for (int df = -1; df <= 1; ++df)
        for (int dr = -1; dr <= 1; ++dr)
            if ((df || dr) && holds(f + df, r + dr, Code(5, byWhite))) return true;
    for (int df = -1; df <= 1; ++df) {
        for (int dr = -1; dr <= 1; ++dr) {
            if (!df && !dr) continue;
            const bool straight = df == 0 || dr == 0;
            int ff = f + df;
            int rr = r + dr;
            while (OnBoard(ff, rr) && b[rr * 8 + ff] == Empty) ff += df, rr += dr;
            if (!OnBoard(ff, rr)) continue;
            const int code = b[rr * 8 + ff];
            if (code == Code(4, byWhite) || code == Code(straight ? 3 : 2, byWhite)) return true;
        }
    }
    return false;
}

// The first king of that side in board order, -1 when there is none.
int FirstKing(const Board& b, bool white)
{
    for (int sq = 0; sq < 64; ++sq)
        if (b[sq] == Code(5, white)) return sq;
    return -1;
}

// -1 for "raises", else 0 or 1.
int KingAttacked(const Board& b, bool white)
{
    const int king = FirstKing(b, white);
    return king < 0 ? -1 : Attacked(b, king, !white);
}

struct Move {
    int from, to, promotion;
};

// The board after a move of the side to move that follows the rules.
Board After(const Board& b, const Move& m)
{
    Board a = b;
    const int piece = a[m.from];
    const int ff = m.from % 8;
    const int tf = m.to % 8;
    const bool pawn = piece == WhitePawn || piece == BlackPawn;
    if (pawn && ff != tf && a[m.to] == Empty) a[m.to + (piece == WhitePawn ? -8 : 8)] = Empty;
    if ((piece == WhiteKing || piece == BlackKing) && (tf - ff == 2 || ff - tf == 2)) {
        const int rank = m.from / 8;
        const bool kingSide = tf > ff;
        a[rank * 8 + (kingSide ? 5 : 3)] = a[rank * 8 + (kingSide ? 7 : 0)];
        a[rank * 8 + (kingSide ? 7 : 0)] = Empty;
    }
    a[m.to] = m.promotion ? m.promotion : piece;
    a[m.from] = Empty;
    return a;
}

bool PathEmpty(const Board& b, int from, int to)
{
    const int df = (to % 8 > from % 8) - (to % 8 < from % 8);
    const int dr = (to / 8 > from / 8) - (to / 8 < from / 8);
    for (int f = from % 8 + df, r = from / 8 + dr; f != to % 8 || r != to / 8; f += df, r += dr)
        if (b[r * 8 + f] != Empty) return false;
    return true;
}

// Can the piece on from go to to by its movement (the target holds neither a piece of its
// side nor a king).
bool Reaches(const Position& p, const Board& b, int from, int to)
{
    const int piece = b[from];
    const bool white = IsWhite(piece);
    const int ff = from % 8, fr = from / 8, tf = to % 8, tr = to / 8;
    const int adf = std::abs(tf - ff), adr = std::abs(tr - fr);
    switch ((piece - 1) / 2) {
    case 0: {
        const int step = white ? 1 : -1;
        if (fr == (white ? 0 : 7)) return false;
        if (tf == ff) {
            if (b[to] != Empty) return false;
            return tr == fr + step ||
                   (tr == fr + 2 * step && fr == (white ? 1 : 6) && b[from + 8 * step] == Empty);
        }
        if (adf != 1 || tr != fr + step) return false;
        if (b[to] != Empty) return OfSide(b[to], !white);
        // En passant: from the fifth rank, onto the file of the double step, past its pawn.
        return p.epFile == tf && fr == (white ? 4 : 3) && b[to - 8 * step] == Code(0, !white);
    }
    case 1:
        return adf * adr == 2;
    case 2:
        return adf == adr && adf != 0 && PathEmpty(b, from, to);
    case 3:
        return (adf == 0) != (adr == 0) && PathEmpty(b, from, to);
    case 4:
        return ((adf == 0) != (adr == 0) || (adf == adr && adf != 0)) && PathEmpty(b, from, to);
    case 5: {
        const int home = white ? 0 : 7;
        if (ff == 4 && fr == home && tr == home && (tf == 6 || tf == 2)) {
            // Castling: the right, the squares between king and rook empty, and neither the
            // king's square nor the two it crosses or reaches attacked.
            const bool kingSide = tf == 6;
            if (!(p.castling & (white ? 1 : 4) << (kingSide ? 0 : 1))) return false;
            for (int f = kingSide ? 5 : 1; f <= (kingSide ? 6 : 3); ++f)
                if (b[home * 8 + f] != Empty) return false;
            for (int f = 4; f != tf + (kingSide ? 1 : -1); f += kingSide ? 1 : -1)
                if (Attacked(b, home * 8 + f, !white)) return false;
            return true;
        }
        return adf <= 1 && adr <= 1;
    }
    default:
        return false;
    }
}

// Legal moves of the side to move in board order (from-square, to-square, then promotions
// N, B, R, Q); raises is set when the side has a piece that could move but no king.
std::vector<Move> ReferenceMoves(const Position& p, bool& raises)
{
    const Board b = BoardOf(p);
    const bool white = p.whiteToMove != 0;
    const bool noKing = FirstKing(b, white) < 0;
    raises = false;
    std::vector<Move> moves;
    for (int from = 0; from < 64; ++from) {
        if (!OfSide(b[from], white)) continue;
        const bool promotes = b[from] == Code(0, white) && from / 8 == (white ? 6 : 1);
        for (int to = 0; to < 64; ++to) {
            const int target = b[to];
            if (OfSide(target, white) || target == WhiteKing || target == BlackKing) continue;
            if (noKing) {
                raises = true;
                return {};
            }
            if (!Reaches(p, b, from, to)) continue;
            for (int kind = 1; kind <= (promotes ? 4 : 1); ++kind) {
                const Move m{from, to, promotes ? Code(kind, white) : 0};
                if (KingAttacked(After(b, m), white) == 0) moves.push_back(m);
            }
        }
    }
    return moves;
}

int Packed(const Position& p, const Move& m)
{
    return MakePackedMove(m.from % 8, m.from / 8, m.to % 8, m.to / 8, m.promotion, p.board[m.to],
                          p.board[m.from]);
}

std::string SquareName(int sq)
{
    return {static_cast<char>('a' + sq % 8), static_cast<char>('1' + sq / 8)};
}

std::string Message(const Position& p, const std::string& san, int& move)
{
    move = 0;
    try {
        move = p.ReadSAN(san.c_str());
        return "";
    } catch (const TextError& e) {
        return e.text;
    }
}

// Standard SAN of a legal move: the piece letter, the from-file, -rank or square when other
// legal moves of the same piece code go to the same square, x for a capture.
std::string SanOf(const Position& p, const std::vector<Move>& legal, const Move& m)
{
    const int piece = p.board[m.from];
    const int ff = m.from % 8, tf = m.to % 8;
    const bool capture =
        p.board[m.to] != Empty || ((piece == WhitePawn || piece == BlackPawn) && ff != tf);
    if ((piece == WhiteKing || piece == BlackKing) && std::abs(tf - ff) == 2)
        return tf == 6 ? "O-O" : "O-O-O";
    std::string san;
    if (piece == WhitePawn || piece == BlackPawn) {
        if (capture) san += static_cast<char>('a' + ff);
    } else {
        san += "PNBRQK"[(piece - 1) / 2];
        // Others of the code that could go there: the legal moves, or for a king every king
        // next to the square (the reader does not tell kings apart by their legality).
        std::vector<int> others;
        if (piece == WhiteKing || piece == BlackKing) {
            for (int sq = 0; sq < 64; ++sq)
                if (p.board[sq] == piece && sq != m.from && sq != m.to &&
                    std::abs(sq % 8 - tf) <= 1 && std::abs(sq / 8 - m.to / 8) <= 1)
                    others.push_back(sq);
        } else {
            for (const Move& o : legal)
                if (o.to == m.to && o.from != m.from && p.board[o.from] == piece)
                    others.push_back(o.from);
        }
        const bool other = !others.empty();
        bool sameFile = false, sameRank = false;
        for (int sq : others) {
            sameFile |= sq % 8 == ff;
            sameRank |= sq / 8 == m.from / 8;
        }
        if (other)
            san += !sameFile   ? SquareName(m.from).substr(0, 1)
                   : !sameRank ? SquareName(m.from).substr(1)
                               : SquareName(m.from);
    }
    if (capture) san += 'x';
    san += SquareName(m.to);
    if (m.promotion) san += std::string("=") + "PNBRQK"[(m.promotion - 1) / 2];
    return san;
}

std::uint64_t Bit(int sq)
{
    return std::uint64_t{1} << sq;
}

// The bit sets a position must keep for its board, square by square.
void ExpectSetsOfBoard(const Position& p)
{
    for (int sq = 0; sq < 64; ++sq) {
        const int code = p.board[sq];
        for (int kind = 0; kind < 6; ++kind)
            ASSERT_EQ((p.squares.kinds[kind] & Bit(sq)) != 0,
                      code != Empty && (code - 1) / 2 == kind)
                << SquareName(sq);
        ASSERT_EQ((p.squares.colours[1] & Bit(sq)) != 0, IsWhite(code)) << SquareName(sq);
        ASSERT_EQ((p.squares.colours[0] & Bit(sq)) != 0, IsBlack(code)) << SquareName(sq);
    }
}

void Check(const Position& p, const std::string& where)
{
    SCOPED_TRACE(where + ": " + p.ToFEN().c_str());
    const Board b = BoardOf(p);
    ExpectSetsOfBoard(p);
    for (int side = 0; side < 2; ++side) {
        for (int sq = 0; sq < 64; ++sq)
            ASSERT_EQ(p.IsAttacked(sq % 8, sq / 8, side != 0), Attacked(b, sq, side != 0))
                << SquareName(sq) << " by " << (side ? "white" : "black");
        int got;
        try {
            got = p.KingAttacked(side != 0);
        } catch (const TextError&) {
            got = -1;
        }
        ASSERT_EQ(got, KingAttacked(b, side != 0)) << (side ? "white" : "black") << " king";
    }

    const bool white = p.whiteToMove != 0;
    bool raises = false;
    const std::vector<Move> legal = ReferenceMoves(p, raises);
    int moves[Position::MaxLegalMoves];
    int n = -1;
    try {
        n = p.LegalMoves(moves);
    } catch (const TextError&) {
    }
    ASSERT_EQ(n < 0, raises);
    if (!raises) {
        ASSERT_EQ(n, static_cast<int>(legal.size()));
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(moves[i], Packed(p, legal[static_cast<std::size_t>(i)]));
    }
    for (const Move& m : legal) {
        EXPECT_TRUE(p.IsLegalMove(Packed(p, m)));
        // Every kind of move keeps the sets, and taking it back restores every field.
        Position q = p;
        q.DoMove(Packed(p, m));
        ExpectSetsOfBoard(q);
        q.UndoMove(Packed(p, m), p.castling, p.epFile);
        ASSERT_EQ(std::memcmp(&q, &p, sizeof p), 0) << SquareName(m.from) << SquareName(m.to);
        // On an odd board a pawn can push onto the en-passant square; the reader takes a
        // pawn move there for the capture, as it is in every game.
        const int code = b[m.from];
        if ((code == WhitePawn || code == BlackPawn) && m.to % 8 == m.from % 8 &&
            m.to % 8 == p.epFile && m.to / 8 == (white ? 5 : 2))
            continue;
        const std::string san = SanOf(p, legal, m);
        int move;
        EXPECT_EQ(Message(p, san, move), "") << san;
        EXPECT_EQ(move, Packed(p, m)) << san;
    }

    // Every piece letter onto every square, nothing written between: exactly one legal move
    // of that code there is read; several are ambiguous (kings: several next to the square,
    // legal or not); none raises.
    for (int kind = 1; kind <= 5; ++kind) {
        const int code = Code(kind, white);
        for (int to = 0; to < 64; ++to) {
            std::vector<int> found;
            for (const Move& m : legal)
                if (m.to == to && b[m.from] == code &&
                    (kind != 5 || std::abs(m.to % 8 - m.from % 8) != 2))
                    found.push_back(Packed(p, m));
            if (kind == 5) {
                int next = 0;
                for (int sq = 0; sq < 64; ++sq)
                    next += b[sq] == code && sq != to && std::abs(sq % 8 - to % 8) <= 1 &&
                            std::abs(sq / 8 - to / 8) <= 1;
                if (next > 1) found.assign(2, 0);
            }
            const std::string san = std::string(1, "PNBRQK"[kind]) + SquareName(to);
            int move;
            const std::string message = Message(p, san, move);
            if (found.size() == 1) {
                EXPECT_EQ(message, "") << san;
                EXPECT_EQ(move, found[0]) << san;
            } else if (found.size() > 1) {
                EXPECT_EQ(message, "Ambigous SAN") << san;
            } else {
                EXPECT_NE(message, "") << san;
            }
        }
    }
}

// A random board: pieces anywhere (pawns on their first rank too), kings rare so that sides
// without one or with several come up, and now and then a character that is no piece.
std::string RandomFEN(std::mt19937& random)
{
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* letters = "PNBRQpnbrq";
    std::string fen;
    const int density = 1 + pick(6);
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            if (pick(10) >= density) {
                ++empty;
                continue;
            }
            if (empty) fen += static_cast<char>('0' + empty);
            empty = 0;
            const int roll = pick(30);
            fen += roll == 0 ? 'K' : roll == 1 ? 'k' : roll == 2 ? 'x' : letters[pick(10)];
        }
        if (empty) fen += static_cast<char>('0' + empty);
        if (rank) fen += '/';
    }
    const bool whiteToMove = pick(2) == 0;
    fen += whiteToMove ? " w KQkq " : " b KQkq ";
    fen += pick(2) ? std::string(1, static_cast<char>('a' + pick(8))) + (whiteToMove ? "6" : "3")
                   : "-";
    return fen + " 0 1";
}
} // namespace

TEST(LegalityReference, RandomGamesAgree)
{
    std::mt19937 random(20261224);
    for (int game = 0; game < 40; ++game) {
        Position p;
        for (int ply = 0; ply < 100; ++ply) {
            Check(p, "game " + std::to_string(game) + " ply " + std::to_string(ply));
            if (testing::Test::HasFatalFailure()) return;
            int moves[Position::MaxLegalMoves];
            const int n = p.LegalMoves(moves);
            if (n == 0) break;
            p.DoMove(moves[random() % static_cast<unsigned>(n)]);
        }
    }
}

TEST(LegalityReference, OddBoardsAgree)
{
    // Boards random play seldom reaches: an en-passant capture that uncovers its king along
    // the rank or a diagonal, or that takes away the checking pawn; castling out of, through
    // and into check.
    const char* rare[] = {
        "8/8/8/KPp4r/8/8/8/4k3 w - c6 0 1",       "8/8/8/K1pP3r/8/8/8/4k3 w - c6 0 1",
        "4k3/8/8/8/1pP4Q/8/8/3K4 b - c3 0 1",     "8/2b5/8/2pP4/8/8/8/K3k3 w - c6 0 1",
        "8/8/8/1K1pP3/8/8/8/4k3 w - d6 0 1",      "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
        "r3k2r/8/8/8/8/8/5b2/R3K2R w KQkq - 0 1", "r3k2r/8/8/8/8/8/3n4/R3K2R w KQkq - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",   "1r2k2r/8/8/8/8/8/6p1/R3K2R w KQk - 0 1",
    };
    for (const char* fen : rare) {
        Position p;
        ASSERT_TRUE(p.SetFEN(fen)) << fen;
        Check(p, "rare board");
    }
    std::mt19937 random(7);
    Position p;
    for (int board = 0; board < 1500; ++board) {
        const std::string fen = RandomFEN(random);
        ASSERT_TRUE(p.SetFEN(fen.c_str())) << fen;
        // Kings at home with their rooks now and then, so that castling comes up.
        if (random() % 3 == 0) {
            const std::size_t first = fen.find('/');
            const std::size_t last = fen.rfind('/');
            const std::string castle =
                "r3k2r" + fen.substr(first, last - first + 1) + "R3K2R" + fen.substr(fen.find(' '));
            ASSERT_TRUE(p.SetFEN(castle.c_str())) << castle;
        }
        for (int ply = 0; ply < 4; ++ply) {
            Check(p, "board " + std::to_string(board) + " ply " + std::to_string(ply));
            if (testing::Test::HasFatalFailure()) return;
            int moves[Position::MaxLegalMoves];
            int n = 0;
            try {
                n = p.LegalMoves(moves);
            } catch (const TextError&) {
            }
            if (n == 0) break;
            p.DoMove(moves[random() % static_cast<unsigned>(n)]);
        }
        // A refused text keeps the squares it did not reach: the sets must still match.
        if (board % 10 == 0) {
            ASSERT_FALSE(p.SetFEN("8/8/8/3N4 w - - 0 1"));
            Check(p, "refused over board " + std::to_string(board));
        }
    }
}
