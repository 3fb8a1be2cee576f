#include "pgn/PGNScanner.h"

#include "pgn/PGNInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TestCompress.h"
#include "TestFiles.h"

namespace {

// Every read of a scanner until the end of input, written as the token, or "!" and what a
// failed read left. Two empty failed reads in a row end the list (a zero byte in a file
// gives one empty failure and reading goes on after it).
std::vector<std::string> Reads(PGNScanner& scanner)
{
    std::vector<std::string> reads;
    char token[PGNScanner::TokenSize];
    int emptyFailures = 0;
    while (emptyFailures < 2 && reads.size() < 10000) {
        bool ok = scanner.NextToken(token);
        EXPECT_EQ(ok, !scanner.failed);
        if (!ok && token[0] == 0) {
            ++emptyFailures;
            if (emptyFailures == 2) break;
        } else {
            emptyFailures = 0;
        }
        reads.push_back(ok ? std::string(token) : "!" + std::string(token));
    }
    return reads;
}

std::vector<std::string> ReadsOf(const std::string& text)
{
    PGNScanner scanner;
    scanner.SetMemoryInput(text.data(), text.size(), "mem");
    return Reads(scanner);
}

using Tokens = std::vector<std::string>;

struct TokenCase {
    const char* name;
    std::string input;
    Tokens expected; // every read; the final "!" is the end of input
};

const TokenCase TokenCases[] = {
    {"tag pair keeps the quotes",
     "[Event \"Casual game\"]",
     {"[", "Event", "\"Casual game\"", "]", "!"}},
    {"string broken by a line end continues on the next line", "\"abc\ne4", {"!\"abc", "e4", "!"}},
    {"string open at the end of input", "\"abc", {"!\"abc", "!"}},
    // Regression: the string ended at the escaped quote, and the game lost its tags.
    {"an escaped quote stays in the string", "\"a\\\" b\" e4", {"\"a\\\" b\"", "e4", "!"}},
    {"an escaped backslash does not escape the quote after it",
     "\"a\\\\\" e4",
     {"\"a\\\\\"", "e4", "!"}},
    {"a backslash before another character is a character", "\"a\\b\" e4", {"\"a\\b\"", "e4", "!"}},
    {"a backslash as the last character of an open string", "\"a\\", {"!\"a\\", "!"}},
    {"brace comment", "{a comment} e4", {"e4", "!"}},
    {"semicolon comment to the line end", "; comment\ne5", {"e5", "!"}},
    {"escaped closing brace stays in the comment", "{a \\} b} Nf3", {"Nf3", "!"}},
    {"comments in a row", "{a}{b};c\n{d} e4", {"e4", "!"}},
    {"glyph with digits", "$14 e4", {"$14", "e4", "!"}},
    {"dollar alone", "$ e4", {"$", "e4", "!"}},
    {"glyph digits end at a letter", "$1e4", {"$1", "e4", "!"}},
    {"suffix annotations are tokens of their own",
     "e4!? Nf3?!",
     {"e4", "!", "?", "Nf3", "?", "!", "!"}},
    {"move number and full stop", "12. e4", {"12", ".", "e4", "!"}},
    {"black move number", "12...e5", {"12", ".", ".", ".", "e5", "!"}},
    {"results and castling are single symbols",
     "1/2-1/2 O-O-O 0-1 e8=Q+ Rxe1#",
     {"1/2-1/2", "O-O-O", "0-1", "e8=Q+", "Rxe1#", "!"}},
    {"punctuation tokens", "()*.<>[]", {"(", ")", "*", ".", "<", ">", "[", "]", "!"}},
    {"a tab is a token, not white space", "a\tb", {"a", "\t", "b", "!"}},
    {"a lone CR is a token", "a\rb", {"a", "\r", "b", "!"}},
    {"symbol characters do not start a symbol", "-e4 _x +", {"-", "e4", "_", "x", "+", "!"}},
    {"other characters", "%&}", {"%", "&", "}", "!"}},
    {"high bytes split a symbol", "Gy\xf6rgy", {"Gy", "\xf6", "rgy", "!"}},
    // Regression: the open comment was a ";" token, which the parser took for a new game.
    {"semicolon comment open at the end of input", "e4 ; no line end", {"e4", "!"}},
    {"a zero byte ends a semicolon comment as the end of input does",
     std::string("e4 ; x\0y\ne5", 11),
     {"e4", "!", "y", "e5", "!"}},
    {"brace comment open at the end of input", "e4 {no end", {"e4", "{", "!"}},
    {"backslash as the last character of an open comment", "{x\\", {"{", "!"}},
    {"zero byte reads as an end, then reading goes on",
     std::string("e4\0e5", 5),
     {"e4", "!", "e5", "!"}},
    {"0x1A ends the text", "e4 \x1A e5", {"e4", "!"}},
    {"CR LF is one line end", "e4\r\ne5\r\n", {"e4", "e5", "!"}},
    {"CR CR LF keeps the first CR", "e4\r\r\ne5", {"e4", "\r", "e5", "!"}},
    {"empty input", "", {"!"}},
    {"only white space", " \n \r\n ", {"!"}},
};

TEST(PGNScanner, TokensOfTheGrammar)
{
    for (const TokenCase& c : TokenCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadsOf(c.input), c.expected);
    }
}

TEST(PGNScanner, TokenLengthLimits)
{
    struct LengthCase {
        const char* name;
        std::string input;
        bool ok;
        std::size_t length; // of the token left in the buffer
    };
    const LengthCase cases[] = {
        {"symbol of 255", std::string(255, 'a'), true, 255},
        {"symbol of 256", std::string(256, 'a'), false, 255},
        // The same with text behind them, so that the limit and not the end of the text is
        // met first.
        {"symbol of 254 and more", std::string(254, 'a') + " e4", true, 254},
        {"symbol of 255 and more", std::string(255, 'a') + " e4", true, 255},
        {"symbol of 256 and more", std::string(256, 'a') + " e4", false, 255},
        {"string of 255 with its quotes", "\"" + std::string(253, 'x') + "\"", true, 255},
        {"string of 256 with its quotes", "\"" + std::string(254, 'x') + "\"", false, 255},
        {"string of 256 and more", "\"" + std::string(254, 'x') + "\" e4", false, 255},
        {"string of 255 and more", "\"" + std::string(253, 'x') + "\" e4", true, 255},
        {"glyph of 255", "$" + std::string(254, '1'), true, 255},
        {"glyph of 256", "$" + std::string(255, '1'), false, 255},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.name);
        PGNScanner scanner;
        scanner.SetMemoryInput(c.input.data(), c.input.size(), "mem");
        char token[PGNScanner::TokenSize];
        EXPECT_EQ(scanner.NextToken(token), c.ok);
        EXPECT_EQ(scanner.failed, !c.ok);
        EXPECT_EQ(std::string(token).size(), c.length);
    }
}

// Strings are scanned in steps of 16 characters: a quote, a backslash, a line end or a zero
// byte ends the step wherever it falls, in the first step or a later one.
TEST(PGNScanner, LongStringsStopAtEachSpecialCharacterWhereverItFalls)
{
    for (int k = 0; k <= 40; ++k) {
        SCOPED_TRACE(k);
        const std::string a(static_cast<std::size_t>(k), 'a');
        EXPECT_EQ(ReadsOf("\"" + a + "\" e4"), (Tokens{"\"" + a + "\"", "e4", "!"}));
        EXPECT_EQ(ReadsOf("\"" + a + "\\\" bcdefghijklmnopqrstu\" e4"),
                  (Tokens{"\"" + a + "\\\" bcdefghijklmnopqrstu\"", "e4", "!"}));
        EXPECT_EQ(ReadsOf("\"" + a + "\nbcdefghijklmnopqrstu e4"),
                  (Tokens{"!\"" + a, "bcdefghijklmnopqrstu", "e4", "!"}));
        EXPECT_EQ(ReadsOf("\"" + a + std::string("\0bcdefghijklmnopqrstu e4", 24)),
                  (Tokens{"!\"" + a, "bcdefghijklmnopqrstu", "e4", "!"}));
    }
}

TEST(PGNScanner, LineAndColumnCountEveryCharacterOnce)
{
    // Counters after each token: the symbol's terminator is pushed back, so the column is the
    // one of the next unread character.
    const std::string text = "1. e4\n  [ab \"s t\"]";
    struct After {
        const char* token;
        int line;
        int column;
    };
    const After expected[] = {{"1", 1, 2},  {".", 1, 3},        {"e4", 1, 6}, {"[", 2, 4},
                              {"ab", 2, 6}, {"\"s t\"", 2, 12}, {"]", 2, 13}};
    PGNScanner scanner;
    scanner.SetMemoryInput(text.data(), text.size(), "mem");
    char token[PGNScanner::TokenSize];
    for (const After& a : expected) {
        ASSERT_TRUE(scanner.NextToken(token));
        EXPECT_STREQ(token, a.token);
        EXPECT_EQ(scanner.line, a.line) << a.token;
        EXPECT_EQ(scanner.column, a.column) << a.token;
    }
    EXPECT_FALSE(scanner.NextToken(token));
    EXPECT_EQ(scanner.line, 2);
    EXPECT_EQ(scanner.column, 13); // the end of input is not counted
}

TEST(PGNScanner, PushBackRestoresCountersAndIsIgnoredAtTheEnd)
{
    const std::string text = "a\nb";
    PGNScanner scanner;
    scanner.SetMemoryInput(text.data(), text.size(), "mem");
    EXPECT_EQ(scanner.NextChar(), 'a');
    EXPECT_EQ(scanner.NextChar(), '\n');
    EXPECT_EQ(scanner.line, 2);
    scanner.PushBack();
    EXPECT_EQ(scanner.line, 1);
    EXPECT_EQ(scanner.column, 2);
    EXPECT_EQ(scanner.NextChar(), '\n');
    EXPECT_EQ(scanner.NextChar(), 'b');
    EXPECT_EQ(scanner.NextChar(), 0);
    scanner.PushBack();
    EXPECT_EQ(scanner.NextChar(), 0);
    EXPECT_EQ(scanner.line, 2);
    EXPECT_EQ(scanner.column, 2);
}

// Tokens, with the file name and line each was read on.
std::vector<std::string> TokensWithPlace(PGNScanner& scanner)
{
    std::vector<std::string> out;
    char token[PGNScanner::TokenSize];
    while (scanner.NextToken(token)) {
        std::string name = scanner.FileName().c_str();
        name = name.substr(name.find_last_of("/_") + 1);
        out.push_back(std::string(token) + "@" + name + ":" + std::to_string(scanner.line));
    }
    return out;
}

TEST(PGNScanner, FileListIsReadAsOneInput)
{
    const std::string a = WriteFile("A", "[Event\n\"x\"]\n");
    const std::string b = WriteFile("B", "\ne4");
    const std::string empty = WriteFile("E", "");
    const std::string missing = TempPath("missing");
    struct ListCase {
        const char* name;
        std::string list;
        Tokens expected;
    };
    const ListCase cases[] = {
        {"two files, counters restart",
         a + ";" + b,
         {"[@A:1", "Event@A:1", "\"x\"@A:2", "]@A:2", "e4@B:2"}},
        {"an empty file is passed over",
         a + ";" + empty + ";" + b,
         {"[@A:1", "Event@A:1", "\"x\"@A:2", "]@A:2", "e4@B:2"}},
        {"a missing file ends the input",
         a + ";" + missing + ";" + b,
         {"[@A:1", "Event@A:1", "\"x\"@A:2", "]@A:2"}},
        {"a missing first file", missing + ";" + a, {}},
        {"a leading empty name fails to open", ";" + a, {}},
        {"empty list", "", {}},
        {"a trailing separator", b + ";", {"e4@B:2"}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        PGNScanner scanner;
        scanner.SetFileList(c.list.c_str());
        EXPECT_EQ(TokensWithPlace(scanner), c.expected);
        EXPECT_TRUE(scanner.failed);
    }
}

TEST(PGNScanner, NewFileListDropsWhatWasLeftOfTheLastInput)
{
    const std::string a = WriteFile("A", "e4 e5 Nf3");
    const std::string b = WriteFile("B", "d4");
    char token[PGNScanner::TokenSize];
    for (const std::string& next : {std::string(), b}) {
        PGNScanner scanner;
        scanner.SetFileList(a.c_str());
        ASSERT_TRUE(scanner.NextToken(token)); // a run stopped early, with e5 Nf3 unread
        scanner.SetFileList(next.c_str());
        EXPECT_EQ(TokensWithPlace(scanner), next.empty() ? Tokens{} : Tokens{"d4@B:1"});
    }
}

TEST(PGNScanner, NoInputBeforeAFileListIsSet)
{
    PGNScanner scanner;
    char token[PGNScanner::TokenSize];
    EXPECT_FALSE(scanner.NextToken(token));
    EXPECT_TRUE(scanner.failed);
    EXPECT_STREQ(token, "");
}

TEST(PGNScanner, CrLfFileReadsLikeLfFile)
{
    const std::string lf = "[White \"a\"]\n\n1. e4 {c\nc} e5 ; x\n2. Nf3 *\n";
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // A block boundary between CR and LF must not split the pair.
    // (the first CR lands on the last byte of the first 64 KiB block).
    std::string longCrlf = std::string(65524, ' ') + crlf;
    std::string longLf = std::string(65524, ' ') + lf;
    const std::string lfFile = WriteFile("lf", lf);
    const std::string crlfFile = WriteFile("crlf", crlf);
    const std::string longLfFile = WriteFile("longlf", longLf);
    const std::string longCrlfFile = WriteFile("longcrlf", longCrlf);
    for (const auto& [plain, dos] :
         {std::pair{lfFile, crlfFile}, std::pair{longLfFile, longCrlfFile}}) {
        PGNScanner a;
        PGNScanner b;
        a.SetFileList(plain.c_str());
        b.SetFileList(dos.c_str());
        std::vector<std::string> ta = TokensWithPlace(a);
        std::vector<std::string> tb = TokensWithPlace(b);
        for (std::string& t : ta) t = t.substr(0, t.find('@')) + t.substr(t.rfind(':'));
        for (std::string& t : tb) t = t.substr(0, t.find('@')) + t.substr(t.rfind(':'));
        EXPECT_EQ(ta, tb);
        EXPECT_EQ(ta.size(), 12u);
    }
}

// Every kind of token, and the text-mode bytes, read the same wherever they fall against
// the block the scanner reads (64 KiB) and the sixteen-byte steps in which text mode looks
// for CR and 0x1A: the padding before the text moves it across the boundary one byte at a
// time.
TEST(PGNScanner, TokensReadAlikeAtEveryPlaceOfTheBlock)
{
    const std::string text = "\n[Event \"Ab \\\" c\\\\\"] [Site \"x\\y\"]\r\n"
                             "12. Nf3 $14 {a \\} b} e8=Q+ ; r\r\n"
                             "(a\rb) 1/2-1/2 \x1A e4";
    // Token, line and column of its first character, by hand.
    const Tokens expected = {
        "[@2:1",       "Event@2:2",    "\"Ab \\\" c\\\\\"@2:8", "]@2:19", "[@2:21",
        "Site@2:22",   "\"x\\y\"@2:27", "]@2:32",      "12@3:1", ".@3:3",
        "Nf3@3:5",     "$14@3:9",     "e8=Q+@3:22",  "(@4:1",         "a@4:2",  "\r@4:3",
        "b@4:4",       ")@4:5",       "1/2-1/2@4:7"};
    const int block = PGNScanner::BufferSize;
    for (int shift = -40; shift <= 40; ++shift) {
        SCOPED_TRACE(shift);
        const std::string input = std::string(static_cast<std::size_t>(block + shift), ' ') + text;
        PGNScanner scanner;
        scanner.SetMemoryInput(input.data(), input.size(), "mem");
        Tokens reads;
        char token[PGNScanner::TokenSize];
        while (scanner.NextToken(token))
            reads.push_back(std::string(token) + "@" + std::to_string(scanner.TokenLine()) + ":" +
                            std::to_string(scanner.TokenColumn()));
        EXPECT_EQ(reads, expected);
        EXPECT_TRUE(scanner.AtEndOfInput());
    }
}

TEST(PGNScanner, EndByteEndsOnlyItsFile)
{
    const std::string a = WriteFile("A", "e4 \x1A garbage\x1A more");
    const std::string b = WriteFile("B", "e5");
    PGNScanner scanner;
    scanner.SetFileList((a + ";" + b).c_str());
    EXPECT_EQ(TokensWithPlace(scanner), (Tokens{"e4@A:1", "e5@B:1"}));
}

struct Codec {
    const char* ending;
    std::string (*compress)(const std::string&);
};
const Codec Codecs[] = {{".gz", Gzip}, {".bz2", Bzip2}, {".xz", Xz}, {".zst", Zstd}};

// A text long enough to span several blocks, with CR LF line ends and the end byte.
std::string CompressibleText()
{
    std::string text;
    for (int i = 1; i <= 20000; ++i)
        text += "[Event \"g" + std::to_string(i) + "\"]\r\n1. e4 e5 {x} 1-0\r\n";
    return text + "\x1A after the end";
}

std::vector<std::string> AllTokens(const std::string& list)
{
    PGNScanner scanner;
    scanner.SetFileList(list.c_str());
    std::vector<std::string> out;
    char token[PGNScanner::TokenSize];
    while (scanner.NextToken(token))
        out.push_back(token + std::string("@") + std::to_string(scanner.line));
    return out;
}

TEST(PGNScanner, CompressedFilesReadLikeThePlainFile)
{
    const std::string text = CompressibleText();
    const std::vector<std::string> plain = AllTokens(WriteFile("plain.pgn", text));
    ASSERT_EQ(plain.size(), 20000u * 9u);
    for (const Codec& codec : Codecs) {
        SCOPED_TRACE(codec.ending);
        const std::string packed = codec.compress(text);
        EXPECT_EQ(AllTokens(WriteFile(std::string("g.pgn") + codec.ending, packed)), plain);
        // Two streams in a row, as concatenated downloads are, read as the two texts.
        std::vector<std::string> twice = AllTokens(WriteFile(
            std::string("gg.pgn") + codec.ending, codec.compress("e4 ") + codec.compress("e5")));
        EXPECT_EQ(twice, (Tokens{"e4@1", "e5@1"}));
    }
}

// What a stream gives, read in the scanner's block size, and how it ended.
struct Decoded {
    std::string text;
    bool damaged = false;
    std::string failure;
    std::int64_t rawBytes = 0;
};

Decoded DecodeFile(const std::string& name, int threads)
{
    String failure;
    std::unique_ptr<PGNInput> input = OpenPGNInput(name.c_str(), failure);
    EXPECT_NE(input, nullptr) << failure.c_str();
    Decoded d;
    if (!input) return d;
    input->DecodeOnThreads(threads);
    std::vector<char> block(PGNScanner::BufferSize);
    for (int n; (n = input->Read(block.data(), static_cast<int>(block.size()))) > 0;)
        d.text.append(block.data(), static_cast<std::size_t>(n));
    d.damaged = input->Damaged();
    d.failure = input->Failure().c_str();
    d.rawBytes = input->RawBytes();
    return d;
}

// An xz file of several blocks may be decoded on several threads; whole, cut off or damaged,
// it gives the same text and the same damage as on one thread.
TEST(PGNInput, XzOfSeveralBlocksDecodesOnThreadsAsOnOne)
{
    const std::string text = CompressibleText();
    const std::string blocks = XzBlocks(text, 32 << 10);
    std::string corrupt = blocks;
    corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x55);
    struct Case {
        const char* what;
        std::string data;
        bool damaged;
    };
    const Case cases[] = {
        {"whole", blocks, false},
        {"two streams in a row", blocks + XzBlocks("e4 e5", 32 << 10), false},
        {"one block", Xz(text), false},
        {"cut off in the middle", blocks.substr(0, blocks.size() / 2), true},
        {"cut off in its index", blocks.substr(0, blocks.size() - 20), true},
        {"damaged in the middle", corrupt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = WriteFile("blocks.pgn.xz", c.data);
        const Decoded one = DecodeFile(name, 1);
        EXPECT_EQ(one.damaged, c.damaged);
        for (int threads : {2, 4}) {
            const Decoded many = DecodeFile(name, threads);
            EXPECT_EQ(many.text.size(), one.text.size()) << threads << " threads";
            EXPECT_TRUE(many.text == one.text) << threads << " threads";
            EXPECT_EQ(many.damaged, one.damaged);
            EXPECT_EQ(many.failure, one.failure);
            // Ahead of the text the compressed bytes are taken in other steps; by the end of
            // a sound file they are all taken.
            if (!c.damaged) {
                EXPECT_EQ(many.rawBytes, static_cast<std::int64_t>(c.data.size()));
            }
        }
    }
    EXPECT_TRUE(DecodeFile(WriteFile("blocks.pgn.xz", blocks), 4).text == text);
}

// Regression: the byte counter carried the files of earlier inputs, so a second import from
// the same scanner showed its progress beyond the total size of its files.
TEST(PGNScanner, BytesReadCountsTheFilesOfThisInputOnly)
{
    const std::string text = CompressibleText();
    const std::string plain = WriteFile("plain.pgn", text);
    const std::string packed = WriteFile("packed.pgn.xz", Codecs[2].compress(text));
    const auto size = [](const std::string& name) {
        std::FILE* f = std::fopen(name.c_str(), "rb");
        EXPECT_NE(f, nullptr);
        std::fseek(f, 0, SEEK_END);
        const long n = std::ftell(f);
        std::fclose(f);
        return static_cast<std::int64_t>(n);
    };
    const auto readAll = [](PGNScanner& scanner) {
        char token[PGNScanner::TokenSize];
        while (!scanner.AtEndOfInput()) (void)scanner.NextToken(token);
    };
    PGNScanner scanner;
    scanner.SetFileList((plain + ";" + packed).c_str());
    readAll(scanner);
    EXPECT_EQ(scanner.BytesRead(), size(plain) + size(packed)); // compressed bytes for .xz
    scanner.SetFileList(packed.c_str());
    readAll(scanner);
    EXPECT_EQ(scanner.BytesRead(), size(packed));
    scanner.SetMemoryInput("e4 e5", 5, "mem");
    readAll(scanner);
    EXPECT_EQ(scanner.BytesRead(), 5);
}

// The tokens read (failed reads left out) until the input has reached the file named last
// and ended there; the problems met on the way go to problems.
std::vector<std::string> TokensUntilEndOf(const std::string& list, const std::string& last,
                                          std::vector<std::string>* problems = nullptr)
{
    PGNScanner scanner;
    scanner.SetFileList(list.c_str());
    std::vector<std::string> out;
    char token[PGNScanner::TokenSize];
    for (int reads = 0; reads < 10000000; ++reads) {
        if (scanner.NextToken(token)) {
            out.push_back(token + std::string("@") + std::to_string(scanner.line));
        } else if (token[0] == 0 && scanner.FileName() == last.c_str()) {
            break;
        }
    }
    if (problems) {
        for (const InputProblem& p : scanner.FileProblems())
            problems->push_back(std::string(p.fileName.c_str()) + ": " + p.message.c_str());
        EXPECT_EQ(scanner.FileFailed(), !problems->empty());
    }
    return out;
}

TEST(PGNScanner, DamagedCompressedFileEndsEarlyWithoutFailingTheList)
{
    const std::string text = CompressibleText();
    const std::vector<std::string> plain = AllTokens(WriteFile("plain.pgn", text));
    // Closes whatever string or comment the damaged file may have left open.
    const std::string after = WriteFile("after.pgn", "\n}\"\nNf3");
    for (const Codec& codec : Codecs) {
        SCOPED_TRACE(codec.ending);
        std::string packed = codec.compress(text);
        const std::string truncated = packed.substr(0, packed.size() / 2);
        // The stream's own header, then garbage: damaged from its first block on.
        const std::string headOnly = packed.substr(0, 6) + std::string(200, 'x');
        for (const std::string& damaged : {truncated, headOnly}) {
            std::string name = WriteFile(std::string("d.pgn") + codec.ending, damaged);
            std::vector<std::string> problems;
            std::vector<std::string> got = TokensUntilEndOf(name + ";" + after, after, &problems);
            // What was decoded is a prefix of the real tokens (the last one may be cut), and
            // the next file of the list is still read.
            ASSERT_GE(got.size(), 1u);
            EXPECT_EQ(got.back(), "Nf3@3");
            got.pop_back();
            if (!got.empty() && got.back() == "}@2") got.pop_back(); // closed a comment
            ASSERT_LE(got.size(), plain.size());
            for (std::size_t i = 0; i + 1 < got.size(); ++i) ASSERT_EQ(got[i], plain[i]) << i;
            // bzip2 checks a whole block (900 kB here) before it gives out any of it.
            if (damaged == truncated && std::string(codec.ending) != ".bz2") {
                EXPECT_GT(got.size(), plain.size() / 4);
            }
            // Regression: the damage was told on stderr alone, and the end of the damaged
            // file looked like the end of its text.
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_EQ(problems[0].rfind(name + ": Damaged compressed file: ", 0), 0u)
                << problems[0];
        }
        // Garbled data may decode to garbage before the damage is seen; reading must still
        // end, and the next file is read.
        std::string garbled = packed;
        for (std::size_t i = garbled.size() / 3; i < garbled.size() / 3 + 64; ++i)
            garbled[i] ^= 0x5A;
        const std::string name = WriteFile(std::string("x.pgn") + codec.ending, garbled);
        std::vector<std::string> problems;
        EXPECT_EQ(TokensUntilEndOf(name + ";" + after, after, &problems).back(), "Nf3@3");
        // The three with a checksum over their data always notice.
        if (std::string(codec.ending) != ".zst") {
            EXPECT_EQ(problems.size(), 1u);
        }
    }
}

// Regression: the decoder was chosen by the file's name, so a plain file named .gz read as no
// games and gzip data named .xz as a damaged file.
TEST(PGNScanner, DecoderIsChosenByTheFirstBytes)
{
    const std::string text = "[Event \"a\"]\n1. e4 1-0\n";
    const Tokens expected = {"[@1", "Event@1", "\"a\"@1", "]@1", "1@2", ".@2", "e4@2", "1-0@2"};
    for (const Codec& codec : Codecs) {
        SCOPED_TRACE(codec.ending);
        // Named as every other kind, and as none.
        for (const char* ending : {".gz", ".bz2", ".xz", ".zst", ".pgn", ""}) {
            EXPECT_EQ(AllTokens(WriteFile(std::string("k") + ending, codec.compress(text))),
                      expected)
                << ending;
            EXPECT_EQ(AllTokens(WriteFile(std::string("p") + ending, text)), expected) << ending;
        }
    }
    // Text that starts like no compressed stream, shorter than the longest magic number.
    EXPECT_EQ(AllTokens(WriteFile("short.gz", "BZ")), (Tokens{"BZ@1"}));
    EXPECT_EQ(AllTokens(WriteFile("one.xz", "\x1F")), (Tokens{"\x1F@1"}));
}

TEST(PGNScanner, FilesThatCannotBeOpenedOrReadAreProblems)
{
    const std::string a = WriteFile("A", "e4");
    const std::string missing = TempPath("missing");
    std::vector<std::string> problems;
    // The input ends at the file that cannot be opened, which is told.
    EXPECT_EQ(TokensUntilEndOf(a + ";" + missing, missing, &problems), (Tokens{"e4@1"}));
    EXPECT_EQ(problems, (std::vector<std::string>{
                            missing + ": Failed to open file: No such file or directory"}));
    problems.clear();
    // A folder opens, but cannot be read.
    const std::string folder = testing::TempDir();
    EXPECT_EQ(TokensUntilEndOf(folder + ";" + a, a, &problems), (Tokens{"e4@1"}));
    EXPECT_EQ(problems,
              (std::vector<std::string>{folder + ": Failed to read file: Is a directory"}));
    // A new input starts without the problems of the last one.
    PGNScanner scanner;
    scanner.SetFileList(missing.c_str());
    EXPECT_TRUE(scanner.FileFailed());
    scanner.SetFileList(a.c_str());
    EXPECT_FALSE(scanner.FileFailed());
    EXPECT_TRUE(scanner.FileProblems().empty());
}

// A stream of one very long line, made as it is read, to keep a 1 GB input out of memory.
class LongLineInput : public PGNInput {
public:
    LongLineInput(std::string head, std::int64_t fill, std::string tail)
        : m_head(std::move(head)), m_fill(fill), m_tail(std::move(tail))
    {
    }
    int Read(char* out, int size) override
    {
        int n = 0;
        while (n < size) {
            if (m_pos < static_cast<std::int64_t>(m_head.size())) {
                out[n++] = m_head[static_cast<std::size_t>(m_pos++)];
            } else if (m_pos < static_cast<std::int64_t>(m_head.size()) + m_fill) {
                std::int64_t left = static_cast<std::int64_t>(m_head.size()) + m_fill - m_pos;
                int k = static_cast<int>(std::min<std::int64_t>(left, size - n));
                std::memset(out + n, 'x', static_cast<std::size_t>(k));
                n += k;
                m_pos += k;
            } else {
                std::int64_t t = m_pos - static_cast<std::int64_t>(m_head.size()) - m_fill;
                if (t >= static_cast<std::int64_t>(m_tail.size())) break;
                out[n++] = m_tail[static_cast<std::size_t>(t)];
                ++m_pos;
            }
        }
        m_rawBytes += n;
        return n;
    }

private:
    std::string m_head;
    std::int64_t m_fill;
    std::string m_tail;
    std::int64_t m_pos = 0;
};

TEST(PGNScanner, GigabyteLineInACommentAndAsASymbol)
{
#ifdef NDEBUG
    const std::int64_t gigabyte = std::int64_t{1} << 30;
#else
    // Unoptimised sanitizer builds read about 25 MB/s; an eighth keeps them within seconds.
    const std::int64_t gigabyte = std::int64_t{1} << 27;
#endif
    {
        PGNScanner scanner;
        scanner.SetInput(std::make_unique<LongLineInput>("e4 {", gigabyte, "} e5"), "long");
        EXPECT_EQ(Reads(scanner), (Tokens{"e4", "e5", "!"}));
        EXPECT_EQ(scanner.line, 1);
        EXPECT_EQ(scanner.BytesRead(), gigabyte + 8);
    }
    {
        // As symbol characters: one over-long token after another, each failing with its
        // first 255 characters and consuming one more.
        PGNScanner scanner;
        scanner.SetInput(std::make_unique<LongLineInput>("", 256 * 3, " e5"), "long");
        EXPECT_EQ(Reads(scanner), (Tokens{"!" + std::string(255, 'x'), "!" + std::string(255, 'x'),
                                          "!" + std::string(255, 'x'), "e5", "!"}));
    }
}

} // namespace
