#include "book/QcbReader.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "book/CompressedBook.h"
#include "book/MoveTree.h"
#include "chess/Move.h"
#include "tests/book/BookFixtures.h"
#include "tests/book/LargestAllocation.h"

namespace {
int Square(const char* name)
{
    return (name[0] - 'a') + 8 * (name[1] - '1');
}

std::string Decoded(const char* fen, const char* to, int direction)
{
    Position position;
    EXPECT_TRUE(position.SetFEN(fen)) << fen;
    const int move = DecodeQcbMove(position, Square(to) + 64 * direction);
    return move == 0 ? std::string() : std::string(MoveText(move).c_str());
}
}  // namespace

TEST(QcbReader, DecodesTheMovingPieceFromTheBoard)
{
    struct DecodeCase {
        const char* name;
        const char* fen;
        const char* to;
        int direction;
        const char* expected;  // "" when no piece can make the move
    };
    const char* start = Position::StartFEN;
    const DecodeCase cases[] = {
        {"pawn double step", start, "e4", 10, "e2e4"},
        {"pawn single step", start, "e3", 10, "e2e3"},
        {"pawn three squares", start, "e5", 10, ""},
        {"double step off the home rank", "4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", "e5", 10, ""},
        {"black pawn pushes down", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
         "e5", 11, "e7e5"},
        {"white pawn cannot go back", "4k3/8/8/8/8/8/4P3/K7 w - - 0 1", "e1", 11, ""},
        {"knight jump", start, "f3", 7, "g1f3"},
        {"the square a knight step away holds a king", start, "f3", 6, ""},
        {"own piece on the destination", start, "e2", 10, ""},
        {"en passant by White", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "d6", 14, "e5d6"},
        {"diagonal pawn step to an empty square", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 2", "d6", 14, ""},
        {"en passant by Black", "4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", "d3", 15, "e4d3"},
        {"white short castling", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", "g1", 8, "e1g1"},
        {"castling without the right", "4k3/8/8/8/8/8/8/4K2R w - - 0 1", "g1", 8, ""},
        {"black long castling", "r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "c8", 9, "e8c8"},
        {"long castling past a knight on b8", "rn2k3/8/8/8/8/8/8/4K3 b q - 0 1", "c8", 9, ""},
        {"king step", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "d2", 14, "e1d2"},
        {"promotion becomes a queen", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b8", 10, "b7b8q"},
        {"capturing promotion", "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "a8", 14, "b7a8q"},
        {"queen along the long diagonal", "4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", "h8", 12, "a1h8"},
        {"rook on a diagonal ray", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "b2", 12, ""},
        {"bishop on a straight ray", "4k3/8/8/8/8/8/8/B3K3 w - - 0 1", "a5", 10, ""},
        {"the king is never captured", "4k3/8/8/8/8/8/8/4RK2 w - - 0 1", "e8", 10, ""},
        {"a ray with no piece behind the destination", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "a8", 12,
         ""},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decoded(c.fen, c.to, c.direction), c.expected);
    }
}

TEST(QcbReader, RebuildsTheReplyStructure)
{
    // 1. e4 (replies follow, sibling follows) 1... e5, then 1. d4: the sibling comes after the
    // reply list of e4 is closed.
    QcbBook book;
    String error;
    ASSERT_TRUE(DecodeQcbRecords({21407, 23708, 21356}, book, error)) << error.c_str();
    ASSERT_EQ(book.entries.size(), 3u);
    EXPECT_EQ(std::string(MoveText(book.entries[0].move).c_str()), "e2e4");
    EXPECT_EQ(std::string(MoveText(book.entries[1].move).c_str()), "e7e5");
    EXPECT_EQ(std::string(MoveText(book.entries[2].move).c_str()), "d2d4");
    EXPECT_EQ(book.entries[0].firstReply, 1);
    EXPECT_EQ(book.entries[0].nextSibling, 2);
    EXPECT_EQ(book.entries[1].nextSibling, -1);
    EXPECT_EQ(book.entries[2].firstReply, -1);
    EXPECT_EQ(QcbRecordLevel(book.entries[2].record), 3);
}

TEST(QcbReader, DamagedStreamsNameTheRecord)
{
    struct DamageCase {
        const char* name;
        std::vector<std::uint16_t> records;
        const char* message;
    };
    const std::uint16_t e5FromStart = 676 << 5;  // e5 along ray 10: no white pawn can get there
    const DamageCase cases[] = {
        {"replies promised after the last record",
         {21405},
         "damaged at record 0: it promises a record after the last one"},
        {"sibling promised after the last record",
         {21404 + 2},
         "damaged at record 0: it promises a record after the last one"},
        {"nested list runs out",
         {21405, 23709},
         "damaged at record 1: it promises a record after the last one"},
        {"a move no piece can make",
         {21406, e5FromStart},
         "damaged at record 1: no piece can make its move here"},
        {"records after the end of the book",
         {21404, 21404},
         "damaged at record 1: it follows the end of the book"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        QcbBook book;
        String error;
        EXPECT_FALSE(DecodeQcbRecords(c.records, book, error));
        EXPECT_EQ(std::string(error.c_str()), c.message);
    }
}

TEST(QcbReader, CutOrOversizedFilesAreRefused)
{
    const std::string header("\1\0\0\0\1\0\0\0\0"
                             "\2\0\0\0\1\0\0\0\0"
                             "\3\0\0\0\1\0\0\0\0"
                             "\0\0\0\0",
                             31);
    struct FileCase {
        const char* name;
        std::string bytes;
        bool readable;
    };
    const FileCase cases[] = {
        {"empty book", header + std::string("\0\0\0\0", 4), true},
        {"header without its end tag", header.substr(0, 27), false},
        {"record count missing", header, false},
        {"count larger than the file", header + std::string("\2\0\0\0\x9c\x53", 6), false},
        {"count near the 32-bit limit", header + std::string("\xff\xff\xff\x7f", 4), false},
        {"negative count", header + std::string("\xff\xff\xff\xff", 4), false},
        {"one record", header + std::string("\1\0\0\0\x9c\x53", 6), true},
    };
    ScratchDir dir;
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir / "book.qcb", c.bytes);
        QcbBook book;
        String error;
        ResetLargestAllocation();
        EXPECT_EQ(ReadQcb((dir / "book.qcb").c_str(), book, error), c.readable) << error.c_str();
        EXPECT_LT(LargestAllocation(), 1u << 16);  // the count is checked before memory is taken
    }
}

// Books built from real games come back from their compressed form move for move: every move
// of the book that has weight, or leads to one that has, appears in its position with its
// level, and nothing else appears.
namespace {
const char* const Games[][2] = {
    // Morphy - Duke of Brunswick and Count Isouard, Paris 1858
    {"1. e4 e5 2. Nf3 d6 3. d4 Bg4 4. dxe5 Bxf3 5. Qxf3 dxe5 6. Bc4 Nf6 7. Qb3 Qe7 8. Nc3 c6 "
     "9. Bg5 b5 10. Nxb5 cxb5 11. Bxb5+ Nbd7 12. O-O-O Rd8 13. Rxd7 Rxd7 14. Rd1 Qe6 "
     "15. Bxd7+ Nxd7 16. Qb8+ Nxb8 17. Rd8#",
     "1-0"},
    // Legall de Kermeur - Saint Brie, Paris 1750
    {"1. e4 e5 2. Nf3 d6 3. Bc4 Bg4 4. Nc3 g6 5. Nxe5 Bxd1 6. Bxf7+ Ke7 7. Nd5#", "1-0"},
    {"1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7#", "1-0"},
    {"1. f3 e5 2. g4 Qh4#", "0-1"},
    {"1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. O-O Nf6 5. d3 O-O", "1/2-1/2"},
    {"1. Nf3 Nc6 2. e4 e5 3. Bc4 Bc5 4. c3 Nf6", "0-1"},
    {"1. d4 d5 2. Nc3 Nc6 3. Bf4 Bf5 4. Qd2 Qd7 5. O-O-O O-O-O", "1/2-1/2"},
    {"1. e4 Nf6 2. e5 d5 3. exd6 exd6", "1-0"},
    {"1. Nf3 d5 2. Nc3 d4 3. e4 dxe3 4. dxe3", "0-1"},
    {"1. e4 d5 2. exd5 c6 3. dxc6 Nf6 4. cxb7 Nbd7 5. bxa8=Q", "1-0"},
    {"1. e4 d5 2. exd5 c6 3. dxc6 Nf6 4. cxb7 Nbd7 5. bxa8=N Qc7 6. Nxc7+", "1-0"},
    {"1. h3 h6 2. h4", "*"},
};

LineResult ResultOf(const std::string& text)
{
    if (text == "1-0") return WhiteWon;
    if (text == "0-1") return BlackWon;
    if (text == "1/2-1/2") return Drawn;
    return NoResult;
}

// Whether a move of weight above 0 lies at or below node (the side plays node's move).
bool LeadsToWeight(const MoveTree& tree, int node, bool white)
{
    if (tree.Weight(node, white) > 0) return true;
    if (!tree.Node(node).owner) return false;
    for (int child = tree.Node(node).firstChild; child != -1; child = tree.NextSibling(child))
        if (LeadsToWeight(tree, child, !white)) return true;
    return false;
}

// Compares the tree's list at first (moves of the side white, depth reply levels allowed)
// with the decoded list at entry; counts the entries matched.
void CompareList(const MoveTree& tree, int first, bool white, int depth, const QcbBook& book,
                 int entry, int& matched, const std::string& where)
{
    const int max = tree.MaxWeight(first, white);
    for (int node = first; node != -1; node = tree.NextSibling(node)) {
        if (!LeadsToWeight(tree, node, white)) continue;
        const MoveNode& n = tree.Node(node);
        const std::string here = where + " " + MoveText(n.move).c_str();
        ASSERT_NE(entry, -1) << "missing:" << here;
        const QcbEntry& e = book.entries[static_cast<std::size_t>(entry)];
        // The book keeps squares, not promotion pieces; these games show the piece by the
        // moves below it, or promote to a queen.
        EXPECT_EQ(e.move, n.move) << here;
        EXPECT_EQ(QcbRecordLevel(e.record), tree.WeightLevel(max, tree.Weight(node, white)))
            << here;
        ++matched;
        bool replies = false;
        if (n.owner && depth > 0)
            for (int child = n.firstChild; child != -1; child = tree.NextSibling(child))
                replies = replies || LeadsToWeight(tree, child, !white);
        if (replies)
            CompareList(tree, n.firstChild, !white, depth - 1, book, e.firstReply, matched, here);
        else
            EXPECT_EQ(e.firstReply, -1) << "replies not in the book:" << here;
        entry = e.nextSibling;
    }
    EXPECT_EQ(entry, -1) << "more moves than the book has after:" << where;
}
}  // namespace

TEST(QcbReader, BooksFromRealGamesReadBack)
{
    MoveTree tree;
    for (const auto& game : Games) AddLine(tree, game[0], ResultOf(game[1]));
    // A hand-made correction deep in a line of weightless moves keeps that line in the book.
    AddWeighted(tree, "1. h3 h6 2. h4 h5", 4);

    ScratchDir dir;
    for (int depth : {0, 1, 2, 5}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        ASSERT_TRUE(tree.Export((dir / "book.qcb").c_str(), "Ann", "Games", "2", depth));
        QcbBook book;
        String error;
        ASSERT_TRUE(ReadQcb((dir / "book.qcb").c_str(), book, error)) << error.c_str();
        EXPECT_EQ(std::string(book.header.author.c_str()), "Ann");
        EXPECT_EQ(std::string(book.header.name.c_str()), "Games");
        EXPECT_EQ(std::string(book.header.version.c_str()), "2");
        int matched = 0;
        CompareList(tree, tree.FirstChild(0), true, depth == 0 ? 1000 : depth, book,
                    book.entries.empty() ? -1 : 0, matched, "");
        EXPECT_EQ(matched, static_cast<int>(book.entries.size()));
        EXPECT_GT(matched, 0);
    }
}

namespace {
// The packed moves of the entries: the moving piece's letter, the long-algebraic text and
// "x" with the captured piece's letter for a capture ("Na8c7xq").
std::vector<std::string> MoveTexts(const QcbBook& book)
{
    std::vector<std::string> out;
    for (const QcbEntry& e : book.entries) {
        std::string text = PieceLetter(MoveMoving(e.move)) + std::string(MoveText(e.move).c_str());
        if (MoveCaptured(e.move) != Empty)
            text += std::string("x") + PieceLetter(MoveCaptured(e.move));
        out.push_back(text);
    }
    return out;
}

const char* const Promotes = "1. e4 d5 2. exd5 c6 3. dxc6 Nf6 4. cxb7 Nbd7 5. bxa8=";
} // namespace

// The records keep no promotion piece; the replies of a promotion are read on the board of
// the first piece (queen, rook, bishop, knight) under which all of them can be made.
TEST(QcbReader, RepliesAfterAPromotionAreReadUnderTheirPiece)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines; // after Promotes
        std::vector<std::string> moves; // the entries from 5. bxa8 on
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {"a knight jump below tells a knight",
         {"N Qc7 6. Nxc7+", "N e5 6. Nb6"},
         {"Pb7a8nxr", "qd8c7", "Na8c7xq", "pe7e5", "Na8b6"},
         {}},
        {"a rook move below fits a queen as well: read as a queen",
         {"R e5 6. Rxc8"},
         {"Pb7a8qxr", "pe7e5", "Qa8c8xb"},
         {"record 8 (b7a8q): its replies read as well after a promotion to a queen or a rook; "
          "read as a queen"}},
        {"a bishop move below",
         {"B e5 6. Bb7"},
         {"Pb7a8qxr", "pe7e5", "Qa8b7"},
         {"record 8 (b7a8q): its replies read as well after a promotion to a queen or a bishop; "
          "read as a queen"}},
        {"no move of the piece below: any piece fits",
         {"N e5 6. d4"},
         {"Pb7a8qxr", "pe7e5", "Pd2d4"},
         {"record 8 (b7a8q): its replies read as well after a promotion to a queen, a rook, a "
          "bishop or a knight; read as a queen"}},
        {"the piece captured below, whatever it was",
         {"N Nb6 6. d4 Nxa8 7. d5"},
         {"Pb7a8qxr", "nd7b6", "Pd2d4", "nb6a8xQ", "Pd4d5"},
         {"record 8 (b7a8q): its replies read as well after a promotion to a queen, a rook, a "
          "bishop or a knight; read as a queen"}},
        {"a queen without replies stays a queen beside a knight with replies",
         {"Q", "N Qc7 6. Nxc7+"},
         {"Pb7a8qxr", "Pb7a8nxr", "qd8c7", "Na8c7xq"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveTree tree;
        for (const std::string& line : c.lines) AddLine(tree, Promotes + line, WhiteWon);
        std::vector<std::uint16_t> records;
        tree.WriteRecords(records, 0);
        QcbBook book;
        String error;
        ASSERT_TRUE(DecodeQcbRecords(records, book, error)) << error.c_str();
        const std::vector<std::string> texts = MoveTexts(book);
        ASSERT_GE(texts.size(), 8u);
        EXPECT_EQ(std::vector<std::string>(texts.begin() + 8, texts.end()), c.moves);
        std::vector<std::string> notes;
        for (const String& n : book.notes) notes.push_back(n.c_str());
        EXPECT_EQ(notes, c.notes);
    }
}

TEST(QcbReader, RepliesThatNoPromotedPieceCanMakeAreDamage)
{
    // Below 5. bxa8=N: 6. Nxc7 needs a knight, and 6. Nb6 turned into a8-b7 (code 49 + 64*13)
    // needs a queen or a bishop.
    MoveTree tree;
    AddLine(tree, std::string(Promotes) + "N Qc7 6. Nxc7+", WhiteWon);
    AddLine(tree, std::string(Promotes) + "N e5 6. Nb6", WhiteWon);
    std::vector<std::uint16_t> records;
    tree.WriteRecords(records, 0);
    ASSERT_EQ(QcbRecordCode(records.back()), 41); // b6 + 64*0
    records.back() = QcbMakeRecord(49 + 64 * 13, QcbRecordLevel(records.back()), 0);
    QcbBook book;
    String error;
    EXPECT_FALSE(DecodeQcbRecords(records, book, error));
    EXPECT_EQ(std::string(error.c_str()), "damaged at record " +
                                              std::to_string(records.size() - 1) +
                                              ": no piece can make its move here");
}
