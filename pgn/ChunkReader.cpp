#include "pgn/ChunkReader.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

constexpr int BlockSize = PGNScanner::BufferSize;

// How often a wait looks at the owner's stop flag.
constexpr std::chrono::milliseconds StopPoll{10};

} // namespace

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

void AdvancePlace(std::int64_t& line, std::int64_t& column, const char* text, std::size_t size)
{
    const auto lines = static_cast<std::int64_t>(std::count(text, text + size, '\n'));
    if (lines == 0) {
        column += static_cast<std::int64_t>(size);
        return;
    }
    line += lines;
    const char* lastFeed = text + size - 1;
    while (*lastFeed != '\n') --lastFeed;
    column = 1 + (text + size - 1 - lastFeed);
}

void ChunkReader::Start()
{
    // The file open already (Prepare opened it) is decoded on a decoder thread too, and the
    // files after it are opened and decoded there while the reader is at earlier ones. When
    // that file could not be opened, the input ends there: no later file is touched.
    if (m_settings.decodeAhead) m_ahead = DecodeAhead::ForScanner(m_input, m_settings.decodeLimits);
    m_reader = std::thread([this] { ReaderLoop(); });
}

void ChunkReader::Halt()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_halted = true;
    }
    if (m_ahead) m_ahead->Stop();
    m_space.notify_all();
    m_chunkReady.notify_all();
}

void ChunkReader::Join()
{
    if (m_reader.joinable()) m_reader.join();
    if (m_ahead) m_ahead->Join();
}

void ChunkReader::Settle(int file)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_settleFile = file;
    }
    m_space.notify_one();
    if (m_reader.joinable()) m_reader.join();
}

void ChunkReader::ReaderLoop()
{
    try {
        ReadInput();
    } catch (const DecodingStopped&) {
        // The run is being stopped.
    } catch (...) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failure = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_readerDone = true;
    }
    m_chunkReady.notify_all();
}

std::shared_ptr<Chunk> ChunkReader::NewChunk(std::int64_t offset, const String& fileName,
                                             bool opensFile, std::int64_t line, std::int64_t column)
{
    // Its text goes back to the spares when the last holder lets the chunk go.
    std::shared_ptr<Chunk> chunk(new Chunk, [this](Chunk* gone) {
        {
            std::lock_guard<std::mutex> lock(m_spareMutex);
            if (m_spareTexts.size() < SpareCount) m_spareTexts.push_back(std::move(gone->text));
        }
        delete gone;
    });
    {
        std::lock_guard<std::mutex> lock(m_spareMutex);
        if (!m_spareTexts.empty()) {
            chunk->text = std::move(m_spareTexts.back());
            m_spareTexts.pop_back();
            chunk->text.clear();
        }
    }
    chunk->offset = offset;
    chunk->file = m_input.FilesOpened();
    chunk->fileName = fileName;
    chunk->opensFile = opensFile;
    chunk->checksRest = m_input.file && m_input.file->ChecksRest();
    chunk->line = line;
    chunk->column = column;
    // Room for the blocks a chunk of the usual size takes, so it grows without copies.
    if (m_settings.chunkSize >= static_cast<std::size_t>(BlockSize))
        chunk->text.reserve(m_settings.chunkSize + BlockSize);
    return chunk;
}

void ChunkReader::Emit(std::shared_ptr<Chunk> chunk)
{
    chunk->rawStart = m_lastRawBytes;
    chunk->rawBytes = m_lastRawBytes = m_input.BytesRead();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        chunk->index = m_produced++;
        m_chunks.push_back(std::move(chunk));
    }
    m_chunkReady.notify_all();
}

std::shared_ptr<Chunk> ChunkReader::Split(Chunk& chunk, std::size_t cut)
{
    std::int64_t line = chunk.line;
    std::int64_t column = chunk.column;
    AdvancePlace(line, column, chunk.text.data(), cut);
    auto rest = NewChunk(chunk.offset + static_cast<std::int64_t>(cut), chunk.fileName, false, line,
                         column);
    rest->file = chunk.file;
    rest->checksRest = chunk.checksRest;
    rest->text.append(chunk.text, cut, std::string::npos);
    chunk.text.resize(cut);
    return rest;
}

std::size_t ChunkReader::CutOf(const Chunk& chunk, std::size_t& searched) const
{
    const std::size_t chunkSize = m_settings.chunkSize;
    const std::size_t size = chunk.text.size();
    if (!m_settings.cutAtGameStarts) return size > chunkSize ? chunkSize : 0;
    if (size < chunkSize) return 0;
    const std::size_t cut = FindGameStart(chunk.text, std::max(searched, chunkSize - 1), searched);
    if (cut) return cut;
    // No game start for long (a huge comment, a game of millions of moves): cut at a line
    // start all the same, to keep the memory bounded. Reading again in order mends it.
    if (size < 2 * chunkSize + BlockSize) return 0;
    const void* lastFeed = memrchr(chunk.text.data(), '\n', size - 1);
    if (lastFeed)
        return static_cast<std::size_t>(static_cast<const char*>(lastFeed) - chunk.text.data()) + 1;
    return size - 1;
}

void ChunkReader::ReadInput()
{
    std::vector<char> block(BlockSize);
    std::shared_ptr<Chunk> current =
        NewChunk(0, m_input.fileName, false, m_input.line, m_input.column);
    std::int64_t total = 0;
    std::size_t knownProblems = 0;
    std::size_t searched = 0;
    int files = m_input.FilesOpened();
    for (;;) {
        int settle;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_space.wait(lock, [this] {
                return m_halted || m_settleFile >= 0 ||
                       m_produced - m_firstChunk < m_settings.window;
            });
            settle = m_settleFile;
            if (m_halted && settle < 0) return;
        }
        if (settle >= 0 && m_input.FilesOpened() > settle) return;
        const int n = m_input.ReadBlock(block.data());
        const bool opened = m_input.FilesOpened() != files;
        files = m_input.FilesOpened();
        if (m_input.FileProblems().size() > knownProblems) {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (; knownProblems < m_input.FileProblems().size(); ++knownProblems)
                m_problems.push_back({m_input.FileProblems()[knownProblems],
                                      m_input.ProblemPlaces()[knownProblems], total});
        }
        if (settle >= 0) {
            if (n == 0 || m_input.FilesOpened() > settle) return;
            continue;
        }
        if (n == 0) {
            current->last = true;
            if (opened) {
                current->endOpensFile = true;
                current->endFileName = m_input.fileName;
            }
            Emit(std::move(current));
            return;
        }
        if (opened) {
            if (current->text.empty()) {
                current->file = files;
                current->fileName = m_input.fileName;
                current->checksRest = m_input.file && m_input.file->ChecksRest();
                current->line = current->column = 1;
            } else {
                Emit(std::move(current));
                current = NewChunk(total, m_input.fileName, true, 1, 1);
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

std::shared_ptr<Chunk> ChunkReader::Wait(std::int64_t index, const std::atomic<bool>& stop)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_failure) std::rethrow_exception(m_failure);
        if (index < m_produced && index >= m_firstChunk)
            return m_chunks[static_cast<std::size_t>(index - m_firstChunk)];
        if (m_readerDone || m_halted || stop.load(std::memory_order_acquire)) return nullptr;
        m_chunkReady.wait_for(lock, StopPoll);
    }
}

std::shared_ptr<Chunk> ChunkReader::NextToParse()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_chunkReady.wait(lock, [this] {
        return m_halted || m_readerDone || std::max(m_nextToParse, m_firstChunk) < m_produced;
    });
    if (m_halted) return nullptr;
    m_nextToParse = std::max(m_nextToParse, m_firstChunk); // passed without its result
    if (m_nextToParse >= m_produced) return nullptr;       // reader done: nothing more comes
    return m_chunks[static_cast<std::size_t>(m_nextToParse++ - m_firstChunk)];
}

void ChunkReader::RethrowIfNeverCut(std::int64_t index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failure && index >= m_produced) std::rethrow_exception(m_failure);
}

std::int64_t ChunkReader::IndexOf(std::int64_t offset)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto after = std::upper_bound(
        m_chunks.begin(), m_chunks.end(), offset,
        [](std::int64_t o, const std::shared_ptr<Chunk>& c) { return o < c->offset; });
    if (after == m_chunks.begin()) return -1;
    return m_firstChunk + (after - m_chunks.begin()) - 1;
}

std::int64_t ChunkReader::Release(std::int64_t index)
{
    std::int64_t bytes = -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (index <= m_firstChunk) return -1;
        while (m_firstChunk < index && !m_chunks.empty()) {
            bytes = m_chunks.front()->rawBytes;
            m_chunks.pop_front();
            ++m_firstChunk;
        }
    }
    m_space.notify_one();
    return bytes;
}
