// Adding game lines to trees of 10 thousand, 1 million and 10 million nodes, adding real
// games from the PGN corpus (QB_CORPUS_DIR, skipped without it), and loading and saving a
// book of a million nodes or more.
//
// The trees are filled with random legal games from a fixed seed. Each measured iteration
// adds a batch of new lines the way the import does (FindChild, else AddChild, per move) and
// reports, per line, the work of the tree's lookups (list and path nodes and index entries
// looked at, counted by the tree itself) beside the wall time, and the bytes the tree holds
// per node (node array, path links and index, as allocated). Two kinds of lines are measured:
// uniform random games, and "narrow" games drawn from the first few legal moves only, which
// reach known positions in new orders (transpositions) all the time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/Candidates.h"
#include "book/MoveTree.h"
#include "chess/Move.h"
#include "chess/Position.h"
#include "pgn/PGNParser.h"

namespace {

class LineMaker {
public:
    explicit LineMaker(std::uint32_t seed) : m_rng(seed) {}
    // A random game of up to plies moves; narrow > 0 draws from the first narrow moves only.
    const std::vector<int>& Line(int plies, int narrow)
    {
        m_line.clear();
        Position p;
        p.SetStart();
        for (int i = 0; i < plies; ++i) {
            LegalMoves(p, m_candidates, m_moves);
            if (m_moves.empty()) break;
            std::size_t range = m_moves.size();
            if (narrow > 0 && static_cast<std::size_t>(narrow) < range)
                range = static_cast<std::size_t>(narrow);
            std::uniform_int_distribution<std::size_t> pick(0, range - 1);
            const int move = m_moves[pick(m_rng)];
            m_line.push_back(move);
            p.DoMove(move);
        }
        return m_line;
    }

private:
    std::mt19937 m_rng;
    std::vector<int> m_line, m_moves;
    std::vector<Candidate> m_candidates;
};

void AddLine(MoveTree& tree, const std::vector<int>& line)
{
    Position p;
    p.SetStart();
    int current = 0;
    for (int move : line) {
        int child = tree.FindChild(current, move);
        if (child == -1) child = tree.AddChild(move, p, current);
        ++tree.Node(child).whiteWins;
        p.DoMove(move);
        current = child;
    }
    ++tree.Node(0).whiteWins;
}

// One tree for the whole run, grown to each size in turn (the sizes are registered in
// increasing order).
MoveTree& SharedTree()
{
    static MoveTree tree;
    return tree;
}

LineMaker& FillLines()
{
    static LineMaker maker(20261222);
    return maker;
}

void GrowTo(MoveTree& tree, int nodes)
{
    while (tree.NodeCount() < nodes) AddLine(tree, FillLines().Line(40, 0));
}

void BM_AddLines(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    const int narrow = static_cast<int>(state.range(1));
    constexpr int Batch = 100;
    MoveTree& base = SharedTree();
    GrowTo(base, size);
    // Every batch goes into a fresh copy of the tree at the given size, with its index
    // already rebuilt, so each one is measured at that size.
    MoveTree tree;
    Position start;
    start.SetStart();
    LineMaker maker(static_cast<std::uint32_t>(size + narrow));
    std::vector<std::vector<int>> lines(Batch);
    std::uint64_t lineCount = 0, nodes = 0, entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tree.Copy(base);
        (void)tree.FindNode(start);
        for (int i = 0; i < Batch; ++i)
            lines[static_cast<std::size_t>(i)] = maker.Line(20 + i % 21, narrow);
        const TreeWork before = tree.Work();
        state.ResumeTiming();
        for (const auto& line : lines) AddLine(tree, line);
        state.PauseTiming();
        const TreeWork after = tree.Work();
        nodes += after.nodes - before.nodes;
        entries += after.entries - before.entries;
        lineCount += Batch;
        state.ResumeTiming();
    }
    const double perLine = 1.0 / static_cast<double>(lineCount);
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(lineCount), benchmark::Counter::kIsRate);
    state.counters["work/line"] = static_cast<double>(nodes + entries) * perLine;
    state.counters["nodes/line"] = static_cast<double>(nodes) * perLine;
    state.counters["entries/line"] = static_cast<double>(entries) * perLine;
    state.counters["treeNodes"] = base.NodeCount();
    state.counters["bytes/node"] =
        static_cast<double>(tree.MemoryBytes()) / static_cast<double>(tree.NodeCount());
}

// Main lines of every game of the corpus, as the parser reads them (nothing is committed).
class LineCollector : public PGNParser {
public:
    std::vector<std::vector<int>> lines;
    bool AcceptGame(int gamePlies) override
    {
        std::vector<int> line;
        for (int i = 0; i < gamePlies; ++i) line.push_back(moves.At(i));
        lines.push_back(std::move(line));
        return false;
    }
    void ReportError(const String&) override {}
};

const std::vector<std::vector<int>>& CorpusLines()
{
    static const std::vector<std::vector<int>> lines = [] {
        std::string list;
        std::error_code ec;
        for (const auto& dir : {"pgnmentor", "jvr", "misc"}) {
            const std::filesystem::path folder = std::filesystem::path(QB_CORPUS_DIR) / dir;
            if (!std::filesystem::is_directory(folder, ec)) continue;
            std::vector<std::string> files;
            for (const auto& e : std::filesystem::directory_iterator(folder, ec))
                if (e.path().extension() == ".xz") files.push_back(e.path().string());
            std::sort(files.begin(), files.end());
            for (const auto& f : files) list += (list.empty() ? "" : ";") + f;
        }
        LineCollector collector;
        if (!list.empty()) {
            collector.OpenFiles(list.c_str());
            collector.Parse();
        }
        return collector.lines;
    }();
    return lines;
}

// Real games, transpositions and all: the tree holds the first state.range(0) games of the
// corpus (40 plies each, as an import with load depth 40 would), and each batch adds the
// next 200 games to a copy of it.
void BM_AddCorpusGames(benchmark::State& state)
{
    const auto& games = CorpusLines();
    const auto held = static_cast<std::size_t>(state.range(0));
    constexpr std::size_t Batch = 200;
    if (games.size() < held + Batch) {
        state.SkipWithError("the PGN corpus is not there (QB_CORPUS_DIR)");
        return;
    }
    auto cut = [](const std::vector<int>& line) {
        const std::size_t plies = std::min<std::size_t>(line.size(), 40);
        return std::vector<int>(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(plies));
    };
    MoveTree base;
    for (std::size_t i = 0; i < held; ++i) AddLine(base, cut(games[i]));
    MoveTree tree;
    Position start;
    start.SetStart();
    std::uint64_t lineCount = 0, nodes = 0, entries = 0, added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tree.Copy(base);
        (void)tree.FindNode(start);
        const TreeWork before = tree.Work();
        const int countBefore = tree.NodeCount();
        state.ResumeTiming();
        for (std::size_t i = held; i < held + Batch; ++i) AddLine(tree, cut(games[i]));
        state.PauseTiming();
        const TreeWork after = tree.Work();
        nodes += after.nodes - before.nodes;
        entries += after.entries - before.entries;
        added += static_cast<std::uint64_t>(tree.NodeCount() - countBefore);
        lineCount += Batch;
        state.ResumeTiming();
    }
    const double perLine = 1.0 / static_cast<double>(lineCount);
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(lineCount), benchmark::Counter::kIsRate);
    state.counters["work/line"] = static_cast<double>(nodes + entries) * perLine;
    state.counters["nodes/line"] = static_cast<double>(nodes) * perLine;
    state.counters["entries/line"] = static_cast<double>(entries) * perLine;
    state.counters["newNodes/line"] = static_cast<double>(added) * perLine;
    state.counters["treeNodes"] = base.NodeCount();
    int transpositions = 0;
    for (int i = 0; i < base.NodeCount(); ++i) transpositions += base.Node(i).owner ? 0 : 1;
    state.counters["transposed"] = transpositions;
}

std::string BookFile()
{
    return (std::filesystem::temp_directory_path() / "tree_bench.book").string();
}

void BM_SaveBook(benchmark::State& state)
{
    MoveTree& tree = SharedTree();
    GrowTo(tree, 1000000);
    String error;
    for (auto _ : state)
        if (!tree.Save(BookFile().c_str(), error)) state.SkipWithError(error.c_str());
    const auto bytes = std::filesystem::file_size(BookFile());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["treeNodes"] = tree.NodeCount();
    state.counters["fileMB"] = static_cast<double>(bytes) / 1e6;
}

void BM_LoadBook(benchmark::State& state)
{
    MoveTree tree;
    String error;
    for (auto _ : state)
        if (!tree.Load(BookFile().c_str(), error)) state.SkipWithError(error.c_str());
    const auto bytes = std::filesystem::file_size(BookFile());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["treeNodes"] = tree.NodeCount();
}

BENCHMARK(BM_AddCorpusGames)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(80000)
    ->Iterations(10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddLines)
    ->Args({10000, 0})
    ->Args({10000, 4})
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddLines)
    ->Args({1000000, 0})
    ->Args({1000000, 4})
    ->Iterations(10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveBook)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBook)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddLines)
    ->Args({10000000, 0})
    ->Args({10000000, 4})
    ->Iterations(5)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
