#include "pgn/ChunkParser.h"

#include <algorithm>
#include <chrono>

#include "core/Counter.h"

namespace {

constexpr int BlockSize = PGNScanner::BufferSize;

// How often a wait looks at the owner's stop flag.
constexpr std::chrono::milliseconds StopPoll{10};

// The furthest offset a scanner has looked at, once it has read the token tok: symbols and
// glyphs end where the character after them is seen.
std::int64_t ReadTo(const PGNScanner& scanner, const char* tok)
{
    if (scanner.AtEndOfInput()) return scanner.Offset();
    const char c = tok[0];
    const bool peeked = !scanner.failed && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                            (c >= '0' && c <= '9') || c == '$');
    return peeked ? scanner.Offset() : scanner.Offset() - 1;
}

// The next block of chunk's text from pos on (pos lies inside the text); opens: the block
// opens its file.
void TakeBlock(const Chunk& chunk, std::size_t& pos, bool opens, TextPiece& piece)
{
    piece.data = chunk.text.data() + pos;
    piece.size = static_cast<int>(std::min<std::size_t>(BlockSize, chunk.text.size() - pos));
    piece.offset = chunk.offset + static_cast<std::int64_t>(pos);
    piece.opensFile = opens;
    piece.fileName = &chunk.fileName;
    pos += static_cast<std::size_t>(piece.size);
}

// Past the text of the input's last chunk: the file the input ends in, as a piece without
// text, once (when the scanner went on to open files that hold no text), then the end.
PGNTextSource::Status EndOfInput(const Chunk& last, bool& endOpened, TextPiece& piece)
{
    if (!last.endOpensFile || endOpened) return PGNTextSource::Status::End;
    endOpened = true;
    piece = {nullptr, 0, last.offset + static_cast<std::int64_t>(last.text.size()), true,
             &last.endFileName};
    return PGNTextSource::Status::Piece;
}

} // namespace

void ChunkResult::Clear()
{
    games.clear();
    moves.clear();
    keys.clear();
    reports.clear();
    end = End::Clean;
}

void ChunkResult::Reuse()
{
    std::vector<GameRecord> g = std::move(games);
    std::vector<std::int32_t> m = std::move(moves);
    std::vector<NodeKey> k = std::move(keys);
    std::vector<String> r = std::move(reports);
    *this = ChunkResult{};
    games = std::move(g);
    moves = std::move(m);
    keys = std::move(k);
    reports = std::move(r);
    Clear();
}

PGNTextSource::Status OneChunk::Next(TextPiece& piece)
{
    if (m_pos < m_chunk.text.size()) {
        TakeBlock(m_chunk, m_pos, false, piece);
        return Status::Piece;
    }
    if (!m_chunk.last) return Status::HeldBack;
    return EndOfInput(m_chunk, m_endOpened, piece);
}

ChunkParser::ChunkParser(const GameSelection& selection, std::int32_t loadDepth,
                         const std::atomic<bool>* halt)
    : m_selection(selection), m_loadDepth(loadDepth)
{
    m_stopFlag = halt;
}

void ChunkParser::ReadChunk(const Chunk& chunk, ChunkResult& out)
{
    out.Clear();
    OneChunk source(chunk, 0);
    scanner.SetTextSource(&source, chunk.fileName, chunk.line, chunk.column);
    SetFile(chunk);
    Place resume{chunk.offset, chunk.line, chunk.column};
    bool topRead = true; // reading the first token of a game
    bool inGame = false;
    std::size_t moves0 = 0;
    std::size_t reports0 = 0;
    try {
        ReadToken();
        topRead = false;
        while (!scanner.failed && !Stopping()) {
            inGame = true;
            moves0 = out.moves.size();
            reports0 = out.reports.size();
            const bool ended = ReadRecordedGame(out);
            inGame = false;
            if (Stopping()) break;
            if (ended) {
                resume = Here();
                topRead = true;
                ReadToken();
                topRead = false;
            } else {
                // The "[" that the search after the failure stopped at starts the next game.
                resume = {scanner.TokenOffset(), scanner.TokenLine(), scanner.TokenColumn()};
            }
        }
        if (Stopping()) {
            out.end = ChunkResult::End::Stopped;
            out.endReadTo = ReadTo(scanner, token);
        } else {
            DescribeEnd(out);
        }
    } catch (const TextHeldBack& held) {
        if (inGame) {
            out.games.pop_back();
            out.moves.resize(moves0);
            out.keys.resize(moves0);
            out.reports.resize(reports0);
        }
        if (held.betweenTokens && topRead) {
            out.end = ChunkResult::End::Clean;
        } else {
            out.end = ChunkResult::End::Open;
            out.resume = resume;
        }
    }
}

void ChunkParser::StartAt(PGNTextSource& source, const Chunk& chunk, const Place& place)
{
    scanner.SetTextSource(&source, chunk.fileName, place.line, place.column);
    SetFile(chunk);
    ReadToken();
}

std::int64_t ChunkParser::ReadToNow() const
{
    return ReadTo(scanner, token);
}

void ChunkParser::ReadOne(ChunkResult& out)
{
    out.Clear();
    const bool ended = ReadRecordedGame(out);
    if (Stopping()) {
        out.end = ChunkResult::End::Stopped;
        return;
    }
    if (ended) ReadToken();
}

void ChunkParser::DescribeEnd(ChunkResult& out) const
{
    out.end = ChunkResult::End::Ended;
    out.endReadTo = ReadTo(scanner, token);
    out.failure = scanner.LastFailure();
    out.failLine = scanner.TokenLine();
    out.failColumn = scanner.TokenColumn();
    out.failToken = token;
    out.failFile = scanner.fileName;
    out.failFileNumber = m_fileNumber;
    out.failFileChecksRest = m_checksRest;
}

void ChunkParser::ReadForTags(PGNTextSource& source, const String& fileName, const GameRecord& game)
{
    ChunkResult scratch;
    try {
        scanner.SetTextSource(&source, fileName, game.line, game.column);
        ReadToken();
        (void)ReadRecordedGame(scratch);
    } catch (const TextHeldBack&) {
        // The game was read to its end once; whatever is cut off here is past its tags.
    }
}

bool ChunkParser::AcceptGame(int gamePlies)
{
    GameRecord& g = m_out->games.back();
    return m_selection.Accept(gamePlies, white, black, g.engineInGame, g.engineIsWhite,
                              g.engineIsBlack);
}

void ChunkParser::EndGame()
{
    if (!AcceptGame(plies)) {
        skipped.store(CountedOnce(skipped.load(std::memory_order_relaxed)),
                      std::memory_order_relaxed);
        return;
    }
    const FilterVerdict verdict = m_selection.Filter(*this, m_tags);
    GameRecord& g = m_out->games.back();
    if (!verdict.taken) {
        g.outcome = Outcome::Filtered;
        return;
    }
    g.lineHash = verdict.lineHash;
    g.undated = verdict.undated;
    CommitGame();
}

void ChunkParser::StartGame()
{
    PGNParser::StartGame();
    m_tags.Clear();
}

void ChunkParser::OtherTag(const char* name, const char* value)
{
    if (m_selection.ReadsTags()) m_tags.Take(name, value);
}

void ChunkParser::CommitGame()
{
    GameRecord& g = m_out->games.back();
    g.outcome = Outcome::Committed;
    g.result = result;
    g.plies = plies;
    g.firstMove = m_out->moves.size();
    const std::int32_t n = PGNFilter::TreeMoves(result, m_loadDepth, plies);
    m_out->moves.insert(m_out->moves.end(), moves.data.get(), moves.data.get() + n);
    m_out->keys.insert(m_out->keys.end(), keys.data.get(), keys.data.get() + n);
}

void ChunkParser::ReportError(const String& report)
{
    GameRecord& g = m_out->games.back();
    g.outcome = Outcome::Failed;
    g.report = static_cast<std::int32_t>(m_out->reports.size());
    m_out->reports.push_back(report);
}

bool ChunkParser::ReadRecordedGame(ChunkResult& out)
{
    m_out = &out;
    GameRecord& g = out.games.emplace_back();
    g.start = scanner.TokenOffset();
    g.readTo = ReadTo(scanner, token);
    g.line = scanner.TokenLine();
    g.column = scanner.TokenColumn();
    const std::int32_t skippedBefore = skipped.load(std::memory_order_relaxed);
    const bool ended = ReadGame();
    if (skipped.load(std::memory_order_relaxed) != skippedBefore)
        out.games.back().outcome = Outcome::Skipped;
    return ended;
}

PGNTextSource::Status ChunksInOrder::Next(TextPiece& piece)
{
    bool opens = false;
    while (m_pos >= m_chunk->text.size()) {
        if (m_chunk->last) return EndOfInput(*m_chunk, m_endOpened, piece);
        std::shared_ptr<Chunk> next = m_waitChunk(m_chunk->index + 1);
        if (!next) return Status::HeldBack; // the run is being stopped
        m_chunk = std::move(next);
        m_pos = 0;
        opens = m_chunk->opensFile;
        m_parser.SetFile(*m_chunk);
        m_entered(m_chunk->index);
    }
    TakeBlock(*m_chunk, m_pos, opens, piece);
    return Status::Piece;
}
void ParsingThreads::Start(std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i) m_threads.emplace_back([this] { Loop(); });
}

void ParsingThreads::Halt()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_halted = true;
        m_halt.store(true, std::memory_order_relaxed);
    }
    m_resultReady.notify_all();
}

void ParsingThreads::Join()
{
    for (std::thread& t : m_threads)
        if (t.joinable()) t.join();
}

void ParsingThreads::Loop()
{
    ChunkParser parser(m_selection, m_loadDepth, &m_halt);
    for (;;) {
        std::shared_ptr<Chunk> chunk = m_chunks.NextToParse();
        if (!chunk) return;
        std::unique_ptr<ChunkResult> result;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_spareResults.empty()) {
                result = std::move(m_spareResults.back());
                m_spareResults.pop_back();
            }
        }
        if (result)
            result->Reuse();
        else
            result = std::make_unique<ChunkResult>();
        try {
            parser.ReadChunk(*chunk, *result);
        } catch (...) {
            result->end = ChunkResult::End::Failed;
            result->exception = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (chunk->index >= m_released) m_results[chunk->index] = std::move(result);
        }
        m_resultReady.notify_one();
    }
}

ChunkResult* ParsingThreads::Wait(std::int64_t index, const std::atomic<bool>& stop)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        const auto found = m_results.find(index);
        if (found != m_results.end()) {
            if (found->second->end == ChunkResult::End::Failed)
                std::rethrow_exception(found->second->exception);
            return found->second.get();
        }
        // Never under this lock: the reader's is taken on its own.
        lock.unlock();
        m_chunks.RethrowIfNeverCut(index);
        lock.lock();
        if (m_results.count(index)) continue;
        if (stop.load(std::memory_order_acquire) || m_halted) return nullptr;
        m_resultReady.wait_for(lock, StopPoll);
    }
}

void ParsingThreads::Release(std::int64_t index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index <= m_released) return;
    m_released = index;
    const auto passed = m_results.lower_bound(index);
    for (auto r = m_results.begin(); r != passed && m_spareResults.size() < SpareCount; ++r)
        m_spareResults.push_back(std::move(r->second));
    m_results.erase(m_results.begin(), passed);
}
