// Speed of the PGN side of the import on the largest corpus file, read from memory so that
// neither the disk nor decompression is measured: the scanner alone (tokens), the parser
// (SAN reading and moves, no commit), and the whole filter (games added to a tree). Then what
// one more game costs as the book grows: the same master games added on one thread to books
// of about ten thousand to ten million nodes.

#include <benchmark/benchmark.h>

#include <lzma.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/Candidates.h"
#include "pgn/PGNFilter.h"
#include "pgn/PGNParser.h"
#include "pgn/PGNScanner.h"

namespace {

// The decompressed text of an .xz file, or empty when it cannot be read.
std::string Decompressed(const std::string& path)
{
    std::string out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    std::vector<std::uint8_t> packed;
    std::uint8_t block[1 << 16];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0)
        packed.insert(packed.end(), block, block + n);
    std::fclose(f);
    lzma_stream z = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&z, UINT64_MAX, 0) != LZMA_OK) return out;
    z.next_in = packed.data();
    z.avail_in = packed.size();
    std::uint8_t chunk[1 << 16];
    lzma_ret rc;
    do {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = lzma_code(&z, LZMA_FINISH);
        out.append(reinterpret_cast<char*>(chunk), sizeof chunk - z.avail_out);
    } while (rc == LZMA_OK);
    lzma_end(&z);
    return out;
}

// The decompressed text of a corpus file, or empty when it is not there.
const std::string& CorpusText()
{
    static const std::string text = Decompressed(QB_CORPUS_DIR "/pgnmentor/Caruana.pgn.xz");
    return text;
}

class CountingParser : public PGNParser {
public:
    bool AcceptGame(int) override { return false; }
};

void Report(benchmark::State& state, long long games)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(CorpusText().size()));
    state.counters["games/s"] =
        benchmark::Counter(static_cast<double>(games), benchmark::Counter::kIsRate);
}

void BM_ScanTokens(benchmark::State& state)
{
    const std::string& text = CorpusText();
    if (text.empty()) return state.SkipWithError("corpus not found");
    PGNScanner scanner;
    char token[PGNScanner::TokenSize];
    long long tokens = 0;
    for (auto _ : state) {
        scanner.SetMemoryInput(text.data(), text.size(), "Caruana.pgn");
        while (scanner.NextToken(token) || token[0] != 0) ++tokens;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    state.counters["tokens/s"] =
        benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScanTokens)->Unit(benchmark::kMillisecond);

void BM_ParseGames(benchmark::State& state)
{
    const std::string& text = CorpusText();
    if (text.empty()) return state.SkipWithError("corpus not found");
    CountingParser parser;
    long long games = 0;
    for (auto _ : state) {
        parser.scanner.SetMemoryInput(text.data(), text.size(), "Caruana.pgn");
        parser.Parse();
        games += parser.games;
    }
    Report(state, games);
}
BENCHMARK(BM_ParseGames)->Unit(benchmark::kMillisecond);

void BM_ImportGames(benchmark::State& state)
{
    const std::string& text = CorpusText();
    if (text.empty()) return state.SkipWithError("corpus not found");
    long long games = 0;
    for (auto _ : state) {
        PGNFilter filter; // a fresh tree each time, as a first import
        filter.SetEngineName("Quarn");
        filter.scanner.SetMemoryInput(text.data(), text.size(), "Caruana.pgn");
        filter.Parse();
        games += filter.games;
        benchmark::DoNotOptimize(filter.tree.NodeCount());
    }
    Report(state, games);
}
BENCHMARK(BM_ImportGames)->Unit(benchmark::kMillisecond);

// All games of pgnmentor/, files in name order, cut in two: the last BatchGames games are the
// batch that is added, the others fill the books.
constexpr int BatchGames = 500;
struct MasterGames {
    std::string fill;                // every game before the batch
    std::string batch;               // the batch
    std::vector<std::size_t> starts; // where each game of fill starts
};

const MasterGames& Masters()
{
    static const MasterGames games = [] {
        MasterGames m;
        std::vector<std::string> files;
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::path(QB_CORPUS_DIR) / "pgnmentor";
        for (const auto& e : std::filesystem::directory_iterator(folder, ec))
            if (e.path().extension() == ".xz") files.push_back(e.path().string());
        std::sort(files.begin(), files.end());
        std::string all;
        for (const std::string& f : files) all += Decompressed(f);
        std::vector<std::size_t> starts;
        for (std::size_t at = all.find("[Event "); at != std::string::npos;
             at = all.find("\n[Event ", at + 1))
            starts.push_back(all[at] == '\n' ? at + 1 : at);
        if (starts.size() <= static_cast<std::size_t>(BatchGames)) return m;
        const std::size_t cut = starts[starts.size() - BatchGames];
        m.fill = all.substr(0, cut);
        m.batch = all.substr(cut);
        starts.resize(starts.size() - BatchGames);
        m.starts = std::move(starts);
        return m;
    }();
    return games;
}

// Whole games, every one taken, as `quarnbook import --load-depth 0 --min-game-depth 0`.
void TakeWholeGames(PGNFilter& filter)
{
    filter.settings.loadDepth = 0;
    filter.settings.minGameDepth = 0;
}

// Random legal lines of 40 plies into the tree, until it holds nodes nodes: a book grown
// beyond the master games, with positions no master game reaches.
void GrowWithRandomLines(MoveTree& tree, int nodes)
{
    std::mt19937 rng(20261224);
    std::vector<Candidate> scratch;
    std::vector<int> moves;
    while (tree.NodeCount() < nodes) {
        Position p;
        p.SetStart();
        int current = 0;
        for (int ply = 0; ply < 40; ++ply) {
            LegalMoves(p, scratch, moves);
            if (moves.empty()) break;
            const int move = moves[rng() % moves.size()];
            int child = tree.FindChild(current, move);
            if (child == -1) child = tree.AddLegalChild(move, p, current);
            p.DoMove(move);
            current = child;
        }
    }
}

// The book of the first `games` master games (all of them for -1), grown with random lines
// to `nodes` nodes when that is more. Made once per size.
const MoveTree& Book(int games, int nodes)
{
    static std::vector<std::pair<std::pair<int, int>, std::unique_ptr<PGNFilter>>> made;
    for (const auto& [size, filter] : made)
        if (size == std::make_pair(games, nodes)) return filter->tree;
    const MasterGames& m = Masters();
    auto filter = std::make_unique<PGNFilter>();
    TakeWholeGames(*filter);
    const std::size_t end = games < 0 || static_cast<std::size_t>(games) >= m.starts.size()
                                ? m.fill.size()
                                : m.starts[static_cast<std::size_t>(games)];
    filter->scanner.SetMemoryInput(m.fill.data(), end, "fill.pgn");
    filter->Parse();
    GrowWithRandomLines(filter->tree, nodes);
    made.emplace_back(std::make_pair(games, nodes), std::move(filter));
    return made.back().second->tree;
}

// The batch of master games added to a copy of a book (its index built beforehand, as after
// a load), on one thread: reading the games and adding them, as `quarnbook import --jobs 1`
// does between loading and saving. Arguments: master games in the book (-1: all before the
// batch) and the nodes it is grown to with random lines.
void BM_GamesIntoBook(benchmark::State& state)
{
    const MasterGames& m = Masters();
    if (m.batch.empty()) return state.SkipWithError("the PGN corpus is not there");
    const MoveTree& book = Book(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    PGNFilter filter;
    TakeWholeGames(filter);
    Position start;
    start.SetStart();
    long long games = 0, added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        filter.tree.Copy(book);
        (void)filter.tree.FindNode(start);
        filter.scanner.SetMemoryInput(m.batch.data(), m.batch.size(), "batch.pgn");
        state.ResumeTiming();
        filter.Parse();
        state.PauseTiming();
        games += filter.games;
        added += filter.tree.NodeCount() - book.NodeCount();
        state.ResumeTiming();
    }
    state.counters["bookNodes"] = book.NodeCount();
    state.counters["newNodes/game"] = static_cast<double>(added) / static_cast<double>(games);
    state.counters["time/game"] = benchmark::Counter(
        static_cast<double>(games), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GamesIntoBook)
    ->ArgNames({"games", "nodes"})
    ->Args({150, 0})
    ->Args({15000, 0})
    ->Args({-1, 0})
    ->Args({-1, 10000000})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// The batch read without adding a game: the part of BM_GamesIntoBook that does not depend on
// the book.
void BM_BatchReadOnly(benchmark::State& state)
{
    const MasterGames& m = Masters();
    if (m.batch.empty()) return state.SkipWithError("the PGN corpus is not there");
    CountingParser parser;
    long long games = 0;
    for (auto _ : state) {
        parser.scanner.SetMemoryInput(m.batch.data(), m.batch.size(), "batch.pgn");
        parser.Parse();
        games += parser.games;
    }
    state.counters["time/game"] = benchmark::Counter(
        static_cast<double>(games), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BatchReadOnly)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
