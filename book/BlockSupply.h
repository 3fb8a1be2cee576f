#pragma once

#include <condition_variable>
#include <array>
#include <cstddef>
#include <mutex>
#include <new>
#include <thread>

// Blocks of memory made ready ahead of use on a thread of its own: each is allocated and has
// every page written once, so that the thread that fills it later meets no page faults there
// (the kernel's zeroing of fresh pages is a tenth of the time of a thread adding nodes to a
// large tree). A few blocks wait to be taken, and the thread is woken only once half of them
// are gone: waking a thread costs the taker more than a page fault or two, so it is done once
// every few blocks rather than for each. The memory held ahead stays at Ahead blocks.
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
        for (std::size_t i = 0; i < m_count; ++i)
            ::operator delete (m_ready[(m_first + i) % Ahead], std::align_val_t{m_align});
    }

    std::size_t BlockBytes() const { return m_bytes; }
    std::size_t Alignment() const { return m_align; }

    // Blocks made ready at most, waiting to be taken.
    static constexpr std::size_t Ahead = 8;

    // A block made ready, or nullptr when none is ready yet.
    void* Take()
    {
        void* block = nullptr;
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_count != 0) {
                block = m_ready[m_first];
                m_first = (m_first + 1) % Ahead;
                --m_count;
                ++m_taken;
                // The thread sleeps only when full, so it is asleep here at most once.
                wake = m_count == Ahead / 2;
            }
        }
        if (wake) m_wake.notify_one();
        return block;
    }

    // Waits until a block is ready; false when none will come (no thread, out of memory).
    bool WaitReady()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_count != 0 || m_ended; });
        return m_count != 0;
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
            // Asleep while full, until Take has emptied half (or found none).
            if (m_count == Ahead)
                m_wake.wait(lock, [this] { return m_stop || m_count <= Ahead / 2; });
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
            m_ready[(m_first + m_count) % Ahead] = block;
            ++m_count;
            m_done.notify_all();
        }
    }

    const std::size_t m_bytes;
    const std::size_t m_align;
    std::mutex m_mutex;
    std::condition_variable m_wake; // the thread: a block was taken, or stop
    std::condition_variable m_done; // WaitReady: a block is ready, or the thread has ended
    std::array<void*, Ahead> m_ready{}; // a ring: m_count blocks from m_first on
    std::size_t m_first = 0;
    std::size_t m_count = 0;
    std::size_t m_taken = 0;
    bool m_stop = false;
    bool m_ended = false;
    std::thread m_thread;
};
