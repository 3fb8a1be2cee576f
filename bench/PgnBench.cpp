// Speed of the PGN side of the import on the largest corpus file, read from memory so that
// neither the disk nor decompression is measured: the scanner alone (tokens), the parser
// (SAN reading and moves, no commit), and the whole filter (games added to a tree).

#include <benchmark/benchmark.h>

#include <lzma.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pgn/PGNFilter.h"
#include "pgn/PGNParser.h"
#include "pgn/PGNScanner.h"

namespace {

// The decompressed text of a corpus file, or empty when it is not there.
const std::string& CorpusText()
{
    static const std::string text = [] {
        std::string out;
        std::FILE* f = std::fopen(QB_CORPUS_DIR "/pgnmentor/Caruana.pgn.xz", "rb");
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
    }();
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

} // namespace
