#include "pgn/PGNScanner.h"

#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pgn/DecodeAhead.h"

namespace {

constexpr int MaxToken = PGNScanner::TokenSize - 1;

// Characters that continue a symbol after its first letter or digit.
inline bool IsSymbolChar(char c)
{
    return PGNCharClass.InSymbol(c);
}
inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
// A symbol starts with a letter or a digit.
inline bool StartsSymbol(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c);
}

// How many of the count bytes at p come before the first CR or 0x1A (count when there is
// none): the bytes that text mode passes on unchanged.
int PlainRun(const char* p, int count)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i end = _mm_set1_epi8(0x1A);
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const int hits = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, end)));
        if (hits != 0) return i + __builtin_ctz(static_cast<unsigned>(hits));
    }
#endif
    for (; i < count; ++i)
        if (p[i] == '\r' || p[i] == 0x1A) return i;
    return count;
}

} // namespace

PGNScanner::PGNScanner() : m_raw(new char[RawSize]) {}

PGNScanner::~PGNScanner() = default;

void PGNScanner::ResetProblems()
{
    m_problems.clear();
    m_problemPlaces.clear();
    m_fileFailed.store(false, std::memory_order_release);
    m_tokenFailure = TokenFailure::None;
}

void PGNScanner::AddProblem(const String& name, const String& message)
{
    // Decoding runs ahead of the tokens, so where the tokens stand says nothing about where
    // the damage lies: a file problem has no place.
    m_problems.push_back({name, message, 0, 0});
    m_problemPlaces.push_back({m_filesOpened, file && file->ChecksRest()});
    m_fileFailed.store(true, std::memory_order_release);
}

void PGNScanner::CheckRestOfFile()
{
    if (!file || m_textEnded) return;
    // The read that handed out the text the run ended in may have met the damage already;
    // it is told when the stream stops, which the scanner never saw: it is told here, as
    // reading the rest would have told it (and as the parallel import, reading ahead, does).
    if (!file->Damaged()) file->CheckRest();
    if (file->Damaged()) AddProblem(fileName, file->Failure());
}

std::vector<String> SplitFileList(const String& list)
{
    std::vector<String> names;
    const int length = list.Length();
    const char* text = list.c_str();
    for (int start = 0; start < length;) {
        int end = start;
        while (end < length && text[end] != ';') ++end;
        names.push_back(list.Mid(start, end));
        start = end + 1;
    }
    return names;
}

String JoinFileList(const std::vector<String>& names)
{
    std::string joined;
    for (const String& name : names) {
        if (&name != &names.front()) joined += ';';
        joined += name.c_str();
    }
    return String(joined.c_str());
}

const String* FileListRefuses(const std::vector<String>& names)
{
    for (const String& name : names)
        if (std::strchr(name.c_str(), ';')) return &name;
    return nullptr;
}

void PGNScanner::SetFileList(const String& list)
{
    SetFiles(SplitFileList(list));
}

void PGNScanner::SetFiles(std::vector<String> names)
{
    ResetProblems();
    // What is left of an earlier input must not leak into this one (an empty list would
    // otherwise go on reading the file of the previous run), nor its byte count.
    CloseFile();
    ResetByteCount();
    m_source = nullptr;
    m_filesOpened = 0;
    bufCount = bufPos = 0;
    m_lastWasEnd = false;
    fileList = std::move(names);
    listPos = 0;
    (void)OpenNextFile(); // an empty list simply leaves the input at its end
}

void PGNScanner::ResetByteCount()
{
    m_bytesDone = 0;
    m_bytesRead.store(0, std::memory_order_relaxed);
}

void PGNScanner::CloseFile()
{
    if (file) {
        m_bytesDone += file->RawBytes();
        file.reset();
    }
    m_rawPos = m_rawCount = 0;
    m_pendingCR = false;
    m_textEnded = false;
    m_bytesRead.store(m_bytesDone, std::memory_order_relaxed);
}

void PGNScanner::OpenFile(const String& name)
{
    CloseFile();
    String failure;
    ++m_filesOpened;
    file = OpenInput(name, failure);
    bufCount = bufPos = 0;
    failed = false;
    line = column = 1;
    if (!file) AddProblem(name, failure);
    m_prevLine = m_prevColumn = 1;
    m_lastWasEnd = false;
}

std::unique_ptr<PGNInput> PGNScanner::OpenInput(const String& name, String& failure)
{
    if (ahead) {
        if (std::unique_ptr<PGNInput> opened = ahead->Take(FilesOpened())) return opened;
    }
    return OpenPGNInput(name, failure, cancel);
}

bool PGNScanner::OpenNextFile()
{
    if (listPos >= fileList.size()) return false;
    fileName = fileList[listPos++];
    OpenFile(fileName);
    return true;
}

void PGNScanner::SetMemoryInput(const char* data, std::size_t size, const String& name)
{
    SetInput(MemoryPGNInput(data, size), name);
}

void PGNScanner::SetInput(std::unique_ptr<PGNInput> input, const String& name)
{
    CloseFile();
    ResetByteCount();
    ResetProblems();
    m_source = nullptr;
    m_filesOpened = 1;
    fileList.clear();
    listPos = 0;
    fileName = name;
    file = std::move(input);
    bufCount = bufPos = 0;
    failed = false;
    line = column = 1;
    m_prevLine = m_prevColumn = 1;
    m_lastWasEnd = false;
}

// Decodes the next piece of the current file in text mode into out.
int PGNScanner::ReadText(char* out, int size)
{
    int n = 0;
    while (n < size && !m_textEnded) {
        if (m_rawPos == m_rawCount) {
            m_rawCount = file->Read(m_raw.get(), RawSize);
            m_rawPos = 0;
            m_bytesRead.store(m_bytesDone + file->RawBytes(), std::memory_order_relaxed);
            if (m_rawCount == 0) {
                // The stream stopped: at its end, or where it could not be read further.
                if (file->Damaged()) AddProblem(fileName, file->Failure());
                if (m_pendingCR) { // a CR as the file's last byte stays a CR
                    out[n++] = '\r';
                    m_pendingCR = false;
                }
                m_textEnded = true;
                break;
            }
        }
        if (m_pendingCR) {
            m_pendingCR = false;
            if (m_raw[m_rawPos] == '\n') {
                ++m_rawPos;
                out[n++] = '\n';
                continue;
            }
            out[n++] = '\r'; // a lone CR is an ordinary character
            continue;
        }
        // Plain bytes in one run up to the next CR or 0x1A.
        const char* raw = m_raw.get();
        int pos = m_rawPos;
        const int stop = pos + (size - n < m_rawCount - pos ? size - n : m_rawCount - pos);
        const int run = PlainRun(raw + pos, stop - pos);
        std::memcpy(out + n, raw + pos, static_cast<std::size_t>(run));
        n += run;
        pos += run;
        m_rawPos = pos;
        if (pos < stop) {
            ++m_rawPos;
            if (raw[pos] == 0x1A) {
                m_textEnded = true;
                file->CheckRest();
                if (file->Damaged()) AddProblem(fileName, file->Failure());
            } else {
                m_pendingCR = true;
            }
        }
    }
    return n;
}

void PGNScanner::SetTextSource(PGNTextSource* source, const String& name, std::int64_t startLine,
                               std::int64_t startColumn)
{
    CloseFile();
    ResetByteCount();
    ResetProblems();
    m_source = source;
    fileList.clear();
    listPos = 0;
    fileName = name;
    bufCount = bufPos = 0;
    m_blockStart = 0;
    failed = false;
    line = m_prevLine = startLine;
    column = m_prevColumn = startColumn;
    m_lastWasEnd = false;
    m_betweenTokens = false;
}

void PGNScanner::HandInputTo(PGNScanner& reader)
{
    reader.CloseFile();
    reader.m_source = nullptr;
    reader.file = std::move(file);
    reader.cancel = cancel;
    reader.fileName = fileName;
    reader.fileList = fileList;
    reader.listPos = listPos;
    reader.line = line;
    reader.column = column;
    reader.m_prevLine = m_prevLine;
    reader.m_prevColumn = m_prevColumn;
    reader.bufCount = reader.bufPos = 0;
    reader.m_lastWasEnd = false;
    std::swap(reader.m_raw, m_raw);
    reader.m_rawPos = m_rawPos;
    reader.m_rawCount = m_rawCount;
    reader.m_pendingCR = m_pendingCR;
    reader.m_textEnded = m_textEnded;
    reader.m_problems = std::move(m_problems);
    reader.m_problemPlaces = std::move(m_problemPlaces);
    reader.m_fileFailed.store(m_fileFailed.load(std::memory_order_acquire),
                              std::memory_order_release);
    reader.m_filesOpened = m_filesOpened;
    reader.m_bytesDone = m_bytesDone;
    reader.m_bytesRead.store(m_bytesRead.load(std::memory_order_relaxed),
                             std::memory_order_relaxed);

    fileList.clear();
    listPos = 0;
    bufCount = bufPos = 0;
    m_rawPos = m_rawCount = 0;
    m_pendingCR = m_textEnded = false;
    m_filesOpened = 0;
    ResetProblems();
    ResetByteCount();
}

int PGNScanner::ReadBlock(char* out)
{
    for (;;) {
        if (!file) return 0;
        const int n = ReadText(out, BufferSize);
        if (n > 0) return n;
        // An empty (or used up) file is passed over; the next file of the list is read.
        if (!OpenNextFile()) return 0;
    }
}

bool PGNScanner::Fill()
{
    if (m_source) return FillFromSource();
    bufPos = 0;
    bufCount = ReadBlock(buffer);
    return bufCount > 0;
}

bool PGNScanner::FillFromSource()
{
    TextPiece piece;
    for (;;) {
        switch (m_source->Next(piece)) {
        case PGNTextSource::Status::Piece:
            break;
        case PGNTextSource::Status::End:
            m_blockStart += bufCount;
            bufPos = bufCount = 0;
            return false;
        case PGNTextSource::Status::HeldBack:
            throw TextHeldBack{m_betweenTokens};
        }
        if (piece.opensFile) {
            // What OpenFile does to the counters when the next file of a list is opened.
            fileName = *piece.fileName;
            line = column = m_prevLine = m_prevColumn = 1;
            failed = false;
        }
        m_blockStart = piece.offset;
        bufPos = 0;
        bufCount = piece.size;
        if (bufCount > 0) {
            std::memcpy(buffer, piece.data, static_cast<std::size_t>(bufCount));
            return true;
        }
    }
}

// Passes over the characters of a comment up to (not including) the next a, b, zero byte
// or the end of the block, counting lines and columns as NextChar would.
inline void PGNScanner::SkipPlain(char a, char b)
{
    while (bufPos < bufCount) {
        const char c = buffer[bufPos];
        if (c == a || c == b || c == 0) return;
        ++bufPos;
        if (c == '\n') {
            Advance(line);
            column = 1;
        } else {
            Advance(column);
        }
    }
}

template <typename Predicate>
bool PGNScanner::ReadRun(char* out, int& len, Predicate inClass)
{
    for (;;) {
        char d = NextChar();
        if (!inClass(d)) {
            PushBack();
            break;
        }
        if (len >= MaxToken) {
            out[len] = 0;
            return Fail(TokenFailure::TooLong);
        }
        out[len++] = d;
    }
    out[len] = 0;
    return true;
}

bool PGNScanner::NextTokenSlow(char* out)
{
    failed = false;
    m_tokenFailure = TokenFailure::None;
    for (;;) {
        // White space, straight from the block while it lasts.
        char c;
        for (;;) {
            if (bufPos == bufCount) {
                m_betweenTokens = true;
                c = NextChar();
                m_betweenTokens = false;
                if (c == ' ' || c == '\n') continue;
                break;
            }
            c = buffer[bufPos];
            if (c == ' ') {
                ++bufPos;
                Advance(column);
            } else if (c == '\n') {
                ++bufPos;
                Advance(line);
                column = 1;
            } else {
                c = NextChar();
                break;
            }
        }

        out[0] = c;
        out[1] = 0;
        int len = 1;
        m_tokenLine = m_prevLine; // the place of c
        m_tokenColumn = m_prevColumn;
        m_tokenOffset = m_blockStart + bufPos - (m_lastWasEnd ? 0 : 1);
        switch (c) {
        case 0:
            out[0] = 0;
            return Fail(ZeroOrEnd());
        case '"':
            // A backslash escapes a double quote or another backslash: both characters stay
            // in the token as read, and the quote does not end the string.
            for (bool escaped = false;;) {
                // Ordinary characters straight from the block while it lasts; a line end, a
                // zero byte, a backslash, the length limit and the block's end are left to
                // the character-wise step below.
                if (!escaped) {
                    // Locals: a store through out may alias any member.
                    const int start = bufPos;
                    const int stop =
                        bufCount - start < MaxToken - len ? bufCount : start + MaxToken - len;
                    int pos = start;
                    bool closed = false;
#if defined(__SSE2__)
                    // 16 characters at a time: tag values are mostly longer than a few.
                    // They are copied whole; what follows the string's end is written over.
                    while (stop - pos >= 16) {
                        const __m128i v =
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + pos));
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + len), v);
                        const int hits = _mm_movemask_epi8(_mm_or_si128(
                            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                         _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                                         _mm_cmpeq_epi8(v, _mm_setzero_si128()))));
                        if (hits == 0) {
                            pos += 16;
                            len += 16;
                            continue;
                        }
                        const int k = __builtin_ctz(static_cast<unsigned>(hits));
                        pos += k;
                        len += k;
                        break; // the character-wise loop takes the one found
                    }
#endif
                    while (pos < stop) {
                        const char e = buffer[pos];
                        if (e == '\n' || e == 0 || e == '\\') break;
                        out[len++] = e;
                        ++pos;
                        if (e == '"') {
                            closed = true;
                            break;
                        }
                    }
                    bufPos = pos;
                    Advance(column, pos - start);
                    if (closed) {
                        out[len] = 0;
                        return true;
                    }
                }
                char d = NextChar();
                if (d == '\n' || d == 0 || len >= MaxToken) {
                    out[len] = 0;
                    if (d == 0 && !m_lastWasEnd) return Fail(TokenFailure::ZeroByte);
                    return Fail(len >= MaxToken && d != '\n' && d != 0 ? TokenFailure::TooLong
                                                                       : TokenFailure::OpenString);
                }
                out[len++] = d;
                if (d == '"' && !escaped) break;
                escaped = d == '\\' && !escaped;
            }
            out[len] = 0;
            return true;
        case '$':
            return ReadRun(out, len, IsDigit);
        case '(':
        case ')':
        case '*':
        case '.':
        case '<':
        case '>':
        case '[':
        case ']':
            return true;
        case ';': {
            char d;
            do {
                SkipPlain('\n', '\n');
                d = NextChar();
            } while (d != '\n' && d != 0);
            // A comment on the last line of the input ends with the input: what follows is
            // the end, not a ";" token (between games that would start a spurious game).
            if (d == 0) {
                out[0] = 0;
                return Fail(ZeroOrEnd());
            }
            continue;
        }
        case '{': {
            char d;
            for (;;) {
                SkipPlain('}', '\\');
                d = NextChar();
                if (d == 0 || d == '}') break;
                if (d == '\\') {
                    d = NextChar();
                    if (d == 0) break;
                }
            }
            if (d == 0) return true; // unclosed comment at the end: the token is "{"
            continue;
        }
        default:
            if (!StartsSymbol(c)) return true; // any other character is a token of its own
            {
                // The common case: the whole symbol and its end lie in the block. Its end is
                // left unread, which is what reading and pushing it back amounts to.
                const int limit =
                    bufCount - bufPos < MaxToken - 1 ? bufCount : bufPos + MaxToken - 1;
                // Copied as it is scanned: symbols are short, a call to memcpy costs more.
                const int start = bufPos;
                int end = start;
                char* to = out + 1;
                while (end < limit) {
                    const char d = buffer[end];
                    if (!IsSymbolChar(d)) break;
                    *to++ = d;
                    ++end;
                }
                const int run = end - start;
                len += run;
                Advance(column, run);
                bufPos = end;
                if (end < bufCount && end < limit) {
                    out[len] = 0;
                    return true;
                }
                // Otherwise the block or the length limit was reached: go on one by one.
            }
            return ReadRun(out, len, IsSymbolChar);
        }
    }
}
