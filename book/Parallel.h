#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

// Work on a large tree spread over threads: loading a book, building its index, saving it.
// The threads only split work whose result does not depend on how it is split.

// How many threads to use on items pieces of work: one for every perItems of them, at least
// one, and no more than the machine has cores (the import, too, reads games on every core by
// default). At most MaxWorkers: on a book of 38M nodes, loading gains 17% from 8 threads to
// 12 and 6% from 12 to 14; beyond that memory and page faults set the pace.
inline int WorkersFor(std::size_t items, std::size_t perItems)
{
    constexpr unsigned MaxWorkers = 16;
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, MaxWorkers);
    return static_cast<int>(std::min<std::size_t>(cores, 1 + items / perItems));
}

// Runs work(t) for t = 0..workers-1 and returns when every one has returned: t = 0 on the
// calling thread, the others on threads of their own. A thread that cannot be started leaves
// its share to the calling thread, so the work is always done. An exception of any share
// (running out of memory, say) is raised again here once every thread has ended.
template <typename Work> void RunWorkers(int workers, const Work& work)
{
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(std::max(workers, 1)));
    auto run = [&work, &failures](int t) {
        try {
            work(t);
        } catch (...) {
            failures[static_cast<std::size_t>(t)] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::vector<int> left;
    threads.reserve(failures.size());
    left.reserve(failures.size());
    for (int t = 1; t < workers; ++t) {
        try {
            threads.emplace_back(run, t);
        } catch (const std::system_error&) {
            left.push_back(t);
        }
    }
    run(0);
    for (int t : left) run(t);
    for (std::thread& thread : threads) thread.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

// The range of t's share of count items split among workers: [Begin, Begin of t + 1).
inline std::size_t ShareBegin(std::size_t count, int workers, int t)
{
    return count / static_cast<std::size_t>(workers) * static_cast<std::size_t>(t) +
           std::min(count % static_cast<std::size_t>(workers), static_cast<std::size_t>(t));
}
