#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pgn/ChunkReader.h"
#include "pgn/PGNFilter.h"
#include "pgn/PGNParser.h"

// Where a scanner stands: the offset of the next character, with its line and column.
struct Place {
    std::int64_t offset = 0;
    std::int64_t line = 1;
    std::int64_t column = 1;
};

// Committed: taken by every filter read on the game's own (duplicates are told apart in the
// order of the input, when it is added); Skipped: refused by AcceptGame; Filtered: refused by
// the further filters.
enum class Outcome : std::uint8_t { Committed, Skipped, Filtered, Failed, Dropped };

// What the filter makes of one game read to its end (or to the end of the input).
struct GameRecord {
    std::int64_t start = 0; // offset of the game's first token
    // The furthest offset the scanner had looked at once that token was read: what a run
    // that ends before this game has read of the input.
    std::int64_t readTo = 0;
    std::int64_t line = 1; // of the first token
    std::int64_t column = 1;
    Outcome outcome = Outcome::Dropped;
    std::int32_t result = PGNParser::ResultNone;
    bool engineInGame = false;
    bool engineIsWhite = false;
    bool engineIsBlack = false;
    std::int32_t plies = 0;     // main-line moves
    std::size_t firstMove = 0;  // the moves that reach the tree, in the result's move list
    std::int32_t report = -1;   // its error report, in the result's reports
    std::uint64_t lineHash = 0; // Committed, with noDuplicates: GameSelection::LineHash
    bool undated = false;       // Committed: its date did not decide a date filter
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
    std::int64_t failLine = 0;                 // Ended: where that token began
    std::int64_t failColumn = 0;
    std::string failToken; // Ended: what was read of it
    String failFile;       // Ended: the file the scanner stood in
    int failFileNumber = 0;
    bool failFileChecksRest = false;
    std::exception_ptr exception; // Failed

    void Clear();
    // As a new result, keeping the room of its lists for the next chunk.
    void Reuse();
};

// The text of one chunk from a place in it on. What follows it is held back, unless the input
// ends with it.
class OneChunk : public PGNTextSource {
public:
    OneChunk(const Chunk& chunk, std::size_t from) : m_chunk(chunk), m_pos(from) {}
    Status Next(TextPiece& piece) override;

private:
    const Chunk& m_chunk;
    std::size_t m_pos;
    bool m_endOpened = false;
};

// Reads games as PGNFilter reads them and records what the filter makes of each, for the
// worker thread to add them to the tree. Commits nothing and replays nothing.
class ChunkParser : public PGNParser {
public:
    ChunkParser(const GameSelection& selection, std::int32_t loadDepth,
                const std::atomic<bool>* halt);

    // A parsing thread: the games of one chunk, read as if a game started at its first token.
    void ReadChunk(const Chunk& chunk, ChunkResult& out);

    // Reading in order: starts at a place where the first token of a game is to be read.
    void StartAt(PGNTextSource& source, const Chunk& chunk, const Place& place);
    // The file of chunk is the one being read.
    void SetFile(const Chunk& chunk)
    {
        m_fileNumber = chunk.file;
        m_checksRest = chunk.checksRest;
    }
    bool AtEnd() const { return scanner.failed; }
    std::int64_t GameStart() const { return scanner.TokenOffset(); }
    std::int64_t ReadToNow() const;
    // Reads the game whose first token is the current one into out (its only game), and then
    // the first token of the next game. out.end is Stopped when a stop cut the game off.
    void ReadOne(ChunkResult& out);
    // The end of a run at a token that could not be read.
    void DescribeEnd(ChunkResult& out) const;
    // Reads the one game whose first token is at the start of source again, for its tags.
    void ReadForTags(PGNTextSource& source, const String& fileName, const GameRecord& game);

    bool AcceptGame(int gamePlies) override;
    void EndGame() override;
    void StartGame() override;
    void OtherTag(const char* name, const char* value) override;
    void CommitGame() override;
    void ReportError(const String& report) override;

private:
    Place Here() const { return {scanner.Offset(), scanner.line, scanner.column}; }
    // One game from the current token on, as a record of out; ReadGame's result.
    bool ReadRecordedGame(ChunkResult& out);

    GameSelection m_selection;
    std::int32_t m_loadDepth;
    FilterTags m_tags; // of the game being read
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

// The parsing threads of a parallel import: each takes the next chunk the reader cut, reads
// its games with a ChunkParser of its own and keeps the result until the tree's thread has
// passed the chunk.
class ParsingThreads {
public:
    ParsingThreads(ChunkReader& chunks, const GameSelection& selection, std::int32_t loadDepth)
        : m_chunks(chunks), m_selection(selection), m_loadDepth(loadDepth)
    {
    }
    ParsingThreads(const ParsingThreads&) = delete;
    ParsingThreads& operator=(const ParsingThreads&) = delete;

    void Start(std::int32_t count);
    // Stops the threads within the games they read (the reader is halted on its own).
    void Halt();
    void Join();

    // The result of the chunk of the given index, waiting for its thread; null when the run
    // is being stopped (stop) or halted. The result stays until Release passes it. Rethrows
    // what ended the chunk's reading, or the reader when the chunk can never come.
    ChunkResult* Wait(std::int64_t index, const std::atomic<bool>& stop);
    // The results of the chunks before index go.
    void Release(std::int64_t index);

private:
    void Loop();

    ChunkReader& m_chunks;
    const GameSelection m_selection;
    const std::int32_t m_loadDepth;

    std::mutex m_mutex;
    std::condition_variable m_resultReady;
    std::map<std::int64_t, std::unique_ptr<ChunkResult>> m_results;
    std::int64_t m_released = 0; // results of chunks before it are not kept
    bool m_halted = false;
    // Results the tree's thread is done with, kept for the parsing threads to fill again (as
    // the reader keeps chunk texts).
    std::vector<std::unique_ptr<ChunkResult>> m_spareResults;
    static constexpr std::size_t SpareCount = 4;
    std::atomic<bool> m_halt{false}; // stops the parsing threads within their games

    std::vector<std::thread> m_threads;
};
