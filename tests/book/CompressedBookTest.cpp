#include "book/CompressedBook.h"

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "book/MoveTree.h"
#include "tests/book/BookFixtures.h"

// Record values below are worked out by hand: record = code * 32 + level * 4 + bits, code =
// destination (file + 8 * rank) + 64 * direction. The codes used:
//   e2e4 28 + 64*10 = 668    d2d4 27 + 640 = 667    c2c4 26 + 640 = 666
//   e7e5 36 + 64*11 = 740    c7c5 34 + 704 = 738
//   g1f3 21 + 64*7 = 469 (from - to = (1, -2))      b8c6 42 + 64*0 = 42 (from - to = (-1, 2))
//   f1b5 33 + 64*14 = 929 (travel (-1, +1))
namespace {
struct Weighted {
    const char* line;
    int weight;
    bool everyMove;  // the weight goes to every move of the line, else to its last move only
};

struct RecordCase {
    const char* name;
    std::vector<Weighted> lines;
    int depth;
    std::vector<std::uint16_t> expected;
};

const Weighted E4 = {"1. e4", 1, true}, E4E5 = {"1. e4 e5", 1, true},
               E4E5Nf3 = {"1. e4 e5 2. Nf3", 1, true};
const Weighted RuyLopezLine = {"1. e4 e5 2. Nf3 Nc6 3. Bb5", 1, true};
const Weighted ReversedOrder = {"1. Nf3 Nc6 2. e4 e5", 1, true};

const RecordCase RecordCases[] = {
    {"root only writes no record", {}, 0, {}},
    {"1. e4 of weight 6 alone", {{"1. e4", 6, false}}, 0, {21404}},
    {"two root moves, 6 and 3", {{"1. e4", 6, false}, {"1. d4", 3, false}}, 0, {21406, 21356}},
    {"levels relative to the best move, 10 5 1",
     {{"1. e4", 10, false}, {"1. d4", 5, false}, {"1. c4", 1, false}},
     0,
     {21406, 21358, 21312}},
    {"a weightless line is left out with its subtree", {{"1. e4 e5", 0, true}}, 0, {}},
    {"a weightless move is kept for its weighted reply",
     {{"1. e4 e5", 2, false}},
     0,
     {21377, 23708}},
    {"a list starts with its first included move",
     {{"1. d4", 0, false}, {"1. e4", 5, false}},
     0,
     {21404}},
    {"depth 1 writes the first two half-moves", {E4, E4E5, E4E5Nf3}, 1, {21405, 23708}},
    {"depth 2 writes three half-moves", {E4, E4E5, E4E5Nf3}, 2, {21405, 23709, 15036}},
    {"depth 0 writes the whole tree", {E4, E4E5, E4E5Nf3}, 0, {21405, 23709, 15036}},
    {"a transposition's continuation is written under its owner only",
     {RuyLopezLine, ReversedOrder},
     0,
     {21407, 23709, 15037, 1373, 29756, 15037, 1373, 21405, 23708}},
    {"a weightless transposition is not kept for its owner's moves",
     {RuyLopezLine, {"1. Nf3 Nc6 2. e4", 1, true}, {"1. Nf3 Nc6 2. e4 e5", 0, false}},
     0,
     {21407, 23709, 15037, 1373, 29756, 15037, 1373, 21404}},
};

MoveTree BuildTree(const std::vector<Weighted>& lines)
{
    MoveTree tree;
    for (const Weighted& w : lines) {
        const std::vector<int> nodes = AddLine(tree, w.line);
        if (w.everyMove)
            for (int node : nodes) tree.Node(node).manualWeight = w.weight;
        else
            tree.Node(nodes.back()).manualWeight = w.weight;
    }
    return tree;
}
}  // namespace

TEST(CompressedBook, MoveCodesOfTheDirectionTable)
{
    struct CodeCase {
        const char* name;
        int move;
        int code;
    };
    const CodeCase cases[] = {
        {"pawn double step e2e4", MakePackedMove(4, 1, 4, 3, 0, 0, WhitePawn), 668},
        {"knight g1f3", MakePackedMove(6, 0, 5, 2, 0, 0, WhiteKnight), 469},
        {"knight b8c6", MakePackedMove(1, 7, 2, 5, 0, 0, BlackKnight), 42},
        {"short castling e1g1 travels right", MakePackedMove(4, 0, 6, 0, 0, 0, WhiteKing), 6 + 512},
        {"long castling e8c8 travels left", MakePackedMove(4, 7, 2, 7, 0, 0, BlackKing), 58 + 576},
        {"bishop h8a1 travels down-left", MakePackedMove(7, 7, 0, 0, 0, 0, BlackBishop), 0 + 960},
        // The promotion piece is not part of the code.
        {"promotion b7a8=N", MakePackedMove(1, 6, 0, 7, WhiteKnight, BlackRook, WhitePawn),
         56 + 896},
        {"a jump that is no line or knight step", MakePackedMove(0, 0, 3, 1, 0, 0, WhiteQueen), 0},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QcbMoveCode(c.move), c.code);
    }
}

TEST(CompressedBook, RecordsOfSmallTrees)
{
    for (const RecordCase& c : RecordCases) {
        SCOPED_TRACE(c.name);
        MoveTree tree = BuildTree(c.lines);
        std::vector<std::uint16_t> records;
        EXPECT_EQ(tree.WriteRecords(records, c.depth), static_cast<int>(c.expected.size()));
        EXPECT_EQ(records, c.expected);
    }
}

TEST(CompressedBook, WeightsAreTakenForTheSideThatMoves)
{
    // Default options. 1... e5: 2 white wins, 1 draw, 1 black win, as Black's move
    // 1*3 + 1*1 + 2*(-1) = 2; 1... c5 one black win: 3. Levels 2*15/6 = 5 and 7. Seen from
    // White's side the order would turn round and c5 would drop out.
    MoveTree tree;
    AddLine(tree, "1. e4 e5", WhiteWon);
    AddLine(tree, "1. e4 e5", WhiteWon);
    AddLine(tree, "1. e4 e5", Drawn);
    AddLine(tree, "1. e4 e5", BlackWon);
    AddLine(tree, "1. e4 c5", BlackWon);
    std::vector<std::uint16_t> records;
    tree.WriteRecords(records, 0);
    EXPECT_EQ(records, (std::vector<std::uint16_t>{21405, 23702, 23644}));
}

// Regression: the replies below an under-promotion were left out (the engine makes every
// promotion a queen), which took records out of every real book. They are written as below
// any other move. b7a8 has code 56 + 64*14 = 952, level 7: 952*32 + 28 + 1 = 30493 with its
// replies; 5... e5 is 23708.
TEST(CompressedBook, RepliesAfterAnUnderPromotion)
{
    for (const char* piece : {"Q", "R", "B", "N"}) {
        SCOPED_TRACE(piece);
        const std::string line =
            std::string("1. e4 d5 2. exd5 c6 3. dxc6 Nf6 4. cxb7 Nbd7 5. bxa8=") + piece + " e5";
        MoveTree tree = BuildTree({{line.c_str(), 1, true}});
        std::vector<std::uint16_t> records;
        tree.WriteRecords(records, 0);
        ASSERT_EQ(records.size(), 10u);
        EXPECT_EQ(std::vector<std::uint16_t>(records.end() - 2, records.end()),
                  (std::vector<std::uint16_t>{30493, 23708}));
    }
}

TEST(CompressedBook, ExportWritesTheWholeFile)
{
    ScratchDir dir;
    MoveTree empty;
    ASSERT_TRUE(empty.Export((dir / "empty.qcb").c_str(), "", "", "", 0));
    // Three texts of L = 1 (9 bytes each), the end tag and N = 0.
    const std::string emptyBook("\1\0\0\0\1\0\0\0\0"
                                "\2\0\0\0\1\0\0\0\0"
                                "\3\0\0\0\1\0\0\0\0"
                                "\0\0\0\0"
                                "\0\0\0\0",
                                35);
    EXPECT_EQ(ReadBytes(dir / "empty.qcb"), emptyBook);

    MoveTree tree;
    AddWeighted(tree, "1. e4", 6);
    ASSERT_TRUE(tree.Export((dir / "e4.qcb").c_str(), "Ann", "Main", "1.0", 0));
    const std::string e4Book("\1\0\0\0\4\0\0\0Ann\0"
                             "\2\0\0\0\5\0\0\0Main\0"
                             "\3\0\0\0\4\0\0\0"
                             "1.0\0"
                             "\0\0\0\0"
                             "\1\0\0\0"
                             "\x9c\x53",  // 21404 = 0x539c
                             47);
    EXPECT_EQ(ReadBytes(dir / "e4.qcb"), e4Book);
}

TEST(CompressedBook, TargetThatCannotBeCreatedIsReported)
{
    ScratchDir dir;
    MoveTree tree;
    AddWeighted(tree, "1. e4", 6);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(tree.Export((dir / "missing/book.qcb").c_str(), "a", "b", "c", 0));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Failed to open file: ", 0), 0u) << err;
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(CompressedBook, FailedWriteKeepsThePreviousBook)
{
    ScratchDir dir;
    const std::string target = dir / "quarn.qcb";
    WriteBytes(target, "the previous book");

    MoveTree tree;
    AddWeighted(tree, "1. e4", 6);
    // A file size limit below the book's size makes the write fail as a full disk would. The
    // limit leaves room for the captured error message, which goes to a file too.
    const std::string author(4000, 'x');
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStderr();
    const bool written = tree.Export(target.c_str(), author.c_str(), "name", "version", 0);
    const std::string err = testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(err.rfind("Failed to write file: ", 0), 0u) << err;
    EXPECT_EQ(ReadBytes(target), "the previous book");
    // Nothing is left beside it.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}
