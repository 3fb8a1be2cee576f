#include "pgn/PGNRange.h"

#include <algorithm>
#include <cstring>

#include "pgn/PGNParser.h"

namespace {

constexpr int BlockSize = PGNScanner::BufferSize;

// Kept text from a place in it on, for a reading that looks for game starts; held back at
// its end unless the file's text ends there.
class KeptText : public PGNTextSource {
public:
    KeptText(const std::string& text, std::int64_t textStart, std::int64_t from, bool ended)
        : m_text(text), m_textStart(textStart), m_pos(static_cast<std::size_t>(from - textStart)),
          m_ended(ended)
    {
    }

    Status Next(TextPiece& piece) override
    {
        if (m_pos >= m_text.size()) return m_ended ? Status::End : Status::HeldBack;
        piece.data = m_text.data() + m_pos;
        piece.size = static_cast<int>(std::min<std::size_t>(BlockSize, m_text.size() - m_pos));
        piece.offset = m_textStart + static_cast<std::int64_t>(m_pos);
        piece.opensFile = false;
        m_pos += static_cast<std::size_t>(piece.size);
        return Status::Piece;
    }

private:
    const std::string& m_text;
    std::int64_t m_textStart;
    std::size_t m_pos;
    bool m_ended;
};

// Reads games only to find the first one that starts at or after target.
class GameStartFinder : public PGNParser {
public:
    explicit GameStartFinder(std::int64_t target) : m_target(target) {}
    std::int64_t found = -1;

    void StartGame() override
    {
        if (found < 0 && scanner.TokenOffset() >= m_target) {
            found = scanner.TokenOffset();
            stop.store(true, std::memory_order_relaxed);
        }
        PGNParser::StartGame();
    }
    bool AcceptGame(int) override { return false; }

private:
    std::int64_t m_target;
};

// "[" at the start of a line whose line before is no tag pair (an empty line, the end of a
// move text): the first such place at or after from in text, which holds whole lines from
// its start; npos when there is none in it (yet).
std::size_t ApparentGameStart(const std::string& text, std::size_t from)
{
    for (std::size_t p = std::max<std::size_t>(from, 1); p < text.size(); ++p) {
        const void* bracket = std::memchr(text.data() + p, '[', text.size() - p);
        if (!bracket) return std::string::npos;
        p = static_cast<std::size_t>(static_cast<const char*>(bracket) - text.data());
        if (p == 0 || text[p - 1] != '\n') continue;
        std::size_t lineStart = p - 1;
        while (lineStart > 0 && text[lineStart - 1] != '\n') --lineStart;
        if (lineStart == p - 1 || text[lineStart] != '[') return p;
    }
    return std::string::npos;
}

} // namespace

PGNRangeText::PGNRangeText(const String& fileName, const PGNRangeBounds& bounds)
    : m_fileName(fileName), m_bounds(bounds),
      m_lookBack(std::max<std::int64_t>(1, bounds.lookBack)), m_file(std::make_unique<PGNScanner>())
{
}

PGNRangeText::~PGNRangeText() = default;

const std::vector<InputProblem>& PGNRangeText::Problems() const
{
    return m_file->FileProblems();
}

std::int64_t PGNRangeText::BytesRead() const
{
    return m_file->BytesRead();
}

bool PGNRangeText::ReadMore()
{
    if (m_fileEnded) return false;
    const std::size_t size = m_text.size();
    m_text.resize(size + BlockSize);
    const int n = m_file->ReadBlock(m_text.data() + size);
    m_text.resize(size + static_cast<std::size_t>(n));
    if (n == 0) m_fileEnded = true;
    return n > 0;
}

void PGNRangeText::DropBefore(std::int64_t offset)
{
    if (offset <= m_textStart) return;
    // Whole lines are kept, and the line before the one holding offset too: whether a place
    // at or after offset looks like a game start depends on the line before it.
    const std::size_t cut = static_cast<std::size_t>(
        std::min<std::int64_t>(offset - m_textStart, static_cast<std::int64_t>(m_text.size())));
    const void* feed = memrchr(m_text.data(), '\n', cut);
    if (!feed) return;
    const void* before =
        memrchr(m_text.data(), '\n',
                static_cast<std::size_t>(static_cast<const char*>(feed) - m_text.data()));
    if (!before) return;
    const std::size_t keep =
        static_cast<std::size_t>(static_cast<const char*>(before) - m_text.data()) + 1;
    m_feedsBefore += std::count(m_text.data(), m_text.data() + keep, '\n');
    m_text.erase(0, keep);
    m_textStart += static_cast<std::int64_t>(keep);
}

std::int64_t PGNRangeText::EntryOf(std::int64_t target)
{
    const std::int64_t base = target - m_lookBack;
    std::int64_t from = 0; // the whole reading, when the look-back reaches the file's start
    if (base > 0) {
        for (;;) {
            const std::int64_t searchFrom = std::max(base, m_textStart) - m_textStart;
            const std::size_t p = ApparentGameStart(m_text, static_cast<std::size_t>(searchFrom));
            if (p != std::string::npos) {
                from = m_textStart + static_cast<std::int64_t>(p);
                break;
            }
            if (!ReadMore()) return m_textStart + static_cast<std::int64_t>(m_text.size());
        }
    }
    for (;;) {
        GameStartFinder finder(target);
        KeptText text(m_text, m_textStart, from, m_fileEnded);
        finder.scanner.SetTextSource(&text, m_fileName, 1, 1);
        try {
            finder.Parse();
        } catch (const TextHeldBack&) {
            if (finder.found < 0) {
                // The reading needs more text than is kept: read as much again, and read
                // again.
                const std::size_t kept = m_text.size();
                while (m_text.size() < 2 * kept + 4 * BlockSize && ReadMore()) {
                }
                continue;
            }
        }
        return finder.found >= 0 ? finder.found
                                 : m_textStart + static_cast<std::int64_t>(m_text.size());
    }
}

bool PGNRangeText::Open()
{
    m_file->SetFileList(m_fileName);
    // A compressed file is decoded on a thread of its own while the range is read.
    m_decoding = DecodeAhead::ForScanner(*m_file, DecodeAhead::Limits{1, 1, 32});
    const std::int64_t start = std::max<std::int64_t>(0, m_bounds.start);
    // The text up to the look-back before the start is only counted.
    while (ReadMore()) {
        const std::int64_t textEnd = m_textStart + static_cast<std::int64_t>(m_text.size());
        if (textEnd >= start + BlockSize) break;
        DropBefore(start - m_lookBack);
    }
    m_entry = start == 0 ? 0 : EntryOf(start);
    DropBefore(std::min(m_entry, m_bounds.end >= 0 ? m_bounds.end - m_lookBack : m_entry));
    // The line of the entry; its column is 1, as a game start at a line's start has (or the
    // file's start).
    const std::size_t at = static_cast<std::size_t>(
        std::min<std::int64_t>(m_entry - m_textStart, static_cast<std::int64_t>(m_text.size())));
    m_entryLine = 1 + m_feedsBefore + std::count(m_text.data(), m_text.data() + at, '\n');
    m_next = m_entry;
    m_endKnown = m_bounds.end < 0;
    return m_file->FileProblems().empty() || !m_text.empty();
}

PGNTextSource::Status PGNRangeText::Next(TextPiece& piece)
{
    // What has been handed out goes (the scanner has its copy), but for the look-back before
    // the end while the end is still to be found.
    DropBefore(m_endKnown ? m_next : std::min(m_next, m_bounds.end - m_lookBack));
    std::int64_t textEnd = m_textStart + static_cast<std::int64_t>(m_text.size());
    while (m_next >= textEnd && ReadMore())
        textEnd = m_textStart + static_cast<std::int64_t>(m_text.size());
    if (!m_endKnown && (m_next + BlockSize > m_bounds.end || m_next >= textEnd)) {
        // Before any text at or past the range's end is read: where the next range enters.
        m_endKnown = true;
        const std::int64_t end = m_bounds.end <= m_bounds.start ? m_entry : EntryOf(m_bounds.end);
        textEnd = m_textStart + static_cast<std::int64_t>(m_text.size());
        // The next range enters at the end of the text: this one reads to it.
        m_endsWithText = m_fileEnded && end >= textEnd;
        m_end = m_endsWithText ? textEnd : end;
    }
    if (m_next >= textEnd) return Status::End;
    const std::size_t at = static_cast<std::size_t>(m_next - m_textStart);
    piece.data = m_text.data() + at;
    piece.size = static_cast<int>(std::min<std::int64_t>(BlockSize, textEnd - m_next));
    piece.offset = m_next;
    piece.opensFile = false;
    piece.fileName = &m_fileName;
    m_next += piece.size;
    return Status::Piece;
}
