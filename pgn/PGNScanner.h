#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/String.h"
#include "pgn/PGNInput.h"

// Something that kept an input from being read to its end, where it was met: a file that
// could not be opened or read, damaged compressed data, or a token at which the run ended
// before the end of its input.
struct InputProblem {
    String fileName;
    String message; // "Failed to open file: ...", "Damaged compressed file: ...", ...
    // Where the run ended early; 0 for a file that could not be opened or read, whose
    // damage has no place among the tokens.
    std::int64_t line = 0;
    std::int64_t column = 0;
};

// Why the last call of NextToken produced no token.
enum class TokenFailure : std::uint8_t {
    None,       // a token was read
    EndOfInput, // the input is used up
    ZeroByte,   // a zero byte in a file, which reads as the end of input
    TooLong,    // the token would exceed 255 characters
    OpenString, // a string not closed on its line
};

// A piece of decoded text that a scanner reads in place of its files: the parallel import
// cuts its input into pieces that are read on several threads (see PGNTextSource).
struct TextPiece {
    const char* data = nullptr;
    int size = 0;            // at most PGNScanner::BufferSize; 0 for a file that holds no text
    std::int64_t offset = 0; // place of data[0] in the whole input, all its files in a row
    // The piece is the first of a file of the input: the file name becomes *fileName and line
    // and column restart at 1, as when a scanner opens the next file of its list.
    bool opensFile = false;
    const String* fileName = nullptr;
};

// Where a scanner set to read pieces (SetTextSource) takes them from.
class PGNTextSource {
public:
    enum class Status {
        Piece,    // piece holds the next piece
        End,      // the input ends here
        HeldBack, // the text goes on, but not for this reader: NextChar throws TextHeldBack
    };
    virtual ~PGNTextSource() = default;
    virtual Status Next(TextPiece& piece) = 0;
};

// Thrown out of a scanner whose source holds the rest of the text back (the end of one piece
// of an input that is read in pieces). Whatever the scanner and its parser were doing is cut
// off; they are set up afresh before they read again.
struct TextHeldBack {
    // The scanner was passing over the space between two tokens (after the comments there),
    // so the next token starts wherever the text goes on.
    bool betweenTokens = false;
};

// Where a file problem was met, beside FileProblems(): the number of the file (FilesOpened()
// when it was met) and whether CheckRestOfFile finds it when reading stops short of it (the
// decoders of compressed files read their rest; plain files have nothing to check).
struct ProblemPlace {
    int file = 0;
    bool foundByRestCheck = false;
};

// How the scanner's fast path sees a character (see PGNScanner::NextToken).
struct PGNCharClasses {
    enum Kind : std::uint8_t {
        OwnToken,    // a token of its own
        SymbolStart, // a letter or a digit: starts a symbol and goes on in one
        SymbolRest,  // _ + # = : - / : goes on in a symbol, else a token of its own
        Blank,       // space and line feed, passed over between tokens
        Special,     // a zero byte, and what starts a string, a glyph or a comment
    };
    std::uint8_t kind[256] = {};
    bool inSymbol[256] = {}; // SymbolStart or SymbolRest
    constexpr PGNCharClasses()
    {
        for (int c = 'a'; c <= 'z'; ++c) kind[c] = SymbolStart;
        for (int c = 'A'; c <= 'Z'; ++c) kind[c] = SymbolStart;
        for (int c = '0'; c <= '9'; ++c) kind[c] = SymbolStart;
        for (unsigned char c : {'_', '+', '#', '=', ':', '-', '/'}) kind[c] = SymbolRest;
        kind[static_cast<unsigned char>(' ')] = Blank;
        kind[static_cast<unsigned char>('\n')] = Blank;
        for (unsigned char c : {'\0', '"', '$', ';', '{'}) kind[c] = Special;
        for (int c = 0; c < 256; ++c) inSymbol[c] = kind[c] == SymbolStart || kind[c] == SymbolRest;
    }
    bool InSymbol(char c) const { return inSymbol[static_cast<unsigned char>(c)]; }
};
inline constexpr PGNCharClasses PGNCharClass{};

// Turns a ";"-separated list of PGN files into one stream of tokens. The files are read one
// after the other as if they were one input; comments are dropped. The name of the file being
// read and a line and a column counter are kept for the parser's error reports.
//
// Files are read in text mode: a CR LF pair arrives as one line feed and a 0x1A byte ends the
// file, whatever the file's kind (plain or compressed, see PGNInput). Reading allocates
// nothing per token: characters come from a fixed block held here, tokens go into a buffer of
// TokenSize characters owned by the caller.
class DecodeAhead;

// A list of file names in one text, as the import dialog's file field holds it: the names
// separated by ";". Splitting keeps an empty name between two ";" (or before a leading one),
// which then fails to open like any other; a ";" at the very end adds no name.
std::vector<String> SplitFileList(const String& list);
// The names joined by ";". A name that holds a ";" itself cannot be told apart again: see
// FileListRefuses.
String JoinFileList(const std::vector<String>& names);
// The first of names that a ";"-separated list cannot hold (one with a ";" in it), or null
// when all of them fit.
const String* FileListRefuses(const std::vector<String>& names);

class PGNScanner {
public:
    static constexpr int TokenSize = 256; // a token is at most 255 characters plus its zero

    PGNScanner();
    PGNScanner(const PGNScanner&) = delete;
    PGNScanner& operator=(const PGNScanner&) = delete;
    virtual ~PGNScanner();

    // Starts a new input: stores the list, rewinds to its first name and opens that file.
    // The names of list are separated by ";" (SplitFileList); SetFiles takes them as they are.
    virtual void SetFileList(const String& list);
    void SetFiles(std::vector<String> names);
    // Closes the current file and opens name. A file that cannot be opened leaves no file
    // open (the input then ends); nothing is raised.
    virtual void OpenFile(const String& name);
    // Opens the next name of the list; false (nothing changes) when the list is used up. An
    // empty name between two ";" is tried like any other and fails to open.
    bool OpenNextFile();
    // Reads from caller-held memory instead of a file list; name is what FileName reports.
    // The bytes must outlive the input. The text-mode rules apply as for a file.
    void SetMemoryInput(const char* data, std::size_t size, const String& name);
    // Reads from the given stream instead of a file list (a generated or in-memory input).
    void SetInput(std::unique_ptr<PGNInput> input, const String& name);
    // Reads the pieces of source (which must outlive the reading) instead of files, starting
    // in the file name at the given line and column. Offsets count from the source's pieces.
    void SetTextSource(PGNTextSource* source, const String& name, std::int64_t startLine,
                       std::int64_t startColumn);

    // Moves the input, as opened and not yet read from (no text taken yet), to reader, which
    // reads on as this scanner would have: the open file, the rest of the list, the file
    // problems met so far and the byte count. This scanner is left without input.
    void HandInputTo(PGNScanner& reader);
    // Reads the next block of decoded text of the files into out (room for BufferSize
    // characters) exactly as the scanner reads its own blocks: the same blocks of the same
    // files under the same text-mode rules, opening the next file of the list when one is used
    // up, with the same file problems met on the way. Returns its size; 0 at the end of the
    // input. For a reader that hands the text on instead of reading tokens from it.
    int ReadBlock(char* out);
    // How many files of this input have been opened (or tried) so far; the text last read
    // by ReadBlock belongs to file number FilesOpened().
    int FilesOpened() const { return m_filesOpened; }

    // Reading characters. NextChar returns 0 at the end of all input (and for a zero byte in
    // a file). PushBack un-reads the character last returned, counters included; after the
    // end of input it does nothing.
    char NextChar();
    void PushBack();

    // Reads the next token into out (TokenSize characters, always zero-terminated). Returns
    // true if a token was read; on false, failed is set and out holds what was read of it.
    bool NextToken(char* out);

    String FileName() const { return fileName; }
    // True once NextChar has reported the end of all input. A run that ends while this is
    // false was cut short by a token that could not be read between games (too long, or a
    // string not closed on its line); everything after it is unread.
    bool AtEndOfInput() const { return m_lastWasEnd; }
    // Why the last NextToken that returned false read no token.
    TokenFailure LastFailure() const { return m_tokenFailure; }
    // Line and column of the first character of the token read last (or tried).
    std::int64_t TokenLine() const { return m_tokenLine; }
    std::int64_t TokenColumn() const { return m_tokenColumn; }
    // For a scanner reading a text source: the offset of the token read last (or tried; the
    // end of the input when there was none), and of the next character to be read.
    std::int64_t TokenOffset() const { return m_tokenOffset; }
    std::int64_t Offset() const { return m_blockStart + bufPos; }
    // Files of this input that could not be opened or read to their end (a read error, or
    // damaged compressed data), in the order met. Written by the reading thread; read it once
    // the input has been read.
    const std::vector<InputProblem>& FileProblems() const { return m_problems; }
    const std::vector<ProblemPlace>& ProblemPlaces() const { return m_problemPlaces; }
    // Reads what is left of the current file without delivering it, to find damage behind
    // the place where reading stopped (garbage that a decoder gave out before its checksum
    // told); adds a file problem when there is some.
    void CheckRestOfFile();
    // True once FileProblems() is not empty; may be read from another thread at any time.
    bool FileFailed() const { return m_fileFailed.load(std::memory_order_acquire); }
    // Bytes taken from the files of this input so far (compressed bytes for compressed
    // files); a new input starts again from 0. May be read from another thread while the
    // input is read.
    std::int64_t BytesRead() const { return m_bytesRead.load(std::memory_order_relaxed); }

    // Lines and columns count in 64 bits: a file of more than 2^31 lines (some gigabytes of
    // games) still names its places.
    std::int64_t line = 1;
    std::int64_t column = 1;
    std::unique_ptr<PGNInput> file;
    // When given, reads of a pipe stop waiting for its writer once it is set (a run's stop
    // flag): see OpenPGNInput. Handed on with the input.
    const std::atomic<bool>* cancel = nullptr;
    // Decoded text; a large block instead of single small reads, tokens are the same either
    // way.
    static constexpr int BufferSize = 1 << 16;
    char buffer[BufferSize];
    std::int32_t bufCount = 0;
    std::int32_t bufPos = 0;
    String fileName;
    std::vector<String> fileList; // the names of the input's files, in reading order
    std::size_t listPos = 0;      // of the next name to open
    bool failed = false;
    // The files of the list as opened (and decoded) ahead on other threads, where they were
    // (see DecodeAhead::ForScanner, which sets it and clears it again); null: every file is
    // opened here when its turn comes.
    DecodeAhead* ahead = nullptr;

private:
    // Opens the named file of the list as OpenFile does, or takes it from ahead; null with the
    // reason in failure when it cannot be opened.
    std::unique_ptr<PGNInput> OpenInput(const String& name, String& failure);

    static void Advance(std::int64_t& counter, std::int64_t by = 1) { counter += by; }
    bool Fill();
    bool FillFromSource();
    // NextToken for whatever its fast path leaves: strings, glyphs, comments, a zero byte,
    // the end of the block, a symbol that reaches the block's end or the length limit.
    bool NextTokenSlow(char* out);
    void SkipPlain(char a, char b);
    // Appends to out[0..len) the characters that follow while inClass holds, pushing back the
    // first one outside it; false (with failed set) when the token would exceed its limit.
    template <typename Predicate>
    bool ReadRun(char* out, int& len, Predicate inClass);
    int ReadText(char* out, int size);
    void CloseFile();
    void ResetByteCount();
    void ResetProblems();
    void AddProblem(const String& name, const String& message);
    TokenFailure ZeroOrEnd() const
    {
        return m_lastWasEnd ? TokenFailure::EndOfInput : TokenFailure::ZeroByte;
    }
    bool Fail(TokenFailure why)
    {
        m_tokenFailure = why;
        failed = true;
        return false;
    }

    // Counters before the character last read, for PushBack.
    std::int64_t m_prevLine = 1;
    std::int64_t m_prevColumn = 1;
    bool m_lastWasEnd = false; // the last NextChar reported the end of all input

    // Text-mode decoding of the current file.
    static constexpr int RawSize = 1 << 16;
    std::unique_ptr<char[]> m_raw;
    int m_rawPos = 0;
    int m_rawCount = 0;
    bool m_pendingCR = false; // a CR was read; the next byte decides whether it is a line end
    bool m_textEnded = false; // the file's end (or its 0x1A byte) was reached

    TokenFailure m_tokenFailure = TokenFailure::None;
    std::int64_t m_tokenLine = 1;
    std::int64_t m_tokenColumn = 1;
    std::vector<InputProblem> m_problems;
    std::vector<ProblemPlace> m_problemPlaces;
    std::atomic<bool> m_fileFailed{false};
    int m_filesOpened = 0;

    // Reading a text source instead of files.
    PGNTextSource* m_source = nullptr;
    std::int64_t m_blockStart = 0; // offset of buffer[0]
    std::int64_t m_tokenOffset = 0;
    bool m_betweenTokens = false; // passing over the space between tokens

    std::int64_t m_bytesDone = 0; // raw bytes of the files already closed
    std::atomic<std::int64_t> m_bytesRead{0};
};

inline char PGNScanner::NextChar()
{
    while (bufPos == bufCount) {
        if (!Fill()) {
            m_lastWasEnd = true;
            return 0;
        }
    }
    m_lastWasEnd = false;
    char c = buffer[bufPos++];
    m_prevLine = line;
    m_prevColumn = column;
    if (c == '\n') {
        Advance(line);
        column = 1;
    } else {
        Advance(column);
    }
    return c;
}

inline void PGNScanner::PushBack()
{
    if (m_lastWasEnd) return;
    --bufPos;
    line = m_prevLine;
    column = m_prevColumn;
}

// Inline, and without NextChar: most tokens (moves, move numbers, full stops, brackets) lie
// wholly in the block after a few blanks. Everything the fast path does not finish is left
// where it begins, to NextTokenSlow.
inline bool PGNScanner::NextToken(char* out)
{
    int pos = bufPos;
    std::int64_t ln = line;
    std::int64_t col = column;
    const int count = bufCount;
    while (pos < count) {
        const char c = buffer[pos];
        const std::uint8_t kind = PGNCharClass.kind[static_cast<unsigned char>(c)];
        if (kind == PGNCharClasses::Blank) {
            ++pos;
            if (c == '\n') {
                Advance(ln);
                col = 1;
            } else {
                Advance(col);
            }
            continue;
        }
        if (kind == PGNCharClasses::Special) break;
        int end = pos + 1;
        out[0] = c;
        if (kind == PGNCharClasses::SymbolStart) {
            // The symbol and the character after it must lie in the block, within the limit.
            const int limit = count - pos < TokenSize - 1 ? count : pos + TokenSize - 1;
            char* to = out + 1;
            while (end < limit && PGNCharClass.InSymbol(buffer[end])) *to++ = buffer[end++];
            if (end >= limit) break;
            *to = 0;
        } else {
            out[1] = 0;
        }
        // What reading c by NextChar and the rest of the symbol in one run leaves.
        m_prevLine = ln;
        m_prevColumn = col;
        m_lastWasEnd = false;
        m_tokenLine = ln;
        m_tokenColumn = col;
        m_tokenOffset = m_blockStart + pos;
        m_tokenFailure = TokenFailure::None;
        failed = false;
        Advance(col, end - pos);
        line = ln;
        column = col;
        bufPos = end;
        return true;
    }
    bufPos = pos;
    line = ln;
    column = col;
    return NextTokenSlow(out);
}
