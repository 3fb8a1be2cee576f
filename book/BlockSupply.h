#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <thread>

// Blocks of memory made ready ahead of use on a thread of its own: each is allocated and has
// every page written once, so that the thread that fills it later meets no page faults there
// (the kernel's zeroing of fresh pages is a tenth of the time of a thread adding nodes to a
// large tree). One block at most waits to be taken; taking it asks for the next, so the
// memory held ahead stays one block.
//
// A block is allocated as ::operator new(bytes, std::align_val_t{align}) and is the taker's
// to free the same way. Its contents are unspecified (zero bytes, in practice). Should the
// thread not start or an allocation fail, Take has nothing to give and the taker allocates
// for itself: nothing but the speed depends on the supply.
class BlockSupply {
public:
    BlockSupply(std::size_t bytes, std::size_t align) : m_bytes(bytes), m_align(align)
    {
        try {
            m_thread = std::thread([this] {
                Run();
                std::lock_guard<std::mutex> lock(m_mutex);
                m_ended = true;
                m_done.notify_all();
            });
        } catch (...) {
            m_ended = true; // no thread: every Take gives nothing
        }
    }
    BlockSupply(const BlockSupply&) = delete;
    BlockSupply& operator=(const BlockSupply&) = delete;
    ~BlockSupply()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable()) m_thread.join();
        if (m_ready) ::operator delete (m_ready, std::align_val_t{m_align});
    }

    std::size_t BlockBytes() const { return m_bytes; }
    std::size_t Alignment() const { return m_align; }

    // The block made ready, or nullptr when none is ready yet; asks for the next one.
    void* Take()
    {
        void* block;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            block = m_ready;
            m_ready = nullptr;
            if (block) ++m_taken;
        }
        if (block) m_wake.notify_one();
        return block;
    }

    // Waits until a block is ready; false when none will come (no thread, out of memory).
    bool WaitReady()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_ready != nullptr || m_ended; });
        return m_ready != nullptr;
    }

    // Blocks taken so far, for measuring.
    std::size_t Taken()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_taken;
    }

private:
    // Pages are written this far apart: the smallest page there is, so every page of the block
    // is met whatever the system's page size.
    static constexpr std::size_t PageBytes = 4096;

    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || m_ready == nullptr; });
            if (m_stop) return;
            lock.unlock();
            void* block = nullptr;
            try {
                block = ::operator new (m_bytes, std::align_val_t{m_align});
            } catch (const std::bad_alloc&) {
                // Out of memory here is the taker's to meet, on its own allocation.
            }
            if (block) {
                auto* bytes = static_cast<volatile unsigned char*>(block);
                for (std::size_t at = 0; at < m_bytes; at += PageBytes) bytes[at] = 0;
            }
            lock.lock();
            if (!block) return; // no more from here
            m_ready = block;
            m_done.notify_all();
        }
    }

    const std::size_t m_bytes;
    const std::size_t m_align;
    std::mutex m_mutex;
    std::condition_variable m_wake; // the thread: a block was taken, or stop
    std::condition_variable m_done; // WaitReady: a block is ready, or the thread has ended
    void* m_ready = nullptr;
    std::size_t m_taken = 0;
    bool m_stop = false;
    bool m_ended = false;
    std::thread m_thread;
};
