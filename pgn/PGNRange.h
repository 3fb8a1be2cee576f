#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/String.h"
#include "pgn/DecodeAhead.h"
#include "pgn/PGNScanner.h"

// One byte range of a PGN file, read on its own: exactly the games whose first token lies in
// the range when the whole file is read, so that the ranges of a file that meet end to end
// read every game once, whatever they cut (a comment, a string, a line end), and read each as
// the whole reading does, with the same lines and columns in its reports.
//
// Offsets count the bytes of the file's text as the importer reads it: the decompressed
// bytes of a compressed file, a CR LF pair as one byte, nothing after a 0x1A end byte. For a
// plain file without CR LF they are the file's own offsets.
//
// Where the whole reading stands at an offset depends on everything before it, but a reading
// started at any place where a game seems to start falls in step with it at the first real
// game start, and stays in step from there (a game's reading depends only on where it starts).
// So a range's reading starts at its entry: the first game start at or after its start in a
// reading begun LookBack bytes earlier (at the whole file's start for a range that starts
// within LookBack bytes of it, which is exact). It ends where the next range enters; the
// reading checks that it meets a game start there. A range whose end lies where that reading
// had not fallen in step yet (a comment or game longer than LookBack holding lines that look
// like game starts) cannot be read apart from its neighbour: it gets an input problem, and
// the import fails rather than count a game twice or not at all.
struct PGNRangeBounds {
    static constexpr std::int64_t DefaultLookBack = 1 << 16;

    std::int64_t start = 0;
    // -1: to the end of the file. An end beyond the text ends the range with the text, whose
    // end must then lie between games, as the place where the next file of a list begins.
    std::int64_t end = -1;
    // How far before a range's start and end the readings that find the entries begin. The
    // neighbouring ranges must use the same.
    std::int64_t lookBack = DefaultLookBack;
};

// The text of a range for a scanner (PGNScanner::SetTextSource): from the range's entry to
// the end of the file, with the offsets of the whole text. The reading stops at End().
class PGNRangeText : public PGNTextSource {
public:
    PGNRangeText(const String& fileName, const PGNRangeBounds& bounds);
    ~PGNRangeText() override;

    // Reads the file up to the entry; false when the file could not be opened (the reason
    // is among Problems()). The scanner's place at the entry: its offset, line and column.
    bool Open();
    std::int64_t Entry() const { return m_entry; }
    std::int64_t EntryLine() const { return m_entryLine; }
    // Where the next range enters, once the text has been read up to the range's end: the
    // reading takes no game that starts there or later. -1 while not known, and for a range
    // to the end of the file.
    std::int64_t End() const { return m_end; }
    // True when End() is the end of the text: the reading must end there between games.
    bool EndsWithText() const { return m_endsWithText; }

    Status Next(TextPiece& piece) override;

    // The file problems met (a file that could not be opened or read, damaged data).
    const std::vector<InputProblem>& Problems() const;
    std::int64_t BytesRead() const;
    const String& FileName() const { return m_fileName; }

private:
    // Appends the next block of the file's text to m_text; false at its end.
    bool ReadMore();
    // The first game start at or after target in a reading begun at the first place at or
    // after target - lookBack where a game seems to start; the end of the text when there is
    // none. Reads as much of the file as it needs into m_text, which must hold the text from
    // that place on (everything before target - lookBack may be dropped).
    std::int64_t EntryOf(std::int64_t target);
    // Drops the text before offset from m_text.
    void DropBefore(std::int64_t offset);

    String m_fileName;
    PGNRangeBounds m_bounds;
    std::int64_t m_lookBack;
    std::unique_ptr<PGNScanner> m_file; // reads the file's text in blocks
    bool m_fileEnded = false;
    // The text read and kept, from offset m_textStart on (whole lines).
    std::string m_text;
    std::int64_t m_textStart = 0;
    std::int64_t m_next = 0; // offset of the next text to hand out
    // Line feeds in the text before m_textStart (the kept text's lines are counted as needed).
    std::int64_t m_feedsBefore = 0;
    std::int64_t m_entry = 0;
    std::int64_t m_entryLine = 1;
    std::int64_t m_end = -1;
    bool m_endsWithText = false;
    bool m_endKnown = false;
    std::unique_ptr<DecodeAhead> m_decoding;
};
