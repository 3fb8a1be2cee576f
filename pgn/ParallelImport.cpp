#include "pgn/ParallelImport.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "core/Counter.h"
#include "pgn/ChunkParser.h"
#include "pgn/ChunkReader.h"
#include "pgn/PGNFilter.h"

namespace {

inline void Bump(std::atomic<std::int32_t>& counter)
{
    counter.store(CountedOnce(counter.load(std::memory_order_relaxed)), std::memory_order_relaxed);
}

ChunkReader::Settings ReaderSettings(const PGNFilter& f, std::int32_t jobs)
{
    ChunkReader::Settings s;
    s.chunkSize = static_cast<std::size_t>(std::max<std::int32_t>(1, f.chunkSize));
    s.cutAtGameStarts = f.cutAtGameStarts;
    // Chunks cut and not yet passed by the worker thread, at most: what the threads may run
    // ahead of the tree.
    s.window = 2 * static_cast<std::int64_t>(jobs) + 2;
    s.decodeAhead = f.decoders >= 0;
    s.decodeLimits = f.DecodeLimits();
    return s;
}

} // namespace

// The in-order merge: the chunks' games go into the tree in the order of the input, and
// where a chunk's reading could not be trusted (its first cut was no game start) the text is
// read again in order until the two meet.
struct ParallelImport::State {
    explicit State(PGNFilter& f)
        : filter(f), selection(f.Selection()), loadDepth(f.settings.loadDepth),
          jobs(std::max<std::int32_t>(1, f.jobs)), chunks(ReaderSettings(f, jobs)),
          parsers(chunks, selection, loadDepth)
    {
    }

    PGNFilter& filter;
    const GameSelection selection;
    const std::int32_t loadDepth;
    const std::int32_t jobs;
    ChunkReader chunks;
    ParsingThreads parsers;

    // How to find the tags of the last game added: its chunk and first token, or the game
    // that `again` read last.
    std::shared_ptr<Chunk> lastChunk;
    GameRecord lastGame;
    bool lastFromAgain = false;

    void Start()
    {
        chunks.Start();
        parsers.Start(jobs);
    }

    void Halt()
    {
        chunks.Halt();
        parsers.Halt();
    }

    void Join()
    {
        parsers.Join();
        chunks.Join();
    }

    bool Stopped() const { return filter.stop.load(std::memory_order_acquire); }

    std::shared_ptr<Chunk> WaitChunk(std::int64_t index) { return chunks.Wait(index, filter.stop); }
    ChunkResult* WaitResult(std::int64_t index) { return parsers.Wait(index, filter.stop); }
    std::int64_t ChunkIndexOf(std::int64_t offset) { return chunks.IndexOf(offset); }

    // The worker thread is done with the chunks before index: their text and results go.
    void Release(std::int64_t index)
    {
        const std::int64_t bytes = chunks.Release(index);
        parsers.Release(index);
        if (bytes >= 0) filter.m_parallelBytes.store(bytes, std::memory_order_relaxed);
    }

    bool LimitReached() const
    {
        return filter.gameLimit != 0 &&
               filter.games.load(std::memory_order_relaxed) >= filter.gameLimit;
    }


    // One game into the tree and the counters, as the filter takes it when it reads alone.
    void Apply(const ChunkResult& from, const GameRecord& g)
    {
        Bump(filter.games);
        switch (g.outcome) {
        case Outcome::Committed:
            // Duplicates are told apart here, in the order of the input.
            if (!filter.TakeInOrder(g.lineHash, g.undated)) break;
            filter.result = g.result;
            filter.engineInGame = g.engineInGame;
            filter.engineIsWhite = g.engineIsWhite;
            filter.engineIsBlack = g.engineIsBlack;
            filter.currentNode = 0;
            filter.AddGame(from.moves.data() + g.firstMove, from.keys.data() + g.firstMove,
                           g.plies);
            break;
        case Outcome::Skipped:
            Bump(filter.skipped);
            break;
        case Outcome::Filtered:
            Bump(filter.filtered);
            break;
        case Outcome::Failed:
            filter.ReportError(from.reports[static_cast<std::size_t>(g.report)]);
            Bump(filter.errors);
            break;
        case Outcome::Dropped:
            break;
        }
    }

    // Before the games of from from first on are added, the tree walks the lines of the next
    // few that reach it all at once, so that the misses of their walks overlap rather than
    // come one after the other in each game (hints only: what the games add is unchanged).
    // Returns the first game not walked.
    std::size_t WarmGames(const ChunkResult& from, std::size_t first)
    {
        // Below this many nodes the lines of real games mostly run through nodes in the
        // caches, where walking them twice costs more than it saves (3.7% on 5.3M nodes of
        // master games); above it more and more of their nodes come from memory.
        constexpr int WarmFrom = 1 << 23;
        constexpr std::size_t GamesAhead = 16;
        const std::size_t end = std::min(from.games.size(), first + GamesAhead);
        if (filter.tree.NodeCount() < WarmFrom) return end;
        MoveTree::LineAhead lines[GamesAhead];
        int count = 0;
        for (std::size_t j = first; j < end; ++j) {
            const GameRecord& g = from.games[j];
            if (g.outcome != Outcome::Committed) continue;
            const std::int32_t moves = PGNFilter::TreeMoves(g.result, loadDepth, g.plies);
            if (moves > 0)
                lines[count++] = {from.moves.data() + g.firstMove, from.keys.data() + g.firstMove,
                                  moves};
        }
        filter.tree.WarmLines(lines, count);
        return end;
    }


    void Merge();
    // Ends the run with what was read of the input; end describes a token at which the run
    // ended (Ended), or is null (a stop, the game limit).
    void Finish(std::int64_t readTo, const ChunkResult* end, ChunkParser& again);
};

void ParallelImport::State::Merge()
{
    // Reads in order where the chunks' threads could not: from a place where a cut was no game
    // start until it meets a game that a chunk's thread read from the same place.
    ChunkParser again(selection, loadDepth, &filter.stop);
    // Reading in order may run through many chunks (a long comment, a long game): the chunks
    // it leaves behind go, so that the reader can cut the next ones. A game start in a chunk
    // that has gone is then simply not matched with the games its thread read.
    ChunksInOrder againText([this](std::int64_t index) { return WaitChunk(index); },
                            [this](std::int64_t index) { Release(index); }, again);
    ChunkResult againGame;
    bool inOrder = false;
    std::int64_t k = 0; // chunk whose games are being added
    std::size_t i = 0;  // the next of its games
    try {
        for (;;) {
            if (!inOrder) {
                ChunkResult* r = WaitResult(k);
                if (!r) {
                    std::shared_ptr<Chunk> chunk = WaitChunk(k);
                    return Finish(chunk ? chunk->offset : 0, nullptr, again);
                }
                Release(k);
                const std::shared_ptr<Chunk> held = i < r->games.size() ? WaitChunk(k) : nullptr;
                std::size_t warmed = i; // the games before it have been walked ahead
                for (; i < r->games.size(); ++i) {
                    const GameRecord& g = r->games[i];
                    if (Stopped() || LimitReached()) return Finish(g.readTo, nullptr, again);
                    if (i == warmed) warmed = WarmGames(*r, i);
                    Apply(*r, g);
                    lastGame = g;
                    lastFromAgain = false;
                    if (lastChunk != held) lastChunk = held;
                    filter.m_parallelBytes.store(held->RawBytesAt(g.start),
                                                 std::memory_order_relaxed);
                }
                switch (r->end) {
                case ChunkResult::End::Clean:
                    ++k;
                    i = 0;
                    break;
                case ChunkResult::End::Ended:
                    return Finish(r->endReadTo, r, again);
                case ChunkResult::End::Stopped:
                    return Finish(r->endReadTo, nullptr, again);
                case ChunkResult::End::Open: {
                    std::shared_ptr<Chunk> chunk = WaitChunk(k);
                    againText.Start(chunk, r->resume.offset);
                    again.StartAt(againText, *chunk, r->resume);
                    inOrder = true;
                    break;
                }
                case ChunkResult::End::Failed:
                    std::rethrow_exception(r->exception);
                }
                continue;
            }
            // The top of the game loop, reading in order.
            if (again.AtEnd()) {
                again.DescribeEnd(againGame);
                return Finish(againGame.endReadTo, &againGame, again);
            }
            const std::int64_t start = again.GameStart();
            const std::int64_t j = ChunkIndexOf(start);
            if (j >= 0) {
                Release(j);
                ChunkResult* r = WaitResult(j);
                if (!r) return Finish(again.ReadToNow(), nullptr, again);
                const auto met = std::lower_bound(
                    r->games.begin(), r->games.end(), start,
                    [](const GameRecord& g, std::int64_t s) { return g.start < s; });
                if (met != r->games.end() && met->start == start) {
                    // From here on the chunk's thread read what reading in order reads.
                    inOrder = false;
                    k = j;
                    i = static_cast<std::size_t>(met - r->games.begin());
                    continue;
                }
            }
            if (Stopped() || LimitReached()) return Finish(again.ReadToNow(), nullptr, again);
            again.ReadOne(againGame);
            if (againGame.end == ChunkResult::End::Stopped)
                return Finish(again.ReadToNow(), nullptr, again);
            Apply(againGame, againGame.games.front());
            lastFromAgain = true;
        }
    } catch (const TextHeldBack&) {
        // Reading in order waited for a chunk of a run that is being stopped.
        return Finish(again.ReadToNow(), nullptr, again);
    }
}

void ParallelImport::State::Finish(std::int64_t readTo, const ChunkResult* end, ChunkParser& again)
{
    // The end at a token that could not be read is an input problem, as when reading alone:
    // unless the run was stopped or had reached its game limit.
    const char* message = nullptr;
    if (end && !Stopped() && !LimitReached()) message = InputEndMessage(end->failure);
    if (message && end->failFileChecksRest) {
        // Garbage from a damaged file can end the run before the damage itself is met: the
        // rest of the file is read for it, as the scanner checks it.
        chunks.Settle(end->failFileNumber);
    }
    Halt();
    Join();

    std::vector<InputProblem> met;
    for (const FoundProblem& p : chunks.Problems())
        if (p.trigger <= readTo) met.push_back(p.problem);
    if (message) {
        for (const FoundProblem& p : chunks.Problems()) {
            if (p.trigger > readTo && p.place.file == end->failFileNumber &&
                p.place.foundByRestCheck) {
                met.push_back(p.problem);
                break;
            }
        }
        met.push_back({end->failFile, message, end->failLine, end->failColumn});
        std::memcpy(filter.token, end->failToken.c_str(), end->failToken.size() + 1);
    }

    // The tags of the last game stay in the filter, as reading alone leaves them (the input
    // problems are reported with them).
    const PGNParser* tags = nullptr;
    const std::atomic<bool> never{false};
    ChunkParser reread(selection, loadDepth, &never);
    if (lastFromAgain) {
        tags = &again;
    } else if (lastChunk) {
        OneChunk text(*lastChunk, static_cast<std::size_t>(lastGame.start - lastChunk->offset));
        reread.ReadForTags(text, lastChunk->fileName, lastGame);
        tags = &reread;
    }
    if (tags) {
        filter.event = tags->event;
        filter.site = tags->site;
        filter.date = tags->date;
        filter.round = tags->round;
        filter.white = tags->white;
        filter.black = tags->black;
    }
    if (end && end->failure == TokenFailure::EndOfInput)
        filter.m_parallelBytes.store(chunks.BytesRead(), std::memory_order_relaxed);
    filter.EndRun(std::move(met), message != nullptr);
}

ParallelImport::ParallelImport(PGNFilter& filter) : m_state(std::make_unique<State>(filter)) {}

ParallelImport::~ParallelImport()
{
    m_state->Halt();
    m_state->Join();
}

void ParallelImport::Run()
{
    State& s = *m_state;
    PGNFilter& filter = s.filter;
    filter.BeginRun();
    filter.m_parallelBytes.store(0, std::memory_order_relaxed);
    filter.scanner.HandInputTo(s.chunks.Input());
    s.Start();
    s.Merge();
}
