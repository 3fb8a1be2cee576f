/*
 * Checks the move reader of Position: SAN text goes in, and either a packed move or a TextError
 * comes out. A table of positions and texts fixes the exact move or message for each case, and a
 * further test fixes which piece kind a letter stands for. Another plays an opening and counts
 * heap allocations through operator new and delete replacements that serve the whole test binary.
 * The last feeds the reader large numbers of generated texts and compares whatever it accepts with
 * the list from LegalMoves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "chess/Position.h"
#include "core/TextError.h"
#include "tests/chess/ChessTestSupport.h"

namespace {
const char* const Start = Position::StartFEN;
// Both sides have their kings and rooks at home, nothing between them and all four rights, so a
// castling text that fails here fails because of its spelling.
const char* const Castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
// The knights on b1 and f3 both reach d2, so "Nd2" is ambiguous until a file, a rank or a whole
// square is added.
const char* const TwoKnights = "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1";

// One reading: the position, the text, and a single expected string for both outcomes. A move text
// such as "e2e4" can't be mistaken for a message, so no separate flag is needed.
struct SanCase {
    const char* name;
    const char* fen;
    const char* san;
    const char* expected; // MoveText of the move read, or the message raised
};

// Messages are compared letter by letter, so spelling counts: a doubtful pawn move gives
// "ambiguous SAN", a doubtful piece move "Ambigous SAN". Many rows come in pairs that differ in
// one detail, so that one rule decides. In "king steps back along the checking file" the rook on
// e7 checks the king on e4, and e3 is attacked only once the king has left e4. In "en passant
// takes the checking pawn" the pawn lands on d3 but the checker disappears from d4.
const SanCase Cases[] = {
    {"pawn double step", Start, "e4", "e2e4"},
    {"pawn single step", Start, "e3", "e2e3"},
    {"knight", Start, "Nf3", "g1f3"},
    {"black pawn", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", "e5", "e7e5"},
    {"check mark dropped", Start, "e4+", "e2e4"},
    {"mate mark dropped", Start, "Nf3#", "g1f3"},
    {"pawn too far", Start, "e5", "Illegal Pawn move"},
    {"white pawn to rank 2", Start, "e1", "SAN move is illegal"},
    {"black pawn to rank 7", "4k3/8/8/8/8/8/8/4K3 b - - 0 1", "d7", "SAN move is illegal"},
    {"too short", Start, "a", "SAN too short"},
    {"empty text", Start, "", "Illegal char in SAN"},
    {"unknown piece letter", Start, "Xe4", "Illegal char in SAN"},
    {"castling with zeros", Castles, "0-0", "Illegal char in SAN"},
    {"castling cut short", Castles, "O-O-", "Illegal SAN"},
    {"castling too long", Castles, "O-O-O-O", "Illegal SAN"},
    {"castling with dashes missing", Castles, "OO", "Illegal SAN"},
    {"white castles short", Castles, "O-O", "e1g1"},
    {"white castles short with check", Castles, "O-O+", "e1g1"},
    {"white castles long", Castles, "O-O-O", "e1c1"},
    {"black castles short", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O", "e8g8"},
    {"black castles long", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O#", "e8c8"},
    // Castling gets the king's legality test.
    {"castling over pieces", Start, "O-O", "Illegal King move"},
    {"castling without the right", "r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", "O-O",
     "Illegal King move"},
    {"castling without a king", "4k3/8/8/8/8/8/8/R6R w - - 0 1", "O-O-O", "Illegal King move"},
    {"castling through check", "r3k2r/8/8/8/8/8/6b1/R3K2R w KQkq - 0 1", "O-O",
     "Illegal King move"},
    {"castling written as a king move", Castles, "Kg1", "Illegal King move"},
    {"promotion", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a8=Q", "a7a8q"},
    {"under-promotion with check", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a8=R+", "a7a8r"},
    {"black promotion with capture", "4k3/8/8/8/8/8/p7/1N2K3 b - - 0 1", "axb1=N", "a2b1n"},
    {"promotion letter without =", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a8Q", "illegal char"},
    {"promotion to no piece", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a8=X", "Illegal promotion char"},
    {"promotion to a king", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a8=K", "Illegal Pawn move"},
    {"promotion missing", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a8", "Illegal Pawn move"},
    {"promotion on a plain pawn move", Start, "e4=Q", "Illegal Pawn move"},
    {"promotion ignored on a piece move", Start, "Nf3=Q", "g1f3"},
    {"capture onto an empty square is a push", "4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", "dxe5", "e4e5"},
    {"pawn capture", "4k3/8/8/3p4/2P5/8/8/4K3 w - - 0 1", "cxd5", "c4d5"},
    {"pawn capture without its file", "4k3/8/8/3p4/2P5/8/8/4K3 w - - 0 1", "d5", "c4d5"},
    {"pawn capture from both sides", "4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "d5", "ambiguous SAN"},
    {"pawn capture with the from-file", "4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "exd5", "e4d5"},
    {"pawn capture of a wrong file", "4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "axd5",
     "Illegal Pawn move"},
    {"pawn cannot take its own piece", "4k3/8/8/3N4/2P5/8/8/4K3 w - - 0 1", "cxd5",
     "Illegal Pawn move"},
    {"pawn cannot take the king", "8/8/8/3k4/2P5/8/8/4K3 w - - 0 1", "cxd5", "Illegal Pawn move"},
    {"double step over a piece", "4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", "e4", "Illegal Pawn move"},
    {"pinned pawn cannot step off the pin", "4k3/8/8/8/8/5b2/4P3/3K4 w - - 0 1", "e3",
     "Illegal Pawn move"},
    {"pinned pawn takes the pinning bishop", "4k3/8/8/8/8/5b2/4P3/3K4 w - - 0 1", "exf3", "e2f3"},
    {"en passant", "rnbqkb1r/ppp1pppp/5n2/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", "exd6",
     "e5d6"},
    {"black en passant", "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "dxe3", "d4e3"},
    {"en passant pinned along the rank", "8/8/8/KPp4r/8/8/8/4k3 w - c6 0 1", "bxc6",
     "Illegal Pawn move"},
    {"two knights", TwoKnights, "Nd2", "Ambigous SAN"},
    {"knight by file", TwoKnights, "Nbd2", "b1d2"},
    {"knight by rank", TwoKnights, "N3d2", "f3d2"},
    {"knight by square", TwoKnights, "Nf3d2", "f3d2"},
    {"capture mark among the disambiguation", TwoKnights, "Nfxd2", "f3d2"},
    {"pinned knight is no candidate", "4k3/8/8/3b4/8/5N2/8/1N5K w - - 0 1", "Nd2", "b1d2"},
    {"pinned knight alone", "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "Nc3", "Illegal Knight move"},
    {"no knight reaches", Start, "Ne4", "Illegal Knight move"},
    {"knight cannot take its own piece", Start, "Nd2", "Illegal Knight move"},
    {"black knight", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", "Nf6",
     "g8f6"},
    {"the board names the piece", Start, "Bg1f3", "g1f3"},
    // A written from-square that is empty raises under the kind the text names, so a game
    // never goes on with a move missing.
    {"empty written from-square", Start, "Ng3f5", "Illegal Knight move"},
    {"written from-square of the other side", Start, "Qd8d5", "Illegal Queen move"},
    {"capture mark after the target", Start, "Nf3x", "illegal char"},
    {"target rank 9", Start, "Nf9", "illegal char"},
    {"disambiguation 9", Start, "N9f3", "illegal char"},
    {"disambiguation dash", Start, "Ng1-f3", "illegal char in SAN"},
    {"two rooks on a rank", "4k3/8/8/8/8/8/8/R3K2R w - - 0 1", "Rf1", "h1f1"},
    {"two rooks on a line", "4k3/8/8/8/8/8/8/R2K3R w - - 0 1", "Rc1", "a1c1"},
    {"two rooks, both reach", "4k3/8/8/8/8/8/8/R5KR w - - 0 1", "Rb1", "a1b1"},
    {"rooks ambiguous", "3k4/8/8/8/8/8/4K3/R6R w - - 0 1", "Rd1", "Ambigous SAN"},
    {"rook by file", "3k4/8/8/8/8/8/4K3/R6R w - - 0 1", "Rad1", "a1d1"},
    {"rook behind a piece is no candidate", "3k4/8/8/8/8/8/4K3/R1N4R w - - 0 1", "Rd1", "h1d1"},
    {"blocked rook alone", "3k4/8/8/8/8/8/4K3/R1N5 w - - 0 1", "Rd1", "Illegal Rook move"},
    {"pinned rook is no candidate", "4k3/8/8/8/8/8/4R3/R3K2r w - - 0 1", "Ra2",
     "Illegal Rook move"},
    {"pinned bishop is no candidate", "4k3/8/8/8/1b6/8/3B4/2B1K3 w - - 0 1", "Be3",
     "Illegal Bishop move"},
    {"bishop", Start, "Bc4", "Illegal Bishop move"},
    {"queens by rank", "4k3/8/8/8/Q7/8/8/Q3K3 w - - 0 1", "Q1a3", "a1a3"},
    {"queens ambiguous", "4k3/8/8/8/Q7/8/8/Q3K3 w - - 0 1", "Qa3", "Ambigous SAN"},
    {"queen pinned on a diagonal", "4k3/8/8/8/8/8/3q4/2Q1K3 w - - 0 1", "Qc8",
     "Illegal Queen move"},
    {"king", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "Kd2", "e1d2"},
    {"king into check", "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "Kd1", "Illegal King move"},
    {"king takes", "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "Kxd2", "e1d2"},
    {"king cannot take its own piece", Start, "Ke2", "Illegal King move"},
    {"two kings both reach", "4k3/8/8/8/8/8/8/3K1K2 w - - 0 1", "Ke2", "Ambigous SAN"},
    {"one of two kings by file", "4k3/8/8/8/8/8/8/3K1K2 w - - 0 1", "Kfe2", "f1e2"},
    {"no own king", "4k3/8/8/8/8/8/8/6N1 w - - 0 1", "Nf3", "Illegal move, king captured"},
    // Without a king of the mover the king test raises as soon as one candidate is tested,
    // even one that fails on its target square; no candidate means no test at all.
    {"no own king, no candidate", "4k3/8/8/8/8/8/8/6N1 w - - 0 1", "Nd5", "Illegal Knight move"},
    {"no own king, no king candidate", "4k3/8/8/8/8/8/8/6N1 w - - 0 1", "Ke2",
     "Illegal King move"},
    {"no own king, own piece on the target", "4k3/8/8/8/8/8/8/R5N1 w - - 0 1", "Rg1",
     "Illegal move, king captured"},
    {"king steps back along the checking file", "4k3/4r3/8/8/4K3/8/8/8 w - - 0 1", "Ke3",
     "Illegal King move"},
    {"king takes a guarded queen", "4k3/8/8/8/8/2b5/3q4/4K3 w - - 0 1", "Kxd2",
     "Illegal King move"},
    {"pinned rook moves along the pin", "4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "Rxe7", "e2e7"},
    {"lone rook cannot take the king", "4k3/8/8/8/8/8/8/4RK2 w - - 0 1", "Rxe8",
     "Illegal Rook move"},
    {"no own king, lone rook", "4k3/8/8/8/8/8/8/R7 w - - 0 1", "Ra5",
     "Illegal move, king captured"},
    {"black queen blocks the check", "3qk3/8/8/1B6/8/8/8/4K3 b - - 0 1", "Qd7", "d8d7"},
    {"black queen leaves the check standing", "3qk3/8/8/1B6/8/8/8/4K3 b - - 0 1", "Qd6",
     "Illegal Queen move"},
    {"black en passant opens the rank", "8/8/8/8/k2Pp2R/8/8/4K3 b - d3 0 1", "exd3",
     "Illegal Pawn move"},
    {"en passant takes the checking pawn", "8/8/8/2k5/3Pp3/8/8/K7 b - d3 0 1", "exd3", "e4d3"},
};
} // namespace

// Runs each row of Cases on a position of its own. The read move or the raised message ends up in
// the same string, so a text that wrongly succeeds fails the comparison just as a wrong move does.
TEST(SanReader, ReadsMovesAndRaisesItsMessages)
{
    for (const SanCase& c : Cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.san);
        Position p;
        // A FEN that is refused ends the whole test here, and the rows after it aren't tried.
        ASSERT_TRUE(p.SetFEN(c.fen));
        const Position before = p;
        std::string got;
        try {
            const int move = p.ReadSAN(c.san);
            got = MoveText(move).c_str();
            // Captured and moving fields come from the board before the move (0 for the
            // pawn taken en passant, which is not on the target square).
            const int from = MoveFromRank(move) * 8 + MoveFromFile(move);
            const int to = MoveToRank(move) * 8 + MoveToFile(move);
            EXPECT_EQ(MoveMoving(move), p.board[from]);
            EXPECT_EQ(MoveCaptured(move), p.board[to]);
            // The String overload must give the same packed move. If it raised instead, the
            // handler below would replace the move text in got and the row would fail.
            EXPECT_EQ(p.ReadSAN(String(c.san)), move);
        } catch (const TextError& e) {
            got = e.text;
        }
        EXPECT_EQ(got, c.expected);
        // Standing after the handler, this covers rejected texts too: a raised message must leave
        // the position byte for byte as it was.
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0); // reading changes nothing
    }
}

// The same letter must give a white piece when White is to move and a black one when Black is. The
// default Position serves as the white side, and the black one is the position after 1. e4.
TEST(SanReader, PieceKindsAreThoseOfTheSideToMove)
{
    Position white;
    Position black;
    ASSERT_TRUE(black.SetFEN("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"));
    struct Case {
        char c;
        // The white kind. The black piece of the same sort is one higher, which the checks below
        // rely on.
        int kind;
    };
    // File letters and rank digits count as pawns, because a pawn move has no piece letter and
    // begins with its square.
    const Case kinds[] = {{'a', WhitePawn}, {'h', WhitePawn},   {'1', WhitePawn},
                          {'8', WhitePawn}, {'N', WhiteKnight}, {'B', WhiteBishop},
                          {'R', WhiteRook}, {'Q', WhiteQueen},  {'K', WhiteKing}};
    for (const Case& k : kinds) {
        SCOPED_TRACE(k.c);
        EXPECT_EQ(white.SANPieceKind(k.c), k.kind);
        EXPECT_EQ(black.SANPieceKind(k.c), k.kind + 1);
        // The king letter is accepted as a promotion piece at this stage. That agrees with Cases,
        // where "a8=X" raises "Illegal promotion char" but "a8=K" gets further and fails as
        // "Illegal Pawn move".
        if (k.kind != WhitePawn) {
            EXPECT_EQ(white.PromotionPiece(k.c), k.kind);
            EXPECT_EQ(black.PromotionPiece(k.c), k.kind + 1);
        }
    }
    // Characters just outside the accepted ranges ('i', '9', '0'), a lower-case piece letter, the
    // pawn's 'P', and two characters that SAN uses for captures and castling but not for a piece.
    for (char c : {'i', '9', '0', 'n', 'P', 'x', 'O'}) {
        SCOPED_TRACE(c);
        EXPECT_THROW((void)white.SANPieceKind(c), TextError);
        EXPECT_THROW((void)white.PromotionPiece(c), TextError);
    }
}

// The PGN parser calls ReadSAN for every move it reads: reading and making a move must not
// touch the heap. Every operator new of this test binary is counted.
namespace {
// Grows from program start, with gtest's own allocations included, so only the difference between
// two readings means anything.
long allocations = 0;
} // namespace

// Defining this replaces the global operator new for the whole program, library code linked into
// it included, as the C++ standard allows.
void* operator new(std::size_t size)
{
    ++allocations;
    // malloc(0) may return null, which would look like a failure here, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, so an array allocation is counted once.
void* operator new[](std::size_t size)
{
    return operator new(size);
}
// The memory came from malloc and must go back through free. Each delete form is replaced along
// with new, so the two sides always match; free accepts null, as delete must.
void operator delete(void* p) noexcept
{
    std::free(p);
}
// The compiler may call this sized form when it knows the object's size. free doesn't need the
// size, so it is ignored.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

// Plays twenty plies and lists the legal moves with the counter unchanged throughout.
TEST(SanReader, ReadsAndMakesMovesWithoutAllocating)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer serves the allocations itself";
#endif
    // White and Black alternate, and each text is read in the position left by the ones before it,
    // so the order matters. The line includes castling by both sides and ends with "Nbd7", where
    // the knights on b8 and f6 both reach d7.
    const char* const moves[] = {"e4",  "e5",  "Nf3", "Nc6", "Bb5", "a6",  "Ba4",
                                 "Nf6", "O-O", "Be7", "Re1", "b5",  "Bb3", "d6",
                                 "c3",  "O-O", "h3",  "Nb8", "d4",  "Nbd7"};
    Position p;
    // Read after the Position is built, so its construction isn't part of the measurement.
    const long before = allocations;
    for (const char* san : moves) p.DoMove(p.ReadSAN(san));
    int legal[Position::MaxLegalMoves];
    const int count = p.LegalMoves(legal);
    // Taken before the EXPECT lines, since gtest may allocate for its own work.
    const long used = allocations - before;
    EXPECT_EQ(used, 0);
    EXPECT_GT(count, 0);
    EXPECT_EQ(p.ply, 20);
    (void)MoveText(legal[0]); // a String does allocate: the counter works
    EXPECT_GT(allocations - before, used);
}

// Whatever the text, the reader either returns one of the position's legal moves or raises
// a message: every short text over an alphabet of SAN characters, on positions with
// castling, en passant, promotions and pins.
TEST(SanReader, AnyTextGivesALegalMoveOrAMessage)
{
    // In the third position the b7 pawn can promote on b8 or by taking on a8 or c8. In the fourth,
    // bxc6 en passant would remove both pawns between the king on a5 and the rook on h5, so it
    // must be refused.
    const char* const fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/Pp2P3/2N2Q1p/1PPBBPPP/R3K2R b KQkq a3 0 1",
        "r1n1k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
        "8/8/8/KPp4r/8/8/8/4k3 w - c6 0 1",
    };
    const char alphabet[] = "abcdefgh12345678NBRQKOx-=+";
    // 26 characters; the terminating zero is left out, or a drawn text could end early.
    const int size = static_cast<int>(sizeof alphabet) - 1;
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        Position p;
        ASSERT_TRUE(p.SetFEN(fen));
        int legal[Position::MaxLegalMoves];
        // Listed once per position, which is enough because reading a text doesn't change the
        // position.
        const int count = p.LegalMoves(legal);
        int read = 0;
        // Only TextError counts as a proper refusal; another exception type would escape and fail
        // the test. Moves are compared as whole packed values, so a wrong captured or moving field
        // is caught even when the squares are right.
        auto check = [&](const char* text) {
            try {
                const int move = p.ReadSAN(text);
                ++read;
                if (std::find(legal, legal + count, move) == legal + count)
                    ADD_FAILURE() << text << " gives " << MoveText(move).c_str();
            } catch (const TextError&) {
            }
        };
        // Every text of up to three characters, then longer ones drawn with a fixed seed.
        char text[8] = {};
        // 26 + 676 + 17576 = 18278 texts, numbered through from the shortest.
        for (int n = 0; n < size + size * size + size * size * size; ++n) {
            int length = n < size ? 1 : n < size + size * size ? 2 : 3;
            // Subtracts the count of shorter texts, then reads the rest as base-26 digits, first
            // character lowest. For example n = 27 has length 2 and rest 1, which gives "ba".
            int rest = n - (length == 1 ? 0 : length == 2 ? size : size + size * size);
            for (int i = 0; i < length; ++i, rest /= size) text[i] = alphabet[rest % size];
            text[length] = 0;
            check(text);
        }
        // Set again for each position, so all of them get the same texts and a failure repeats on
        // the next run. Unsigned arithmetic wraps by definition.
        std::uint32_t seed = 12345;
        for (int n = 0; n < 30000; ++n) {
            // Cycles through lengths 4 to 7; with the terminating zero the longest just fills the
            // 8 bytes of text.
            const int length = 4 + n % 4;
            for (int i = 0; i < length; ++i) {
                seed = seed * 1664525u + 1013904223u;
                // Uses the upper half of the seed, because the low bits of such a generator repeat
                // after short periods.
                text[i] = alphabet[(seed >> 16) % static_cast<std::uint32_t>(size)];
            }
            // Needed each time, as a text of length 4 follows one of length 7 in the same buffer.
            text[length] = 0;
            check(text);
        }
        // Refusals pass silently, so a reader that refused everything would pass without this
        // line.
        EXPECT_GT(read, 0);
    }
}
