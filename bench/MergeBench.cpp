// Two ways of importing on N threads, on the master games of the corpus as one plain file:
// the parallel import (threads read the games, one thread adds them all to the tree), and
// partial trees (each thread imports a byte range of the file into a tree of its own, and the
// trees are merged in input order afterwards, which gives the same book). Also the merge alone
// against the size of the book it merges into.
//
//   merge_bench [--benchmark_filter=...]   (QB_CORPUS_DIR: the corpus)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "book/MoveTree.h"
#include "pgn/PGNFilter.h"
#include "pgn/PGNScanner.h"

namespace {

// The master games decoded into one plain file, once; empty without the corpus.
const std::string& MasterGames()
{
    static const std::string path = [] {
        const std::filesystem::path dir = std::filesystem::path(QB_CORPUS_DIR) / "pgnmentor";
        if (!std::filesystem::is_directory(dir)) return std::string();
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".xz") files.push_back(e.path().string());
        std::sort(files.begin(), files.end());
        std::string list;
        for (const std::string& f : files) list += (list.empty() ? "" : ";") + f;
        PGNScanner scanner;
        scanner.SetFileList(list.c_str());
        const std::string out =
            (std::filesystem::temp_directory_path() / "qb_merge_bench_master.pgn").string();
        std::FILE* f = std::fopen(out.c_str(), "wb");
        std::vector<char> block(PGNScanner::BufferSize);
        for (int n; (n = scanner.ReadBlock(block.data())) > 0;)
            std::fwrite(block.data(), 1, static_cast<std::size_t>(n), f);
        std::fclose(f);
        return out;
    }();
    return path;
}

void Prepare(PGNFilter& filter, std::int32_t loadDepth)
{
    filter.settings.loadDepth = loadDepth;
    filter.settings.minGameDepth = 0;
    filter.Prepare(MasterGames().c_str(), false);
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// range(0): threads; range(1): load depth.
void BM_ParallelImport(benchmark::State& state)
{
    if (MasterGames().empty()) return state.SkipWithError("no corpus at " QB_CORPUS_DIR);
    for (auto _ : state) {
        PGNFilter filter;
        Prepare(filter, static_cast<std::int32_t>(state.range(1)));
        filter.jobs = static_cast<std::int32_t>(state.range(0));
        filter.Run();
        benchmark::DoNotOptimize(filter.tree.NodeCount());
        state.counters["nodes"] = filter.tree.NodeCount();
    }
}

void BM_PartialTreesMerged(benchmark::State& state)
{
    if (MasterGames().empty()) return state.SkipWithError("no corpus at " QB_CORPUS_DIR);
    const int n = static_cast<int>(state.range(0));
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(MasterGames()));
    double build = 0;
    double merge = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<PGNFilter> parts(static_cast<std::size_t>(n));
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i) {
            threads.emplace_back([&, i] {
                PGNFilter& f = parts[static_cast<std::size_t>(i)];
                Prepare(f, static_cast<std::int32_t>(state.range(1)));
                f.OpenRange(MasterGames().c_str(),
                            {size * i / n, i + 1 < n ? size * (i + 1) / n : -1,
                             PGNRangeBounds::DefaultLookBack});
                f.Run();
            });
        }
        for (std::thread& t : threads) t.join();
        build += Seconds(start);
        const auto merging = std::chrono::steady_clock::now();
        for (int i = 1; i < n; ++i)
            (void)parts[0].tree.Merge(parts[static_cast<std::size_t>(i)].tree);
        merge += Seconds(merging);
        benchmark::DoNotOptimize(parts[0].tree.NodeCount());
        state.counters["nodes"] = parts[0].tree.NodeCount();
    }
    state.counters["build_s"] = benchmark::Counter(build, benchmark::Counter::kAvgIterations);
    state.counters["merge_s"] = benchmark::Counter(merge, benchmark::Counter::kAvgIterations);
}

// The merge of a book of the second half of the games into books of the first part: the cost
// of the final merge as the book it goes into grows (range(0): eighths of the games before).
void BM_MergeIntoBook(benchmark::State& state)
{
    if (MasterGames().empty()) return state.SkipWithError("no corpus at " QB_CORPUS_DIR);
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(MasterGames()));
    const std::int64_t cut = size * state.range(0) / 16;
    PGNFilter first, second;
    Prepare(first, 0);
    first.OpenRange(MasterGames().c_str(), {0, cut, PGNRangeBounds::DefaultLookBack});
    first.Run();
    Prepare(second, 0);
    second.OpenRange(MasterGames().c_str(), {size / 2, -1, PGNRangeBounds::DefaultLookBack});
    second.Run();
    for (auto _ : state) {
        state.PauseTiming();
        MoveTree into;
        into.Copy(first.tree);
        (void)into.FindNode(StartNodeKey()); // the index is built before the clock runs
        state.ResumeTiming();
        const MoveTree::MergeResult r = into.Merge(second.tree);
        benchmark::DoNotOptimize(r.added);
    }
    state.counters["into_nodes"] = first.tree.NodeCount();
    state.counters["merged_nodes"] = second.tree.NodeCount();
    state.counters["nodes_per_s"] =
        benchmark::Counter(static_cast<double>(second.tree.NodeCount()),
                           benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_ParallelImport)
    ->ArgsProduct({{1, 2, 4, 8}, {40, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PartialTreesMerged)
    ->ArgsProduct({{1, 2, 4, 8}, {40, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MergeIntoBook)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
