#pragma once

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "core/String.h"
#include "pgn/PGNInput.h"

// Thrown out of a read of a file decoded ahead once the decoding has been stopped: the reader
// is to end, whatever it was doing.
struct DecodingStopped {};

class PGNScanner;

// Decodes the next compressed files of a ";"-separated list on threads of their own while the
// reader is still at an earlier file, so that the decoding of many files overlaps. The reader
// takes the files strictly in the order of the list; each one it takes gives it exactly what
// reading that file itself gives: the same Read results block by block (blocks of ReadSize
// bytes, the size the scanner reads), the same byte counts, the same damage at the same
// place, the same rest-of-file check.
//
// Only files that are surely harmless to open early are opened early: regular files (not a
// pipe or a device, whose opening may block or have an effect), each only after the file
// before it in the list was opened. A name that is no regular file, or that cannot be opened,
// ends the looking ahead there: the reader opens that file itself, in order, and everything
// after it, so a file that cannot be opened still ends the input before any later file is
// touched. Plain files are handed to the reader as opened (reading them costs nothing to
// speak of); compressed ones are decoded into a queue of at most blocksAhead blocks, and at
// most filesAhead files (the one being read among them) are open at once.
class DecodeAhead {
public:
    static constexpr int ReadSize = 1 << 16;

    struct Limits {
        int threads = 2;
        int filesAhead = 4;
        int blocksAhead = 32;
    };

    // The names of list from listPos on, the first of them being file number firstNumber.
    DecodeAhead(const std::vector<String>& list, std::size_t listPos, int firstNumber,
                const Limits& limits);
    // Decoding ahead for a scanner whose input is open and not yet read from: its open file
    // (when compressed) goes on being decoded on a thread of the result, and the later files
    // of its list are opened and decoded there, all taken by the scanner in turn (its ahead
    // is set, and cleared again when the result goes). Null, with the scanner unchanged, when
    // there is nothing to do ahead: one plain file, or an input whose first file did not open,
    // which ends the input before any later file is touched.
    static std::unique_ptr<DecodeAhead> ForScanner(PGNScanner& scanner, const Limits& limits);
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;
    // Stops the threads and waits for them; the scanner of ForScanner takes no more files.
    ~DecodeAhead();

    // The file being read already (file number firstNumber - 1, opened and not yet read from):
    // a compressed one goes on being decoded on a thread of this, and the stream that reads
    // it in its place is returned; any other kind comes back as it is. Call before Start.
    std::unique_ptr<PGNInput> Adopt(std::unique_ptr<PGNInput> input);
    void Start();
    // File number `number` (the next one after the last taken) as opened ahead, or null when
    // it was not: the caller opens it itself, and every later file too (Take gives null from
    // then on). Waits while the file is being opened.
    std::unique_ptr<PGNInput> Take(int number);
    // Ends the decoding: the threads end after the block they are at; a reader waiting for a
    // block, or reading one more, gets DecodingStopped. Any thread may call it.
    void Stop();
    // Waits for the threads (after Stop).
    void Join();

    struct Shared;

private:
    void DecoderLoop();

    std::shared_ptr<Shared> m_shared;
    int m_threadCount;
    std::vector<std::thread> m_threads;
    PGNScanner* m_scanner = nullptr; // that takes its files from this (ForScanner)
};
