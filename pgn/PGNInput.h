#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/String.h"

// One PGN file as a stream of raw bytes. Plain files are read as they are; a name ending in
// ".gz", ".bz2", ".xz" or ".zst" is decompressed on the fly, so a downloaded database can be
// read without unpacking it first. The text-mode rules (CR LF, the 0x1A end byte) are applied
// above this layer, by the scanner, to every kind alike.
class PGNInput {
public:
    PGNInput() = default;
    PGNInput(const PGNInput&) = delete;
    PGNInput& operator=(const PGNInput&) = delete;
    virtual ~PGNInput();

    // Reads up to size decoded bytes into out. Returns the number read; 0 at the end of the
    // stream, and also after a read error or damaged compressed data (Damaged() then tells).
    virtual int Read(char* out, int size) = 0;

    // True once the stream stopped early because its data was damaged or could not be read.
    bool Damaged() const { return m_damaged; }
    // Bytes taken from the underlying file so far (compressed bytes for compressed files).
    std::int64_t RawBytes() const { return m_rawBytes; }

protected:
    bool m_damaged = false;
    std::int64_t m_rawBytes = 0;
};

// Opens name for reading, choosing the decoder by its ending. Returns null when the file
// cannot be opened; the reason has then been written to stderr as "Failed to open file: ...".
std::unique_ptr<PGNInput> OpenPGNInput(const String& name);

// A stream over bytes held by the caller, which must outlive the stream.
std::unique_ptr<PGNInput> MemoryPGNInput(const char* data, std::size_t size);
