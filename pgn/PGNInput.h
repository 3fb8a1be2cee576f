#pragma once

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <memory>

#include "core/String.h"

// One PGN file as a stream of raw bytes. What a file holds is told by its first bytes, not by
// its name: gzip, bzip2, xz and zstd data are decompressed on the fly, so a downloaded
// database can be read without unpacking it first, and anything else is read as it is. The
// text-mode rules (CR LF, the 0x1A end byte) are applied above this layer, by the scanner, to
// every kind alike.
class PGNInput {
public:
    PGNInput() = default;
    PGNInput(const PGNInput&) = delete;
    PGNInput& operator=(const PGNInput&) = delete;
    virtual ~PGNInput();

    // Reads up to size decoded bytes into out. Returns the number read; 0 at the end of the
    // stream, and also after a read error or damaged compressed data (Damaged() then tells).
    virtual int Read(char* out, int size) = 0;

    // Reads what is left of the stream without keeping it, so that damage behind the end of
    // the text (a 0x1A byte) is still found. Plain files have nothing to check there; a
    // decoder that is fed garbage may well have turned out a 0x1A before it noticed.
    virtual void CheckRest() {}
    // True when CheckRest reads the rest of the stream (decoders do; plain files do not).
    virtual bool ChecksRest() const { return false; }
    // Before the first Read: the stream may decode on up to threads threads of its own where
    // its data allows (an xz file of several blocks, as multi-threaded xz writes them), taking
    // a share of the memory set aside for decoding as if as many files were decoded at once.
    // What Read gives, damage included, stays the same; the compressed bytes are taken further
    // ahead. Streams that cannot use threads ignore it.
    virtual void DecodeOnThreads(int threads) { (void)threads; }

    // True once the stream stopped early because its data was damaged or could not be read.
    bool Damaged() const { return m_damaged; }
    // What stopped it, once Damaged(): "Failed to read file: <reason>" or "Damaged compressed
    // file: <what the decoder found>".
    const String& Failure() const { return m_failure; }
    // Bytes taken from the underlying file so far (compressed bytes for compressed files).
    std::int64_t RawBytes() const { return m_rawBytes; }

protected:
    // Marks the stream damaged; the first reason given is kept.
    void Fail(const char* kind, const char* what);

    bool m_damaged = false;
    String m_failure;
    std::int64_t m_rawBytes = 0;
};

// Opens name for reading, choosing the decoder by the file's first bytes: 1F 8B gzip, "BZh"
// bzip2, FD "7zXZ" 00 xz, 28 B5 2F FD zstd; anything else is plain text. Returns null when
// the file cannot be opened, with "Failed to open file: <reason>" in failure.
// A FIFO (a named pipe) is opened without waiting for its writer, and its reads wait for the
// writer's text only as long as cancel (when given) is not set: once it is, the stream ends
// where it stands, so that a reader waiting on a pipe nobody writes to can still be stopped.
std::unique_ptr<PGNInput> OpenPGNInput(const String& name, String& failure,
                                       const std::atomic<bool>* cancel = nullptr);

// A stream over bytes held by the caller, which must outlive the stream.
std::unique_ptr<PGNInput> MemoryPGNInput(const char* data, std::size_t size);
