#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/String.h"
#include "pgn/DecodeAhead.h"
#include "pgn/PGNScanner.h"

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
    std::int64_t line = 1; // of text[0]
    std::int64_t column = 1;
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

// "[" at the start of a line after a line that is no tag pair (a blank line, the end of a
// move text): where a game seems to start. Returns its index in text, found at or after
// from, or 0 when there is none yet; searched tells where to look again once text has grown.
std::size_t FindGameStart(const std::string& text, std::size_t from, std::size_t& searched);

// The line and column after text, from those at its start.
void AdvancePlace(std::int64_t& line, std::int64_t& column, const char* text, std::size_t size);

// The chunking of a parallel import: a thread of its own reads the input (the files of the
// list one after the other, the compressed ones decoded ahead by DecodeAhead), applies the
// text-mode rules and cuts the text into chunks, numbered from 0 in the order of the input.
// It runs at most window chunks ahead of the last Release, so that the memory stays bounded
// however far the tree's thread falls behind. The input is handed to Input() before Start.
class ChunkReader {
public:
    struct Settings {
        std::size_t chunkSize = 1 << 20;
        // false: cut at exactly chunkSize bytes, wherever that falls.
        bool cutAtGameStarts = true;
        std::int64_t window = 4;
        // Decode the compressed files ahead, on threads of their own (else in the reader).
        bool decodeAhead = true;
        DecodeAhead::Limits decodeLimits;
    };

    explicit ChunkReader(const Settings& settings) : m_settings(settings) {}
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;

    PGNScanner& Input() { return m_input; }
    void Start();
    // Ends the reading soon (waiters wake with no chunk) and the decoding with it.
    void Halt();
    void Join();
    // Reads on, keeping no text, to the end of the given file (for the damage the rest of a
    // compressed file may hold), then waits for the reader to end. Call before Halt.
    void Settle(int file);

    // The chunk of the given index, waiting for the reader; null when the input has no such
    // chunk or the reading was halted or stop is set. Rethrows what ended the reader.
    std::shared_ptr<Chunk> Wait(std::int64_t index, const std::atomic<bool>& stop);
    // For the parsing threads: the next chunk that none of them has taken and that has not
    // been passed; null once no more will come.
    std::shared_ptr<Chunk> NextToParse();
    // Rethrows what ended the reader when the chunk of that index can no longer come.
    void RethrowIfNeverCut(std::int64_t index);
    // The index of the chunk holding offset, or -1 when it has been passed.
    std::int64_t IndexOf(std::int64_t offset);
    // The chunks before index are passed: their text goes and the reader may cut as many
    // more. Returns the bytes taken from the files up to the last chunk that went, or -1 when
    // none did.
    std::int64_t Release(std::int64_t index);

    // After Join: the file problems the reader met, and what it took from the files.
    const std::vector<FoundProblem>& Problems() const { return m_problems; }
    std::int64_t BytesRead() const { return m_input.BytesRead(); }

private:
    void ReaderLoop();
    void ReadInput();
    std::shared_ptr<Chunk> NewChunk(std::int64_t offset, const String& fileName, bool opensFile,
                                    std::int64_t line, std::int64_t column);
    void Emit(std::shared_ptr<Chunk> chunk);
    // Cuts chunk at cut (0 < cut < its size) and returns the rest as the next chunk.
    std::shared_ptr<Chunk> Split(Chunk& chunk, std::size_t cut);
    // Where to cut chunk, or 0 for not yet.
    std::size_t CutOf(const Chunk& chunk, std::size_t& searched) const;

    const Settings m_settings;
    PGNScanner m_input; // the filter hands its input over
    std::unique_ptr<DecodeAhead> m_ahead;
    std::int64_t m_lastRawBytes = 0;

    // Chunk texts the tree's thread is done with, kept for the reader to fill again: freeing
    // them there would hand their memory back to the threads' heaps, which the allocator then
    // trims on the tree's thread, and the next chunk would fault it in anew. Declared before
    // everything holding chunks, so that it outlives them. A few are enough: chunks are let go
    // one at a time, about as fast as new ones are made, and every spare kept is a megabyte or
    // two held.
    std::mutex m_spareMutex;
    std::vector<std::string> m_spareTexts;
    static constexpr std::size_t SpareCount = 4;

    std::mutex m_mutex;
    std::condition_variable m_space;      // for the reader: chunks passed, a settle or a halt
    std::condition_variable m_chunkReady; // a chunk cut, the reader done, or a halt
    std::deque<std::shared_ptr<Chunk>> m_chunks; // from index m_firstChunk on
    std::int64_t m_firstChunk = 0;
    std::int64_t m_produced = 0;
    std::int64_t m_nextToParse = 0;
    bool m_readerDone = false;
    bool m_halted = false;
    int m_settleFile = -1; // the reader reads to the end of this file, keeping no text
    std::exception_ptr m_failure;
    std::vector<FoundProblem> m_problems;

    std::thread m_reader;
};
