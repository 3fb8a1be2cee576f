#include "pgn/ParallelImport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pgn/DecodeAhead.h"
#include "pgn/PGNFilter.h"

namespace {

constexpr int BlockSize = PGNScanner::BufferSize;

// How often a wait looks at the owner's stop flag.
constexpr std::chrono::milliseconds StopPoll{10};

inline void Bump(std::atomic<std::int32_t>& counter)
{
    counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// A piece of the input's decoded text (all its files in a row, as the scanner reads them).
// Chunks are cut where a game seems to start, where a file begins, and where a chunk grew too
// large without such a place; a chunk never holds text of two files.
struct Chunk {
    std::int64_t index = 0;
    std::int64_t offset = 0; // of text[0] in the whole input
    std::string text;
    int file = 0; // number of its file (PGNScanner::FilesOpened)
    String fileName;
    // Its file begins with it: a scanner reading on into it restarts its counters there.
    bool opensFile = false;
    // Its file is compressed: when a run ends early inside it, the rest of the file is read
    // for damage.
    bool checksRest = false;
    std::int32_t line = 1; // of text[0]
    std::int32_t column = 1;
    bool last = false; // the input ends after it
    // Last chunk only: the scanner went on to open files that hold no text (empty ones, or one
    // that could not be opened); the last of them is the file the input ends in.
    bool endOpensFile = false;
    String endFileName;
    // Bytes taken from the files when the chunk before it was cut, and when it was.
    std::int64_t rawStart = 0;
    std::int64_t rawBytes = 0;

    // About how many bytes of the files lie before offset, a place in the chunk.
    std::int64_t RawBytesAt(std::int64_t at) const
    {
        const std::int64_t size = static_cast<std::int64_t>(text.size());
        if (size == 0) return rawBytes;
        return rawStart + (rawBytes - rawStart) * (at - offset) / size;
    }
};

// A file problem met by the reader, and where a scanner reading the input in order meets it:
// once it looks at the character at trigger (the input's length: at its end). That is the
// start of the block whose reading found it, so the problems a run reports are those it
// would report reading alone.
struct FoundProblem {
    InputProblem problem;
    ProblemPlace place;
    std::int64_t trigger = 0;
};

// Where a scanner stands: the offset of the next character, with its line and column.
struct Place {
    std::int64_t offset = 0;
    std::int32_t line = 1;
    std::int32_t column = 1;
};

enum class Outcome : std::uint8_t { Committed, Skipped, Failed, Dropped };

// What the filter makes of one game read to its end (or to the end of the input).
struct GameRecord {
    std::int64_t start = 0; // offset of the game's first token
    // The furthest offset the scanner had looked at once that token was read: what a run
    // that ends before this game has read of the input.
    std::int64_t readTo = 0;
    std::int32_t line = 1; // of the first token
    std::int32_t column = 1;
    Outcome outcome = Outcome::Dropped;
    std::int32_t result = PGNParser::ResultNone;
    bool engineInGame = false;
    bool engineIsWhite = false;
    bool engineIsBlack = false;
    std::int32_t plies = 0;    // main-line moves
    std::size_t firstMove = 0; // the moves that reach the tree, in the result's move list
    std::int32_t report = -1;  // its error report, in the result's reports
};

// The games one parsing thread read from one chunk, and how its reading ended.
struct ChunkResult {
    enum class End {
        // At the chunk's end between two games: the next game starts with the first token of
        // the next chunk, where the next chunk's reading began.
        Clean,
        // At the chunk's end inside a game or a comment: the text must be read again in order
        // from resume (where the game's first token, or the token after the last game, was
        // about to be read). The game cut off is not among the games.
        Open,
        // At a token that could not be read between games (a zero byte, a token too long, a
        // string open at its line's end, or the end of the input): the run ends there.
        Ended,
        Stopped, // the run was stopped
        Failed,  // an exception (failure) ended the reading
    };

    std::vector<GameRecord> games;
    std::vector<std::int32_t> moves;
    std::vector<NodeKey> keys; // the key of the position after each of moves
    std::vector<String> reports;
    End end = End::Clean;
    Place resume;                              // Open
    std::int64_t endReadTo = 0;                // Ended, Stopped: what was read of the input
    TokenFailure failure = TokenFailure::None; // Ended: why the token could not be read
    std::int32_t failLine = 0;                 // Ended: where that token began
    std::int32_t failColumn = 0;
    std::string failToken; // Ended: what was read of it
    String failFile;       // Ended: the file the scanner stood in
    int failFileNumber = 0;
    bool failFileChecksRest = false;
    std::exception_ptr exception; // Failed

    void Clear()
    {
        games.clear();
        moves.clear();
        keys.clear();
        reports.clear();
        end = End::Clean;
    }

    // As a new result, keeping the room of its lists for the next chunk.
    void Reuse()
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
};

// The text of one chunk from a place in it on. What follows it is held back, unless the input
// ends with it.
class OneChunk : public PGNTextSource {
public:
    OneChunk(const Chunk& chunk, std::size_t from) : m_chunk(chunk), m_pos(from) {}

    Status Next(TextPiece& piece) override
    {
        const std::size_t size = m_chunk.text.size();
        if (m_pos < size) {
            piece.data = m_chunk.text.data() + m_pos;
            piece.size = static_cast<int>(std::min<std::size_t>(BlockSize, size - m_pos));
            piece.offset = m_chunk.offset + static_cast<std::int64_t>(m_pos);
            piece.opensFile = false;
            m_pos += static_cast<std::size_t>(piece.size);
            return Status::Piece;
        }
        if (!m_chunk.last) return Status::HeldBack;
        if (m_chunk.endOpensFile && !m_endOpened) {
            m_endOpened = true;
            piece = {nullptr, 0, m_chunk.offset + static_cast<std::int64_t>(size), true,
                     &m_chunk.endFileName};
            return Status::Piece;
        }
        return Status::End;
    }

private:
    const Chunk& m_chunk;
    std::size_t m_pos;
    bool m_endOpened = false;
};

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

// Reads games as PGNFilter reads them and records what the filter makes of each, for the
// worker thread to add them to the tree. Commits nothing and replays nothing.
class ChunkParser : public PGNParser {
public:
    ChunkParser(const GameSelection& selection, std::int32_t loadDepth,
                const std::atomic<bool>* halt)
        : m_selection(selection), m_loadDepth(loadDepth)
    {
        m_stopFlag = halt;
    }

    // A parsing thread: the games of one chunk, read as if a game started at its first token.
    void ReadChunk(const Chunk& chunk, ChunkResult& out)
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

    // Reading in order: starts at a place where the first token of a game is to be read.
    void StartAt(PGNTextSource& source, const Chunk& chunk, const Place& place)
    {
        scanner.SetTextSource(&source, chunk.fileName, place.line, place.column);
        SetFile(chunk);
        ReadToken();
    }
    // The file of chunk is the one being read.
    void SetFile(const Chunk& chunk)
    {
        m_fileNumber = chunk.file;
        m_checksRest = chunk.checksRest;
    }
    bool AtEnd() const { return scanner.failed; }
    std::int64_t GameStart() const { return scanner.TokenOffset(); }
    std::int64_t ReadToNow() const { return ReadTo(scanner, token); }
    // Reads the game whose first token is the current one into out (its only game), and then
    // the first token of the next game. out.end is Stopped when a stop cut the game off.
    void ReadOne(ChunkResult& out)
    {
        out.Clear();
        const bool ended = ReadRecordedGame(out);
        if (Stopping()) {
            out.end = ChunkResult::End::Stopped;
            return;
        }
        if (ended) ReadToken();
    }
    // The end of a run at a token that could not be read.
    void DescribeEnd(ChunkResult& out) const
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
    // Reads the one game whose first token is at the start of source again, for its tags.
    void ReadForTags(PGNTextSource& source, const String& fileName, const GameRecord& game)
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

    bool AcceptGame(int gamePlies) override
    {
        GameRecord& g = m_out->games.back();
        return m_selection.Accept(gamePlies, white, black, g.engineInGame, g.engineIsWhite,
                                  g.engineIsBlack);
    }
    void CommitGame() override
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
    void ReportError(const String& report) override
    {
        GameRecord& g = m_out->games.back();
        g.outcome = Outcome::Failed;
        g.report = static_cast<std::int32_t>(m_out->reports.size());
        m_out->reports.push_back(report);
    }

private:
    Place Here() const { return {scanner.Offset(), scanner.line, scanner.column}; }

    // One game from the current token on, as a record of out; ReadGame's result.
    bool ReadRecordedGame(ChunkResult& out)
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

    GameSelection m_selection;
    std::int32_t m_loadDepth;
    ChunkResult* m_out = nullptr;
    int m_fileNumber = 0;
    bool m_checksRest = false;
};

// The text of the chunks from a place in one of them on, in order, waiting for those the
// reader has yet to cut (waitChunk gives the chunk of an index, null when the run is being
// stopped); entered(index) says that the chunks before are left behind. The parser is told
// the number of the file it reads in.
class ChunksInOrder : public PGNTextSource {
public:
    ChunksInOrder(std::function<std::shared_ptr<Chunk>(std::int64_t)> waitChunk,
                  std::function<void(std::int64_t)> entered, ChunkParser& parser)
        : m_waitChunk(std::move(waitChunk)), m_entered(std::move(entered)), m_parser(parser)
    {
    }

    void Start(std::shared_ptr<Chunk> chunk, std::int64_t offset)
    {
        m_chunk = std::move(chunk);
        m_pos = static_cast<std::size_t>(offset - m_chunk->offset);
        m_endOpened = false;
    }

    Status Next(TextPiece& piece) override;

private:
    std::function<std::shared_ptr<Chunk>(std::int64_t)> m_waitChunk;
    std::function<void(std::int64_t)> m_entered;
    ChunkParser& m_parser;
    std::shared_ptr<Chunk> m_chunk;
    std::size_t m_pos = 0;
    bool m_endOpened = false;
};

// "[" at the start of a line after a line that is no tag pair (a blank line, the end of a
// move text): where a game seems to start. Returns its index in text, found at or after
// from, or 0 when there is none yet; searched tells where to look again once text has grown.
std::size_t FindGameStart(const std::string& text, std::size_t from, std::size_t& searched)
{
    const char* t = text.data();
    const std::size_t size = text.size();
    std::size_t q = from;
    while (q + 1 < size) {
        const void* nl = std::memchr(t + q, '\n', size - 1 - q);
        if (!nl) break;
        q = static_cast<std::size_t>(static_cast<const char*>(nl) - t);
        if (t[q + 1] == '[') {
            std::size_t lineStart = q;
            while (lineStart > 0 && t[lineStart - 1] != '\n') --lineStart;
            if (lineStart == q || t[lineStart] != '[') return q + 1;
        }
        ++q;
    }
    // A line feed as the last character is looked at again when the text goes on.
    searched = size > 0 ? size - 1 : 0;
    return 0;
}

// The line and column after text, from those at its start; both advance modulo 2^32, as the
// scanner's do.
void Advance(std::int32_t& line, std::int32_t& column, const char* text, std::size_t size)
{
    const std::size_t lines = static_cast<std::size_t>(std::count(text, text + size, '\n'));
    if (lines == 0) {
        column = static_cast<std::int32_t>(static_cast<std::uint32_t>(column) +
                                           static_cast<std::uint32_t>(size));
        return;
    }
    line = static_cast<std::int32_t>(static_cast<std::uint32_t>(line) +
                                     static_cast<std::uint32_t>(lines));
    const char* lastFeed = text + size - 1;
    while (*lastFeed != '\n') --lastFeed;
    column = static_cast<std::int32_t>(1 + (text + size - 1 - lastFeed));
}

} // namespace

struct ParallelImport::State {
    explicit State(PGNFilter& f)
        : filter(f), selection(f.Selection()), loadDepth(f.loadDepth),
          jobs(std::max<std::int32_t>(1, f.jobs)),
          chunkSize(static_cast<std::size_t>(std::max<std::int32_t>(1, f.chunkSize))),
          cutAtGameStarts(f.cutAtGameStarts), window(2 * static_cast<std::int64_t>(jobs) + 2),
          decodeLimits(f.DecodeLimits())
    {
    }

    PGNFilter& filter;
    const GameSelection selection;
    const std::int32_t loadDepth;
    const std::int32_t jobs;
    const std::size_t chunkSize;
    const bool cutAtGameStarts;
    // Chunks cut and not yet passed by the worker thread, at most: what the threads may run
    // ahead of the tree.
    const std::int64_t window;
    const DecodeAhead::Limits decodeLimits;

    PGNScanner input; // the reader's: the filter hands its input over
    // Decodes the compressed files of the list side by side, ahead of the reader.
    std::unique_ptr<DecodeAhead> ahead;
    std::int64_t lastRawBytes = 0;

    // Chunk texts and results the tree's thread is done with, kept for the reader and the
    // parsing threads to fill again: freeing them there would hand their memory back to the
    // threads' heaps, which the allocator then trims on the tree's thread, and the next chunk
    // would fault it in anew. Declared before everything holding chunks, so that it outlives
    // them. A few of each are enough: chunks are let go one at a time, about as fast as new
    // ones are made, and every spare kept is a megabyte or two held.
    std::mutex spareMutex;
    std::vector<std::string> spareTexts;
    std::vector<std::unique_ptr<ChunkResult>> spareResults; // under mutex, not spareMutex
    static constexpr std::size_t SpareCount = 4;

    std::mutex mutex;
    std::condition_variable space;       // for the reader: chunks passed, a settle or an abort
    std::condition_variable chunkReady;  // a chunk cut, the reader done, or an abort
    std::condition_variable resultReady; // a chunk's games read, the reader done, or an abort
    std::deque<std::shared_ptr<Chunk>> chunks; // from index firstChunk on
    std::int64_t firstChunk = 0;
    std::int64_t produced = 0;
    bool readerDone = false;
    std::exception_ptr failure; // of the reader
    std::vector<FoundProblem> problems;
    std::int64_t nextToParse = 0;
    std::map<std::int64_t, std::unique_ptr<ChunkResult>> results;
    bool abort = false;
    int settleFile = -1;           // the reader reads to the end of this file, keeping no text
    std::atomic<bool> halt{false}; // stops the parsing threads within their games

    std::thread reader;
    std::vector<std::thread> parsers;

    // How to find the tags of the last game added: its chunk and first token, or the game
    // that `again` read last.
    std::shared_ptr<Chunk> lastChunk;
    GameRecord lastGame;
    bool lastFromAgain = false;

    void Start()
    {
        // The file open already (Prepare opened it) is decoded on a decoder thread too, and
        // the files after it are opened and decoded there while the reader is at earlier ones.
        // When that file could not be opened, the input ends there: no later file is touched.
        if (filter.decoders >= 0) ahead = DecodeAhead::ForScanner(input, decodeLimits);
        reader = std::thread([this] { ReaderLoop(); });
        for (std::int32_t i = 0; i < jobs; ++i) parsers.emplace_back([this] { ParserLoop(); });
    }

    void Halt()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            abort = true;
            halt.store(true, std::memory_order_relaxed);
        }
        if (ahead) ahead->Stop();
        space.notify_all();
        chunkReady.notify_all();
        resultReady.notify_all();
    }

    void Join()
    {
        if (reader.joinable()) reader.join();
        for (std::thread& t : parsers)
            if (t.joinable()) t.join();
        if (ahead) ahead->Join();
    }

    // The reader thread.
    void ReaderLoop()
    {
        try {
            ReadInput();
        } catch (const DecodingStopped&) {
            // The run is being stopped.
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            failure = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            readerDone = true;
        }
        chunkReady.notify_all();
        resultReady.notify_all();
    }

    std::shared_ptr<Chunk> NewChunk(std::int64_t offset, const String& fileName, bool opensFile,
                                    std::int32_t line, std::int32_t column)
    {
        // Its text goes back to the spares when the last holder lets the chunk go.
        std::shared_ptr<Chunk> chunk(new Chunk, [this](Chunk* gone) {
            {
                std::lock_guard<std::mutex> lock(spareMutex);
                if (spareTexts.size() < SpareCount) spareTexts.push_back(std::move(gone->text));
            }
            delete gone;
        });
        {
            std::lock_guard<std::mutex> lock(spareMutex);
            if (!spareTexts.empty()) {
                chunk->text = std::move(spareTexts.back());
                spareTexts.pop_back();
                chunk->text.clear();
            }
        }
        chunk->offset = offset;
        chunk->file = input.FilesOpened();
        chunk->fileName = fileName;
        chunk->opensFile = opensFile;
        chunk->checksRest = input.file && input.file->ChecksRest();
        chunk->line = line;
        chunk->column = column;
        // Room for the blocks a chunk of the usual size takes, so it grows without copies.
        if (chunkSize >= static_cast<std::size_t>(BlockSize))
            chunk->text.reserve(chunkSize + BlockSize);
        return chunk;
    }

    void Emit(std::shared_ptr<Chunk> chunk)
    {
        chunk->rawStart = lastRawBytes;
        chunk->rawBytes = lastRawBytes = input.BytesRead();
        {
            std::lock_guard<std::mutex> lock(mutex);
            chunk->index = produced++;
            chunks.push_back(std::move(chunk));
        }
        chunkReady.notify_all();
    }

    // Cuts chunk at cut (0 < cut < its size) and returns the rest as the next chunk.
    std::shared_ptr<Chunk> Split(Chunk& chunk, std::size_t cut)
    {
        std::int32_t line = chunk.line;
        std::int32_t column = chunk.column;
        Advance(line, column, chunk.text.data(), cut);
        auto rest = NewChunk(chunk.offset + static_cast<std::int64_t>(cut), chunk.fileName, false,
                             line, column);
        rest->file = chunk.file;
        rest->checksRest = chunk.checksRest;
        rest->text.append(chunk.text, cut, std::string::npos);
        chunk.text.resize(cut);
        return rest;
    }

    // Where to cut chunk, or 0 for not yet.
    std::size_t CutOf(const Chunk& chunk, std::size_t& searched) const
    {
        const std::size_t size = chunk.text.size();
        if (!cutAtGameStarts) return size > chunkSize ? chunkSize : 0;
        if (size < chunkSize) return 0;
        const std::size_t cut =
            FindGameStart(chunk.text, std::max(searched, chunkSize - 1), searched);
        if (cut) return cut;
        // No game start for long (a huge comment, a game of millions of moves): cut at a line
        // start all the same, to keep the memory bounded. Reading again in order mends it.
        if (size < 2 * chunkSize + BlockSize) return 0;
        const void* lastFeed = memrchr(chunk.text.data(), '\n', size - 1);
        if (lastFeed)
            return static_cast<std::size_t>(static_cast<const char*>(lastFeed) -
                                            chunk.text.data()) +
                   1;
        return size - 1;
    }

    void ReadInput()
    {
        std::vector<char> block(BlockSize);
        std::shared_ptr<Chunk> current =
            NewChunk(0, input.fileName, false, input.line, input.column);
        std::int64_t total = 0;
        std::size_t knownProblems = 0;
        std::size_t searched = 0;
        int files = input.FilesOpened();
        for (;;) {
            int settle;
            {
                std::unique_lock<std::mutex> lock(mutex);
                space.wait(lock, [this] {
                    return abort || settleFile >= 0 || produced - firstChunk < window;
                });
                settle = settleFile;
                if (abort && settle < 0) return;
            }
            if (settle >= 0 && input.FilesOpened() > settle) return;
            const int n = input.ReadBlock(block.data());
            const bool opened = input.FilesOpened() != files;
            files = input.FilesOpened();
            if (input.FileProblems().size() > knownProblems) {
                std::lock_guard<std::mutex> lock(mutex);
                for (; knownProblems < input.FileProblems().size(); ++knownProblems)
                    problems.push_back({input.FileProblems()[knownProblems],
                                        input.ProblemPlaces()[knownProblems], total});
            }
            if (settle >= 0) {
                if (n == 0 || input.FilesOpened() > settle) return;
                continue;
            }
            if (n == 0) {
                current->last = true;
                if (opened) {
                    current->endOpensFile = true;
                    current->endFileName = input.fileName;
                }
                Emit(std::move(current));
                return;
            }
            if (opened) {
                if (current->text.empty()) {
                    current->file = files;
                    current->fileName = input.fileName;
                    current->checksRest = input.file && input.file->ChecksRest();
                    current->line = current->column = 1;
                } else {
                    Emit(std::move(current));
                    current = NewChunk(total, input.fileName, true, 1, 1);
                }
                searched = 0;
            }
            current->text.append(block.data(), static_cast<std::size_t>(n));
            total += n;
            for (std::size_t cut; (cut = CutOf(*current, searched)) != 0;) {
                std::shared_ptr<Chunk> rest = Split(*current, cut);
                Emit(std::move(current));
                current = std::move(rest);
                searched = 0;
            }
        }
    }

    // A parsing thread.
    void ParserLoop()
    {
        ChunkParser parser(selection, loadDepth, &halt);
        for (;;) {
            std::shared_ptr<Chunk> chunk;
            std::unique_ptr<ChunkResult> result;
            {
                std::unique_lock<std::mutex> lock(mutex);
                chunkReady.wait(lock, [this] {
                    return abort || readerDone || std::max(nextToParse, firstChunk) < produced;
                });
                if (abort) return;
                nextToParse = std::max(nextToParse, firstChunk); // passed without its result
                if (nextToParse >= produced) return;             // readerDone: nothing more comes
                chunk = chunks[static_cast<std::size_t>(nextToParse - firstChunk)];
                ++nextToParse;
                if (!spareResults.empty()) {
                    result = std::move(spareResults.back());
                    spareResults.pop_back();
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
                std::lock_guard<std::mutex> lock(mutex);
                if (chunk->index >= firstChunk) results[chunk->index] = std::move(result);
            }
            resultReady.notify_one();
        }
    }

    bool Stopped() const { return filter.stop.load(std::memory_order_acquire); }

    // The chunk of the given index, waiting for the reader; null when the input has no such
    // chunk or the run is being stopped.
    std::shared_ptr<Chunk> WaitChunk(std::int64_t index)
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            if (failure) std::rethrow_exception(failure);
            if (index < produced && index >= firstChunk)
                return chunks[static_cast<std::size_t>(index - firstChunk)];
            if (readerDone || abort || Stopped()) return nullptr;
            chunkReady.wait_for(lock, StopPoll);
        }
    }

    // The result of the chunk of the given index, waiting for its thread; null when the run is
    // being stopped. The result stays until Release passes it.
    ChunkResult* WaitResult(std::int64_t index)
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            const auto found = results.find(index);
            if (found != results.end()) {
                if (found->second->end == ChunkResult::End::Failed)
                    std::rethrow_exception(found->second->exception);
                return found->second.get();
            }
            if (failure && index >= produced) std::rethrow_exception(failure);
            if (Stopped() || abort) return nullptr;
            resultReady.wait_for(lock, StopPoll);
        }
    }

    // The index of the chunk holding offset, or -1 when it has been passed.
    std::int64_t ChunkIndexOf(std::int64_t offset)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto after = std::upper_bound(
            chunks.begin(), chunks.end(), offset,
            [](std::int64_t o, const std::shared_ptr<Chunk>& c) { return o < c->offset; });
        if (after == chunks.begin()) return -1;
        return firstChunk + (after - chunks.begin()) - 1;
    }

    // The worker thread is done with the chunks before index: their text and results go.
    void Release(std::int64_t index)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (index <= firstChunk) return;
            std::int64_t bytes = -1;
            while (firstChunk < index && !chunks.empty()) {
                bytes = chunks.front()->rawBytes;
                chunks.pop_front();
                ++firstChunk;
            }
            const auto passed = results.lower_bound(index);
            for (auto r = results.begin(); r != passed && spareResults.size() < SpareCount; ++r)
                spareResults.push_back(std::move(r->second));
            results.erase(results.begin(), passed);
            if (bytes >= 0) filter.m_parallelBytes.store(bytes, std::memory_order_relaxed);
        }
        space.notify_one();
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

PGNTextSource::Status ChunksInOrder::Next(TextPiece& piece)
{

    bool opens = false;
    while (m_pos >= m_chunk->text.size()) {
        if (m_chunk->last) {
            if (m_chunk->endOpensFile && !m_endOpened) {
                m_endOpened = true;
                piece = {nullptr, 0,
                         m_chunk->offset + static_cast<std::int64_t>(m_chunk->text.size()), true,
                         &m_chunk->endFileName};
                return Status::Piece;
            }
            return Status::End;
        }
        std::shared_ptr<Chunk> next = m_waitChunk(m_chunk->index + 1);
        if (!next) return Status::HeldBack; // the run is being stopped
        m_chunk = std::move(next);
        m_pos = 0;
        opens = m_chunk->opensFile;
        m_parser.SetFile(*m_chunk);
        m_entered(m_chunk->index);
    }
    piece.data = m_chunk->text.data() + m_pos;
    piece.size = static_cast<int>(std::min<std::size_t>(BlockSize, m_chunk->text.size() - m_pos));
    piece.offset = m_chunk->offset + static_cast<std::int64_t>(m_pos);
    piece.opensFile = opens;
    piece.fileName = &m_chunk->fileName;
    m_pos += static_cast<std::size_t>(piece.size);
    return Status::Piece;
}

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
        {
            std::lock_guard<std::mutex> lock(mutex);
            settleFile = end->failFileNumber;
        }
        space.notify_one();
        if (reader.joinable()) reader.join();
    }
    Halt();
    Join();

    std::vector<InputProblem> met;
    for (const FoundProblem& p : problems)
        if (p.trigger <= readTo) met.push_back(p.problem);
    if (message) {
        for (const FoundProblem& p : problems) {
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
        filter.m_parallelBytes.store(input.BytesRead(), std::memory_order_relaxed);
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
    filter.scanner.HandInputTo(s.input);
    s.Start();
    s.Merge();
}
