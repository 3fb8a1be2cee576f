// Adding game lines to trees of 10 thousand to 10 million nodes, adding real
// games from the PGN corpus (QB_CORPUS_DIR, skipped without it), and loading and saving a
// book of a million nodes or more.
//
// The trees are filled with random legal games from a fixed seed. Each measured iteration
// adds a batch of new lines the way the import does (FindChild, else AddLegalChild, per move) and
// reports, per line, the work of the tree's lookups (list and path nodes and index entries
// looked at, counted by the tree itself) beside the wall time, and the bytes the tree holds
// per node (node array, path links and index, as allocated). Two kinds of lines are measured:
// uniform random games, and "narrow" games drawn from the first few legal moves only, which
// reach known positions in new orders (transpositions) all the time; each added in the
// modes below. Real games are added in the same modes. The index alone is grown to 34
// million entries to show its longest pause.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/Candidates.h"
#include "book/Hash.h"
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

// How a line is added: as the import adds it today, or with the tree's lookahead (the line's
// keys handed to it a few moves early, when the tree says that pays), or with that lookahead
// after a walk of the next few lines at once (WarmLines: their misses overlap, and the adds
// in order then find the nodes in the caches). The keys are worked out beforehand, outside
// the measured time, as the import's parser has them: it makes every move while reading it.
enum Mode { Walk = 0, WalkAhead = 1, WalkInterleaved = 2 };

// The key of the position after each move of the line.
std::vector<NodeKey> LineKeys(const std::vector<int>& line)
{
    std::vector<NodeKey> keys;
    Position p;
    p.SetStart();
    for (int move : line) {
        p.DoMove(move);
        keys.push_back(NodeKeyOf(p));
    }
    return keys;
}

// Without keys the moves are made on a position and added through it, as a caller without
// the keys does (building the base trees); with them, by the keys alone, as the import does.
void AddLine(MoveTree& tree, const std::vector<int>& line, int mode = Walk,
             const std::vector<NodeKey>& keys = {})
{
    Position p;
    p.SetStart();
    int current = 0;
    const int count = static_cast<int>(line.size());
    const bool byKeys = !keys.empty();
    const bool ahead = mode == WalkAhead && byKeys && tree.LookaheadPays();
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const int move = line[at];
        if (ahead) tree.PrefetchLine(keys.data(), count, i);
        int child = tree.FindChild(current, move);
        if (child == -1) {
            if (byKeys)
                child = tree.AddLegalChild(move, i == 0 ? StartNodeKey() : keys[at - 1], keys[at],
                                           current);
            else
                child = tree.AddLegalChild(move, p, current);
        }
        ++tree.Node(child).whiteWins;
        if (!byKeys) p.DoMove(move);
        current = child;
    }
    ++tree.Node(0).whiteWins;
}

// Adds the lines in order; in WalkInterleaved mode every group of ahead lines is walked
// together before its lines are added.
void AddLines(MoveTree& tree, const std::vector<std::vector<int>>& lines,
              const std::vector<std::vector<NodeKey>>& keys, int mode, int ahead)
{
    const std::size_t count = lines.size();
    // One walk takes at most MaxLinesAhead lines.
    const std::size_t group = mode == WalkInterleaved && ahead > 0
                                  ? static_cast<std::size_t>(std::min(ahead, MoveTree::MaxLinesAhead))
                                  : count;
    MoveTree::LineAhead walked[MoveTree::MaxLinesAhead];
    for (std::size_t first = 0; first < count; first += group) {
        const std::size_t end = std::min(count, first + group);
        if (mode == WalkInterleaved) {
            for (std::size_t i = first; i < end; ++i)
                walked[i - first] = {lines[i].data(), keys[i].data(),
                                     static_cast<int>(lines[i].size())};
            tree.WarmLines(walked, static_cast<int>(end - first));
        }
        for (std::size_t i = first; i < end; ++i)
            AddLine(tree, lines[i], mode == Walk ? Walk : WalkAhead, keys[i]);
    }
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
    const int mode = static_cast<int>(state.range(2));
    const int ahead = static_cast<int>(state.range(3));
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
    std::vector<std::vector<NodeKey>> keys(Batch);
    std::uint64_t lineCount = 0, nodes = 0, entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tree.Copy(base);
        (void)tree.FindNode(start);
        for (int i = 0; i < Batch; ++i) {
            const auto b = static_cast<std::size_t>(i);
            lines[b] = maker.Line(20 + i % 21, narrow);
            keys[b] = LineKeys(lines[b]);
        }
        const TreeWork before = tree.Work();
        state.ResumeTiming();
        AddLines(tree, lines, keys, mode, ahead);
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

// The first 40 plies of a game line.
std::vector<int> Cut40(const std::vector<int>& line)
{
    const std::size_t plies = std::min<std::size_t>(line.size(), 40);
    return std::vector<int>(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(plies));
}

// The book the corpus games of BM_AddCorpusGames go into: the first `held` games (40 plies
// each, as an import with load depth 40 would add them), grown with random lines to `nodes`
// nodes when that is more. Made once per size.
const MoveTree& CorpusBook(std::size_t held, int nodes)
{
    static std::vector<std::pair<std::pair<std::size_t, int>, std::unique_ptr<MoveTree>>> made;
    for (const auto& [size, tree] : made)
        if (size == std::make_pair(held, nodes)) return *tree;
    const auto& games = CorpusLines();
    auto tree = std::make_unique<MoveTree>();
    for (std::size_t i = 0; i < held && i < games.size(); ++i) AddLine(*tree, Cut40(games[i]));
    LineMaker maker(20261224);
    while (tree->NodeCount() < nodes) AddLine(*tree, maker.Line(40, 0));
    made.emplace_back(std::make_pair(held, nodes), std::move(tree));
    return *made.back().second;
}

// Real games, transpositions and all: the book holds the first state.range(0) games of the
// corpus, grown with random lines to state.range(1) nodes (0: not grown), and each batch adds
// the same 200 later games (those after the first BatchFrom) to a copy of it, in mode
// state.range(2), as the import's tree thread does: its next node blocks made ready on a
// thread of their own. So the sizes differ only in the book the games go into.
void BM_AddCorpusGames(benchmark::State& state)
{
    const auto& games = CorpusLines();
    const auto held = static_cast<std::size_t>(state.range(0));
    const int grown = static_cast<int>(state.range(1));
    const int mode = static_cast<int>(state.range(2));
    const int ahead = static_cast<int>(state.range(3));
    constexpr std::size_t Batch = 200;
    constexpr std::size_t BatchFrom = 80000;
    if (games.size() < BatchFrom + Batch) {
        state.SkipWithError("the PGN corpus is not there (QB_CORPUS_DIR)");
        return;
    }
    const MoveTree& base = CorpusBook(std::min(held, BatchFrom), grown);
    std::vector<std::vector<int>> batch;
    std::vector<std::vector<NodeKey>> keys;
    for (std::size_t i = BatchFrom; i < BatchFrom + Batch; ++i) {
        batch.push_back(Cut40(games[i]));
        keys.push_back(LineKeys(batch.back()));
    }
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
        {
            MoveTree::BlocksAhead blocks(tree);
            state.ResumeTiming();
            AddLines(tree, batch, keys, mode, ahead);
            state.PauseTiming();
        }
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

// The index alone, grown from empty to state.range(0) entries of random keys as an import
// grows it: the rate of inserts, and the longest time a batch of 1024 inserts took, which is
// where a rehash of the whole index at once would show as a pause.
void BM_GrowIndex(benchmark::State& state)
{
    const auto entries = static_cast<std::size_t>(state.range(0));
    constexpr std::size_t Batch = 1024;
    std::mt19937 rng(5);
    std::vector<std::uint32_t> keys(entries);
    for (auto& k : keys) k = static_cast<std::uint32_t>(rng());
    double longest = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        Hash index;
        index.Reset(0);
        for (std::size_t first = 0; first < entries; first += Batch) {
            const auto started = std::chrono::steady_clock::now();
            const std::size_t end = std::min(entries, first + Batch);
            for (std::size_t i = first; i < end; ++i)
                index.Insert(0, keys[i], static_cast<std::int32_t>(i + 1));
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - started;
            longest = std::max(longest, took.count());
        }
        bytes = index.Bytes();
        benchmark::DoNotOptimize(index.Used());
    }
    state.counters["inserts/s"] = benchmark::Counter(
        static_cast<double>(entries * state.iterations()), benchmark::Counter::kIsRate);
    state.counters["longestBatchMs"] = longest;
    state.counters["bytes/entry"] = static_cast<double>(bytes) / static_cast<double>(entries);
}

// Each mode at each size in the same run; WalkInterleaved with 4, 8, 16 and 32 lines walked at
// once (the last argument; 0 for the other modes).
void ModeArgs(benchmark::internal::Benchmark* b, int first, int second)
{
    b->Args({first, second, Walk, 0});
    b->Args({first, second, WalkAhead, 0});
    for (int ahead : {4, 8, 16, 32}) b->Args({first, second, WalkInterleaved, ahead});
}

void CorpusModes(benchmark::internal::Benchmark* b)
{
    // 300 games make a book of about 10 thousand nodes, 80000 one of 1.7 million; the last
    // size is the whole of the latter grown to 10 million nodes.
    const std::pair<int, int> books[] = {{300, 0}, {1000, 0}, {10000, 0}, {80000, 0},
                                         {80000, 10000000}};
    for (const auto& [games, nodes] : books) ModeArgs(b, games, nodes);
}

template <int Nodes>
void LineModes(benchmark::internal::Benchmark* b)
{
    for (int narrow : {0, 4}) ModeArgs(b, Nodes, narrow);
}

BENCHMARK(BM_AddCorpusGames)
    ->ArgNames({"games", "nodes", "mode", "ahead"})
    ->Apply(CorpusModes)
    ->Iterations(10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddLines)
    ->ArgNames({"nodes", "narrow", "mode", "ahead"})
    ->Apply(LineModes<10000>)
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);
// Between the two: where walking several lines at once starts to pay.
BENCHMARK(BM_AddLines)
    ->ArgNames({"nodes", "narrow", "mode", "ahead"})
    ->Apply(LineModes<100000>)
    ->Apply(LineModes<300000>)
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddLines)
    ->ArgNames({"nodes", "narrow", "mode", "ahead"})
    ->Apply(LineModes<1000000>)
    ->Iterations(10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveBook)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBook)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddLines)
    ->ArgNames({"nodes", "narrow", "mode", "ahead"})
    ->Apply(LineModes<10000000>)
    ->Iterations(5)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GrowIndex)->Arg(34000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
