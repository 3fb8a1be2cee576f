// The compressed book of books imported from real games (the shared corpus), against a
// writer that follows the book format's algorithm word for word: recursive, with its own
// weight rule, inclusion rule, levels and move codes. The two must write the same bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "book/MoveTree.h"
#include "chess/Move.h"
#include "pgn/PGNFilter.h"
#include "tests/pgn/TestFiles.h"

namespace {

// The weight rule in 64 bits, clamped once to 0..2147483647.
std::int64_t LiteralWeight(const MoveTree& tree, int node, bool white)
{
    const MoveNode& n = tree.Node(node);
    const BookOptions& o = tree.options;
    const std::int64_t games = std::int64_t{n.whiteWins} + n.draws + n.blackWins;
    const bool pgnValid = games >= o.pgnMinGames;
    std::int64_t pgn = 0;
    if (white)
        pgn = std::int64_t{n.whiteWins} * o.pgnWin + std::int64_t{n.draws} * o.pgnDraw +
              std::int64_t{n.blackWins} * o.pgnLoss;
    else
        pgn = std::int64_t{n.blackWins} * o.pgnWin + std::int64_t{n.draws} * o.pgnDraw +
              std::int64_t{n.whiteWins} * o.pgnLoss;
    const std::int64_t w = white ? n.engineWinsAsWhite : n.engineWinsAsBlack;
    const std::int64_t d = white ? n.engineDrawsAsWhite : n.engineDrawsAsBlack;
    const std::int64_t l = white ? n.engineLossesAsWhite : n.engineLossesAsBlack;
    const std::int64_t g = w + d + l;
    const std::int64_t e = w * o.engineWin + d * o.engineDraw + l * o.engineLoss;
    const bool engineValid = g >= o.engineMinGames && g != 0;
    std::int64_t weight = 0;
    if (pgnValid && engineValid)
        weight = pgn * (o.relevance * e / g + 100) / 100;
    else if (pgnValid)
        weight = pgn;
    else if (engineValid)
        weight = e;
    weight += n.manualWeight;
    return weight < 0 ? 0 : weight > 2147483647 ? 2147483647 : weight;
}

std::int64_t LiteralMax(const MoveTree& tree, int first, bool white)
{
    std::int64_t max = 0;
    for (int n = first; n != -1; n = tree.Node(n).nextSibling)
        max = std::max(max, LiteralWeight(tree, n, white));
    return max;
}

int LiteralLevel(const MoveTree& tree, std::int64_t max, std::int64_t weight)
{
    if (max == 0 || weight * 100 / max < tree.options.minRelWeight) return 0;
    return static_cast<int>(weight * 15 / (2 * max));
}

bool LiteralIncluded(const MoveTree& tree, int node, bool white)
{
    if (LiteralWeight(tree, node, white) > 0) return true;
    if (!tree.Node(node).owner) return false;
    for (int c = tree.Node(node).firstChild; c != -1; c = tree.Node(c).nextSibling)
        if (LiteralIncluded(tree, c, !white)) return true;
    return false;
}

// Destination + 64 * direction: a knight's step from the destination back to the origin
// (entries 0..7), else the signs of the travel (entries 8..15); 0 for neither.
int LiteralCode(int move)
{
    const int ff = move & 15, fr = (move >> 4) & 15, tf = (move >> 8) & 15, tr = (move >> 12) & 15;
    const int table[16][2] = {{-1, 2},  {1, 2},  {2, 1},  {2, -1}, {-2, 1}, {-2, -1},
                              {-1, -2}, {1, -2}, {1, 0},  {-1, 0}, {0, 1},  {0, -1},
                              {1, 1},   {1, -1}, {-1, 1}, {-1, -1}};
    for (int i = 0; i < 8; ++i)
        if (ff - tf == table[i][0] && fr - tr == table[i][1]) return tf + 8 * tr + 64 * i;
    const int df = tf - ff, dr = tr - fr;
    if (!(df == 0 || dr == 0 || std::abs(df) == std::abs(dr)) || (df == 0 && dr == 0)) return 0;
    const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
    for (int i = 8; i < 16; ++i)
        if (table[i][0] == sf && table[i][1] == sr) return tf + 8 * tr + 64 * i;
    return 0;
}

void WriteList(const MoveTree& tree, int first, bool white, std::int64_t max, long depth,
               std::vector<std::uint16_t>& out)
{
    for (int n = first; n != -1; n = tree.Node(n).nextSibling) {
        if (!LiteralIncluded(tree, n, white)) continue;
        const MoveNode& node = tree.Node(n);
        bool replies = false;
        if (node.owner && depth > 0)
            for (int c = node.firstChild; c != -1; c = tree.Node(c).nextSibling)
                replies = replies || LiteralIncluded(tree, c, !white);
        bool later = false;
        for (int s = node.nextSibling; s != -1; s = tree.Node(s).nextSibling)
            later = later || LiteralIncluded(tree, s, white);
        const int level = LiteralLevel(tree, max, LiteralWeight(tree, n, white));
        out.push_back(static_cast<std::uint16_t>((LiteralCode(node.move) << 5) | (level << 2) |
                                                 (later ? 2 : 0) | (replies ? 1 : 0)));
        if (replies)
            WriteList(tree, node.firstChild, !white, LiteralMax(tree, node.firstChild, !white),
                      depth - 1, out);
    }
}

void Put32(std::string& s, std::int32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 255));
}

std::string LiteralBook(const MoveTree& tree, const std::string& author, const std::string& name,
                        const std::string& version, int depth)
{
    std::vector<std::uint16_t> records;
    const long d = depth == 0 ? 2147483647L : depth;
    WriteList(tree, tree.Node(0).firstChild, true, LiteralMax(tree, tree.Node(0).firstChild, true),
              d, records);
    std::string bytes;
    int tag = 1;
    for (const std::string* text : {&author, &name, &version}) {
        Put32(bytes, tag++);
        Put32(bytes, static_cast<std::int32_t>(text->size() + 1));
        bytes += *text;
        bytes.push_back('\0');
    }
    Put32(bytes, 0);
    Put32(bytes, static_cast<std::int32_t>(records.size()));
    for (std::uint16_t r : records) {
        bytes.push_back(static_cast<char>(r & 255));
        bytes.push_back(static_cast<char>(r >> 8));
    }
    return bytes;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

TEST(ImportedBookExport, SameBytesAsTheLiteralAlgorithm)
{
    const std::string corpus = CORPUS_DIR;
    struct Case {
        const char* file;
        const char* engine; // a player of the file, so that engine counters fill too
        int loadDepth;
        int relevance;
        int depth;
    };
    const Case cases[] = {
        {"/pgnmentor/Kasparov.pgn.xz", "Karpov", 0, 50, 0},
        {"/pgnmentor/Kasparov.pgn.xz", "Karpov", 0, 50, 7},
        {"/jvr/computer.pgn.xz", "Fritz", 40, 100, 0},
        {"/samples/world_matches.pgn", "Karpov", 40, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " depth " + std::to_string(c.depth));
        const std::string path = corpus + c.file;
        if (std::FILE* f = std::fopen(path.c_str(), "rb"))
            std::fclose(f);
        else
            GTEST_SKIP() << "the shared corpus is not there: " << path;
        PGNFilter filter;
        filter.settings.minGameDepth = 0;
        filter.settings.loadDepth = c.loadDepth;
        filter.SetEngineName(c.engine);
        filter.Prepare(path.c_str(), false);
        filter.Parse();
        ASSERT_FALSE(filter.InputIncomplete());
        ASSERT_GT(filter.tree.NodeCount(), 1000);
        filter.tree.options.relevance = c.relevance;
        const std::string qcb = TempPath("book.qcb");
        int records = 0;
        ASSERT_TRUE(filter.tree.Export(qcb.c_str(), "Quarn team", c.file, "1", c.depth, &records));
        const std::string expected = LiteralBook(filter.tree, "Quarn team", c.file, "1", c.depth);
        EXPECT_GT(records, 300);

        EXPECT_TRUE(ReadAll(qcb) == expected) << "the bytes differ";
    }
}
