#pragma once

#include <memory>

class PGNFilter;

// One run of a PGNFilter on several threads, with the result of a run on one: the same tree,
// counters, error reports, input problems and notifications, in the same order.
//
// Decoder threads decompress the compressed files of the list, the next few at once, ahead of
// a reader thread, which takes their text strictly in the order of the list (see DecodeAhead),
// applies the text-mode rules and cuts the text into chunks at game starts; filter.jobs
// threads read the games of the chunks side by side, each chunk on its own, and record what
// the filter makes of every game; the filter's worker thread, which runs this, takes the
// games in the order of the input and adds them to the tree. A cut that was
// no game start after all (it lay inside a comment or a variation, or in the tags of a game)
// shows where the games of a chunk do not meet those of the chunk before: from there the
// worker thread reads the text again in order until it meets a game the chunk's thread read
// from the same place. So any input gives the games one thread reads.
class ParallelImport {
public:
    explicit ParallelImport(PGNFilter& filter);
    ParallelImport(const ParallelImport&) = delete;
    ParallelImport& operator=(const ParallelImport&) = delete;
    // Stops and waits for the threads of a run left by an exception.
    ~ParallelImport();

    // Reads the whole input as PGNFilter::Parse does and ends like it (input problems, then
    // ImportFinished). Runs on the filter's worker thread.
    void Run();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
