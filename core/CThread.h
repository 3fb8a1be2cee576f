#pragma once

#include <thread>

// Runs the virtual Run of its own object on a worker thread, and lets the owner wait for
// that thread to end. The destructor does not wait: an owner whose worker may still run
// calls Stop first.
class CThread {
public:
    CThread() = default;
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;
    virtual ~CThread();

    // Starts a thread that calls Run once. Priority 0 is the platform's normal priority, the
    // only one used. Returns false when no thread could be created; Run is then never called
    // and the caller must not wait for anything the run would report. A thread of an earlier
    // run that has ended but was not waited for (no Stop in between) is joined first.
    [[nodiscard]] virtual bool Start(int priority);
    // Blocks until the thread last started has ended; returns at once when there is none.
    virtual void Stop();
    virtual void Run() = 0;

    bool HasThread() const { return m_thread.joinable(); }

private:
    std::thread m_thread;
};
