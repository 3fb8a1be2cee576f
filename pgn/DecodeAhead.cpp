#include "pgn/DecodeAhead.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

#include "pgn/PGNScanner.h"

namespace {

// What one Read of a decoder gave, with the stream's state right after it.
struct DecodedBlock {
    std::unique_ptr<char[]> data;
    int size = 0; // 0: the stream's end (or where it could be read no further)
    std::int64_t rawBytes = 0;
    bool damaged = false;
    String failure;
};

// One file of the list, from its opening until the reader is done with it.
struct FileSlot {
    enum class State { Opening, Open, NotOpened };
    int number = 0;
    String name;
    State state = State::Opening;
    // Owned by the decoder thread that has the slot busy, else by whoever holds the lock.
    std::unique_ptr<PGNInput> input;
    bool compressed = false;
    std::int64_t openedRawBytes = 0; // what the stream counted before its first Read
    bool busy = false;               // a decoder thread is opening it or reading a block of it
    bool finished = false;           // the block of the stream's end is queued
    bool abandoned = false;          // the reader is done with it: decoding it is wasted
    std::deque<DecodedBlock> blocks;
    std::exception_ptr failure; // thrown by the decoder; the reader gets it after the blocks
};

} // namespace

struct DecodeAhead::Shared {
    std::mutex mutex;
    std::condition_variable work;  // for the decoder threads: room in a queue, a file taken
    std::condition_variable ready; // for the reader: a block decoded, a file opened
    // The files opened or being opened and not yet done with, in the order of the list.
    std::deque<std::shared_ptr<FileSlot>> slots;
    Limits limits;
    std::vector<String> list;
    std::size_t listPos = 0; // of the next name not yet given a slot
    int nextNumber = 0;       // its number
    bool listEnded = false;   // no further file is opened ahead
    bool stopped = false;

    // Under the lock: the earliest file with something to do, opening a further one when
    // there is room; null when there is nothing to do.
    std::shared_ptr<FileSlot> PickWork()
    {
        for (const std::shared_ptr<FileSlot>& slot : slots) {
            if (slot->busy || slot->abandoned) continue;
            if (slot->state == FileSlot::State::Opening) return slot;
            if (slot->state == FileSlot::State::Open && slot->compressed && !slot->finished &&
                slot->blocks.size() < static_cast<std::size_t>(limits.blocksAhead))
                return slot;
        }
        if (listEnded || slots.size() >= static_cast<std::size_t>(limits.filesAhead))
            return nullptr;
        // The next file only once the one before it has been opened.
        if (!slots.empty() && slots.back()->state != FileSlot::State::Open) return nullptr;
        if (listPos >= list.size()) {
            listEnded = true;
            ready.notify_all(); // a reader may wait for a file that is not coming
            return nullptr;
        }
        auto slot = std::make_shared<FileSlot>();
        slot->number = nextNumber++;
        slot->name = list[listPos++];
        slots.push_back(slot);
        return slot;
    }

    // Under the lock: from here on the reader opens every file itself.
    void EndLookingAhead()
    {
        listEnded = true;
        for (const std::shared_ptr<FileSlot>& slot : slots) slot->abandoned = true;
        slots.clear();
        work.notify_all();
    }

    void Remove(const std::shared_ptr<FileSlot>& slot)
    {
        slot->abandoned = true;
        const auto at = std::find(slots.begin(), slots.end(), slot);
        if (at != slots.end()) slots.erase(at);
        work.notify_all();
    }
};

namespace {

// A compressed file as decoded ahead: hands out the decoder's blocks in order, with the
// stream's state as it stood after each.
class AheadInput : public PGNInput {
public:
    AheadInput(std::shared_ptr<DecodeAhead::Shared> shared, std::shared_ptr<FileSlot> slot,
               std::int64_t rawBytes)
        : m_shared(std::move(shared)), m_slot(std::move(slot))
    {
        m_rawBytes = rawBytes;
    }
    ~AheadInput() override
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->Remove(m_slot);
    }

    int Read(char* out, int size) override
    {
        while (m_pos == m_block.size) {
            if (m_ended) return 0;
            NextBlock();
        }
        const int n = std::min(size, m_block.size - m_pos);
        std::copy(m_block.data.get() + m_pos, m_block.data.get() + m_pos + n, out);
        m_pos += n;
        return n;
    }
    void CheckRest() override
    {
        while (!m_ended) NextBlock();
    }
    bool ChecksRest() const override { return true; }

private:
    void NextBlock()
    {
        {
            DecodeAhead::Shared& s = *m_shared;
            std::unique_lock<std::mutex> lock(s.mutex);
            s.ready.wait(lock,
                         [&] { return s.stopped || !m_slot->blocks.empty() || m_slot->failure; });
            if (s.stopped) throw DecodingStopped{};
            if (m_slot->blocks.empty()) std::rethrow_exception(m_slot->failure);
            // A decoder waits for room only when the queue is full.
            const bool wasFull =
                m_slot->blocks.size() >= static_cast<std::size_t>(s.limits.blocksAhead);
            m_block = std::move(m_slot->blocks.front());
            m_slot->blocks.pop_front();
            if (wasFull) s.work.notify_one();
        }
        m_pos = 0;
        m_rawBytes = m_block.rawBytes;
        if (m_block.damaged && !m_damaged) {
            m_damaged = true;
            m_failure = m_block.failure;
        }
        if (m_block.size == 0) m_ended = true;
    }

    std::shared_ptr<DecodeAhead::Shared> m_shared;
    std::shared_ptr<FileSlot> m_slot;
    DecodedBlock m_block;
    int m_pos = 0;
    bool m_ended = false;
};

} // namespace

DecodeAhead::DecodeAhead(const std::vector<String>& list, std::size_t listPos, int firstNumber,
                         const Limits& limits)
    : m_shared(std::make_shared<Shared>()), m_threadCount(std::max(1, limits.threads))
{
    Shared& s = *m_shared;
    s.limits = limits;
    s.limits.filesAhead = std::max(1, limits.filesAhead);
    s.limits.blocksAhead = std::max(1, limits.blocksAhead);
    s.list = list;
    s.listPos = listPos;
    s.nextNumber = firstNumber;
}

DecodeAhead::~DecodeAhead()
{
    if (m_scanner) m_scanner->ahead = nullptr;
    Stop();
    Join();
}

std::unique_ptr<PGNInput> DecodeAhead::Adopt(std::unique_ptr<PGNInput> input)
{
    if (!input || !input->ChecksRest()) return input;
    Shared& s = *m_shared;
    input->DecodeOnThreads(s.limits.threads);
    const std::int64_t rawBytes = input->RawBytes();
    auto slot = std::make_shared<FileSlot>();
    slot->number = s.nextNumber - 1;
    slot->state = FileSlot::State::Open;
    slot->compressed = true;
    slot->input = std::move(input);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.slots.push_front(slot);
    }
    return std::make_unique<AheadInput>(m_shared, std::move(slot), rawBytes);
}

void DecodeAhead::Start()
{
    for (int i = 0; i < m_threadCount; ++i) m_threads.emplace_back([this] { DecoderLoop(); });
}

std::unique_ptr<PGNInput> DecodeAhead::Take(int number)
{
    Shared& s = *m_shared;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.ready.wait(lock, [&] {
        return s.stopped ||
               (!s.slots.empty() && s.slots.front()->state != FileSlot::State::Opening) ||
               (s.slots.empty() && s.listEnded);
    });
    if (s.stopped) throw DecodingStopped{};
    if (s.slots.empty()) return nullptr;
    std::shared_ptr<FileSlot> slot = s.slots.front();
    if (slot->number != number || slot->state == FileSlot::State::NotOpened) {
        // Not opened ahead (or the reader is not where the list says): the reader goes on
        // alone.
        s.EndLookingAhead();
        return nullptr;
    }
    if (!slot->compressed) {
        std::unique_ptr<PGNInput> input = std::move(slot->input);
        s.Remove(slot);
        return input;
    }
    const std::int64_t rawBytes = slot->openedRawBytes;
    return std::make_unique<AheadInput>(m_shared, std::move(slot), rawBytes);
}

void DecodeAhead::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->stopped = true;
    }
    m_shared->work.notify_all();
    m_shared->ready.notify_all();
}

void DecodeAhead::Join()
{
    for (std::thread& t : m_threads)
        if (t.joinable()) t.join();
    m_threads.clear();
}

void DecodeAhead::DecoderLoop()
{
    Shared& s = *m_shared;
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        std::shared_ptr<FileSlot> slot;
        s.work.wait(lock, [&] { return s.stopped || (slot = s.PickWork()) != nullptr; });
        if (s.stopped) return;
        slot->busy = true;
        std::unique_ptr<PGNInput> closed;
        const bool opening = slot->state == FileSlot::State::Opening;
        if (opening) {
            lock.unlock();
            std::unique_ptr<PGNInput> input;
            struct stat st;
            if (::stat(slot->name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                String failure; // the reader meets the failure itself, opening the file again
                input = OpenPGNInput(slot->name, failure);
                if (input) input->DecodeOnThreads(s.limits.threads);
            }
            lock.lock();
            if (input) {
                slot->compressed = input->ChecksRest();
                slot->openedRawBytes = input->RawBytes();
                slot->input = std::move(input);
                slot->state = FileSlot::State::Open;
            } else {
                slot->state = FileSlot::State::NotOpened;
                s.listEnded = true;
            }
        } else {
            lock.unlock();
            DecodedBlock block;
            std::exception_ptr failure;
            try {
                block.data = std::make_unique<char[]>(ReadSize);
                block.size = slot->input->Read(block.data.get(), ReadSize);
                block.rawBytes = slot->input->RawBytes();
                block.damaged = slot->input->Damaged();
                if (block.damaged) block.failure = slot->input->Failure();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            if (failure) {
                slot->failure = failure;
                slot->finished = true;
            } else if (!slot->abandoned) {
                if (block.size == 0) slot->finished = true;
                slot->blocks.push_back(std::move(block));
            }
            if (slot->finished || slot->abandoned) closed = std::move(slot->input);
        }
        slot->busy = false;
        s.ready.notify_all();
        // A file opened: the next one may be opened now, and this one decoded, by any thread.
        // After a block there is nothing new for the others.
        if (opening) s.work.notify_all();
        if (closed) {
            lock.unlock();
            closed.reset();
            lock.lock();
        }
    }
}

std::unique_ptr<DecodeAhead> DecodeAhead::ForScanner(PGNScanner& scanner, const Limits& limits)
{
    if (!scanner.file ||
        (!scanner.file->ChecksRest() && scanner.listPos >= scanner.fileList.size()))
        return nullptr;
    auto ahead = std::make_unique<DecodeAhead>(scanner.fileList, scanner.listPos,
                                               scanner.FilesOpened() + 1, limits);
    scanner.file = ahead->Adopt(std::move(scanner.file));
    scanner.ahead = ahead.get();
    ahead->m_scanner = &scanner;
    ahead->Start();
    return ahead;
}
