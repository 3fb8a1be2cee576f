// The book's outputs and searches on a book of real games: computing the compressed book's
// records, writing the whole .qcb, decoding it again as the engine must, writing a FEN list,
// and the two tree walks behind the find commands; and the records of a long line of moves of
// weight 0.
//
// The book is the PGN Mentor part of the corpus imported with the import's defaults (40
// half-moves per game), built once. Without the corpus the benchmarks are skipped.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "book/MoveTree.h"
#include "book/QcbReader.h"
#include "chess/Move.h"
#include "chess/Position.h"
#include "pgn/PGNFilter.h"

namespace {
const MoveTree* CorpusBook()
{
    static std::unique_ptr<MoveTree> book = [] {
        std::unique_ptr<MoveTree> tree;
        const std::filesystem::path dir = std::filesystem::path(QB_CORPUS_DIR) / "pgnmentor";
        std::error_code error;
        std::string files;
        for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
            if (!files.empty()) files += ";";
            files += entry.path().string();
        }
        if (files.empty()) return tree;
        PGNFilter filter;
        filter.settings.minGameDepth = 0;
        filter.SetEngineName("Quarn");  // as the command line: none of these games
        filter.Prepare(files.c_str(), false);
        filter.Run();  // on this thread: nothing else runs meanwhile
        tree = std::make_unique<MoveTree>();
        tree->Copy(filter.tree);
        return tree;
    }();
    return book.get();
}

const MoveTree* BookOrSkip(benchmark::State& state)
{
    const MoveTree* tree = CorpusBook();
    if (!tree) state.SkipWithError("no corpus at " QB_CORPUS_DIR);
    return tree;
}

void BM_WriteRecords(benchmark::State& state)
{
    const MoveTree* tree = BookOrSkip(state);
    if (!tree) return;
    std::vector<std::uint16_t> records;
    int count = 0;
    for (auto _ : state) {
        count = tree->WriteRecords(records, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["nodes"] = tree->NodeCount();
    state.counters["records"] = count;
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WriteRecords)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);

// A line of plies moves of weight 0 whose last move alone has weight, no position twice: the
// compressed book keeps every move of it, for the weight at its end.
MoveTree WeightlessLine(int plies)
{
    MoveTree tree;
    Position position;
    position.SetStart();
    std::unordered_set<std::uint64_t> seen;
    auto key = [](const Position& p) {
        return (static_cast<std::uint64_t>(p.KeyHigh()) << 32) | p.KeyLow();
    };
    seen.insert(key(position));
    std::mt19937 rng(2025);
    int node = 0;
    for (int ply = 0; ply < plies; ++ply) {
        int moves[Position::MaxLegalMoves];
        const int count = position.LegalMoves(moves);
        // Quiet moves first: captures would soon leave too little on the board for a long line.
        std::vector<int> quiet, any;
        for (int i = 0; i < count; ++i) {
            Position next = position;
            next.DoMove(moves[i]);
            int replies[Position::MaxLegalMoves];
            if (seen.count(key(next)) || next.LegalMoves(replies) == 0) continue;
            any.push_back(moves[i]);
            if (MoveCaptured(moves[i]) == Empty && MovePromotion(moves[i]) == Empty)
                quiet.push_back(moves[i]);
        }
        const std::vector<int>& fresh = quiet.empty() ? any : quiet;
        if (fresh.empty()) break;
        const int chosen = fresh[std::uniform_int_distribution<std::size_t>(0, fresh.size() - 1)(rng)];
        node = tree.AddChild(chosen, position, node);
        position.DoMove(chosen);
        seen.insert(key(position));
    }
    tree.Node(node).manualWeight = 10;
    return tree;
}

// The records of such a line: a move of weight 0 is kept for what lies below it, which the
// walk must not look for again at every move of the line.
void BM_WriteRecordsOfWeightlessLine(benchmark::State& state)
{
    const MoveTree tree = WeightlessLine(static_cast<int>(state.range(0)));
    std::vector<std::uint16_t> records;
    int count = 0;
    for (auto _ : state) {
        count = tree.WriteRecords(records, 0);
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["records"] = count;
}
BENCHMARK(BM_WriteRecordsOfWeightlessLine)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_Export(benchmark::State& state)
{
    const MoveTree* tree = BookOrSkip(state);
    if (!tree) return;
    const std::string file = (std::filesystem::temp_directory_path() / "export_bench.qcb").string();
    for (auto _ : state) {
        bool written = tree->Export(file.c_str(), "bench", "corpus", "1", 0);
        benchmark::DoNotOptimize(written);
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
    std::filesystem::remove(file);
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond);

void BM_DecodeRecords(benchmark::State& state)
{
    const MoveTree* tree = BookOrSkip(state);
    if (!tree) return;
    std::vector<std::uint16_t> records;
    tree->WriteRecords(records, 0);
    QcbBook book;
    String error;
    for (auto _ : state) {
        bool ok = DecodeQcbRecords(records, book, error);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(records.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeRecords)->Unit(benchmark::kMillisecond);

void BM_GenerateFEN(benchmark::State& state)
{
    const MoveTree* tree = BookOrSkip(state);
    if (!tree) return;
    const std::string file = (std::filesystem::temp_directory_path() / "fen_bench.fen").string();
    for (auto _ : state) {
        bool written = tree->GenerateFEN(static_cast<int>(state.range(0)), 1, file.c_str());
        benchmark::DoNotOptimize(written);
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_GenerateFEN)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

// No node has a manual weight: one call walks the whole tree.
void BM_FindNextManualWholeTree(benchmark::State& state)
{
    const MoveTree* tree = BookOrSkip(state);
    if (!tree) return;
    for (auto _ : state) {
        SearchPath path;
        MoveTree::InitPath(path);
        bool found = tree->FindNextManual(path);
        benchmark::DoNotOptimize(found);
    }
    state.counters["nodes"] = tree->NodeCount();
}
BENCHMARK(BM_FindNextManualWholeTree)->Unit(benchmark::kMillisecond);

// A position deep in a known line, and one the book does not hold; with no pawns in the target
// the pawn test never prunes, so that search walks every owner of the tree.
void BM_FindFEN(benchmark::State& state)
{
    const MoveTree* tree = BookOrSkip(state);
    if (!tree) return;
    const char* fen = state.range(0) == 0
                          ? "r1bqkb1r/1ppp1ppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 2 5"
                          : "4k3/8/8/8/8/8/8/4K3 w - - 0 1";
    for (auto _ : state) {
        SearchPath path;
        MoveTree::InitPath(path);
        bool found = tree->FindFEN(path, fen);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FindFEN)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}  // namespace
