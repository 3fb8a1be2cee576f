#include "pgn/PGNParser.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/Counter.h"
#include "core/TextError.h"

namespace {

// strcmp(token, text) == 0, inline: the texts are short literals, and a call costs more
// than the comparison.
inline bool Is(const char* token, const char* text)
{
    for (; *token == *text; ++token, ++text)
        if (*token == 0) return true;
    return false;
}
inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
inline bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// One character of a suffix annotation, which the scanner reads as a token of its own.
inline bool IsSuffixMark(const char* token)
{
    return (token[0] == '!' || token[0] == '?') && token[1] == 0;
}

// Bumps a counter that only this thread writes (others only read it).
inline void Bump(std::atomic<std::int32_t>& counter)
{
    counter.store(CountedOnce(counter.load(std::memory_order_relaxed)), std::memory_order_relaxed);
}

// True when a FEN tag value (a string token with its quotes, or a bare token) describes the
// initial position: board, side to move, castling rights and en-passant file. A text that
// cannot be read is no initial position.
bool IsInitialPosition(const char* value)
{
    const std::string text = Unquoted(value);
    Position set;
    if (!set.SetFEN(text.c_str())) return false;
    Position start;
    start.SetStart();
    return set.SamePosition(start);
}

// Empties a tag field without a new allocation when it is empty already.
inline void Clear(String& s)
{
    if (!s.IsEmpty()) s = "";
}

} // namespace

PGNParser::PGNParser() : moves(100, 100), keys(100, 100)
{
    token[0] = 0;
}

PGNParser::~PGNParser() = default;

void PGNParser::OpenFiles(const String& fileList)
{
    OpenFiles(SplitFileList(fileList));
}

void PGNParser::OpenFiles(const std::vector<String>& files)
{
    m_range.reset();
    scanner.SetFiles(files);
}

void PGNParser::OpenRange(const String& fileName, const PGNRangeBounds& bounds)
{
    m_range = std::make_unique<PGNRangeText>(fileName, bounds);
    (void)m_range->Open(); // a file that cannot be read is among the range's problems
    scanner.SetTextSource(m_range.get(), fileName, m_range->EntryLine(), 1);
    m_rangeMissed = false;
}

bool PGNParser::RangeEnds()
{
    if (!m_range || m_range->End() < 0) return false;
    const std::int64_t at = scanner.failed ? -1 : scanner.TokenOffset();
    if (at < m_range->End()) return false;
    // The next range enters at its first game: a reading that meets no game start there
    // has taken a game or a comment across it.
    if (at != m_range->End()) {
        m_rangeMissed = true;
        m_missedLine = scanner.TokenLine();
        m_missedColumn = scanner.TokenColumn();
    }
    return true;
}

void PGNParser::BeginRun()
{
    games.store(0, std::memory_order_relaxed);
    errors.store(0, std::memory_order_relaxed);
    skipped.store(0, std::memory_order_relaxed);
    filtered.store(0, std::memory_order_relaxed);
    undated.store(0, std::memory_order_relaxed);
    m_problems.clear();
    m_incomplete.store(false, std::memory_order_release);
}

void PGNParser::Parse()
{
    BeginRun();
    m_rangeMissed = false;
    ReadToken();
    bool rangeEnded = false;
    // The input ended where the first token of a game was to be read: between games.
    bool endedBetweenGames = scanner.failed;
    while (!scanner.failed && !stop.load(std::memory_order_acquire)) {
        if (gameLimit != 0 && games.load(std::memory_order_relaxed) >= gameLimit) break;
        if (m_range && (rangeEnded = RangeEnds())) break;
        const bool ended = ReadGame();
        const bool cutInGame = scanner.failed; // a zero byte lets reading go on after it
        if (ended) {
            ReadToken();
            endedBetweenGames = scanner.failed && !cutInGame;
        }
    }
    if (m_range && !rangeEnded && scanner.failed && m_range->End() >= 0 &&
        !stop.load(std::memory_order_acquire) &&
        !(m_range->EndsWithText() && endedBetweenGames)) {
        // The input ended (or could not be read on) before the place where the next range
        // enters, or inside a game where the next file begins: the next one's first game was
        // read here inside another one.
        m_rangeMissed = scanner.LastFailure() == TokenFailure::EndOfInput;
        m_missedLine = scanner.TokenLine();
        m_missedColumn = scanner.TokenColumn();
    }
    std::vector<InputProblem> problems;
    const bool cutShort = CollectInputProblems(problems);
    EndRun(std::move(problems), cutShort);
}

bool PGNParser::ReadGame()
{
    try {
        StartGame();
        ReadTags();
        if (result == ResultNone) throw TextError("No Result Tag found");
        // Every game is replayed from the initial position, so a game set up elsewhere
        // would be read as other moves than its own, or fail with a misleading report.
        if (m_setUp) throw TextError("Game starts from a set-up position");
        ReadMoveText();
        return true;
    } catch (const TextError& failure) {
        ReportError(ErrorReport(failure.text));
        Bump(errors);
        // The token that failed is not examined: the search starts with the next one.
        while (ReadToken() && !Is(token, "[") && !Stopping()) {
        }
        return false;
    }
}

void PGNParser::EndRun(std::vector<InputProblem> problems, bool cutShort)
{
    m_problems = std::move(problems);
    if (!m_problems.empty()) m_incomplete.store(true, std::memory_order_release);
    for (const InputProblem& p : m_problems)
        ReportInputProblem(InputReport(p.message.c_str(), p.fileName, p.line, p.column,
                                       &p == &m_problems.back() && cutShort ? token : ""));
    EndParse();
}

bool PGNParser::CollectInputProblems(std::vector<InputProblem>& problems)
{
    if (m_range) {
        problems = m_range->Problems();
        if (m_rangeMissed)
            problems.push_back({m_range->FileName(),
                                "The range cannot be read apart from the next one: no game "
                                "starts where that one begins",
                                m_missedLine, m_missedColumn});
        if (stop.load(std::memory_order_acquire) || !scanner.failed) return false;
        if (gameLimit != 0 && games.load(std::memory_order_relaxed) >= gameLimit) return false;
        const char* message = InputEndMessage(scanner.LastFailure());
        if (!message) return false;
        problems.push_back({scanner.fileName, message, scanner.TokenLine(), scanner.TokenColumn()});
        return true;
    }
    problems = scanner.FileProblems();
    if (stop.load(std::memory_order_acquire) || !scanner.failed) return false;
    if (gameLimit != 0 && games.load(std::memory_order_relaxed) >= gameLimit) return false;
    const char* message = InputEndMessage(scanner.LastFailure());
    if (!message) return false; // the input was read to its end
    // Garbage from a damaged file can end the run before the damage itself is met: what
    // went wrong is then the damage, told first.
    const std::size_t known = scanner.FileProblems().size();
    scanner.CheckRestOfFile();
    if (scanner.FileProblems().size() > known) problems.push_back(scanner.FileProblems().back());
    problems.push_back({scanner.fileName, message, scanner.TokenLine(), scanner.TokenColumn()});
    return true;
}

const char* InputEndMessage(TokenFailure failure)
{
    switch (failure) {
    case TokenFailure::ZeroByte:
        return "Input ends at a zero byte; the rest of the input was not read";
    case TokenFailure::TooLong:
        return "Input ends at a token longer than 255 characters; the rest of the input was "
               "not read";
    case TokenFailure::OpenString:
        return "Input ends at a string not closed on its line; the rest of the input was not "
               "read";
    default:
        return nullptr;
    }
}

std::string Unquoted(const char* value)
{
    std::string text = value;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return text;
}

String InputProblemText(const InputProblem& problem)
{
    String place = String("\"") + problem.fileName + "\"";
    if (problem.line > 0)
        place = place + " line " + std::to_string(problem.line).c_str() + ", column " +
                std::to_string(problem.column).c_str();
    return place + ": " + problem.message;
}

void PGNParser::ReadTags()
{
    Clear(event);
    Clear(site);
    Clear(date);
    Clear(round);
    Clear(white);
    Clear(black);
    result = ResultNone;
    m_setUp = false;
    while (Is(token, "[")) {
        ReadTagPair();
        if (!ReadToken()) return;
    }
}

// A failed read inside a tag pair is not tested: the token as read is used, and whatever
// single token follows the name is its value.
void PGNParser::ReadTagPair()
{
    ReadToken();
    String* field = nullptr;
    switch (token[0]) {
    case 'E':
        field = Is(token, "Event") ? &event : nullptr;
        break;
    case 'S':
        field = Is(token, "Site") ? &site : nullptr;
        break;
    case 'D':
        field = Is(token, "Date") ? &date : nullptr;
        break;
    case 'R':
        field = Is(token, "Round") ? &round : nullptr;
        break;
    case 'W':
        field = Is(token, "White") ? &white : nullptr;
        break;
    case 'B':
        field = Is(token, "Black") ? &black : nullptr;
        break;
    default:
        break;
    }
    if (field) {
        ReadToken();
        *field = token;
    } else if (Is(token, "Result")) {
        ReadToken();
        SetResult(token);
    } else {
        char name[PGNScanner::TokenSize];
        std::memcpy(name, token, std::strlen(token) + 1);
        ReadToken();
        if (Is(name, "FEN")) m_setUp = !IsInitialPosition(token);
        OtherTag(name, token);
    }
    ReadToken();
    if (!Is(token, "]")) throw TextError("closing ']' expected");
}

void PGNParser::ReadMoveText()
{
    for (;;) {
        // A stop asked for while a game is read drops the game: a game can be millions of
        // moves long. One that is being committed is finished. A dropped game was neither
        // taken, skipped nor refused, so it leaves the count of games too: the counters
        // describe exactly what went into the tree.
        if (Stopping()) {
            games.store(games.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
            return;
        }
        const char first = token[0];
        if (IsDigit(first)) {
            // A digit followed by "-" or "/" is the result ("1-0", "1/2-1/2", also castling
            // written with zeros); any other number is a move number with its full stops.
            if (token[1] == '-' || token[1] == '/') {
                EndGame();
                return;
            }
            if (ReadToken()) {
                while (Is(token, ".")) {
                    if (!ReadToken()) break;
                }
            }
            continue; // after a failed read the token is what the read left (empty at the end)
        }
        if (IsLetter(first)) {
            ReadMove(token);
            // The input ended after a move: the game is dropped, neither committed nor skipped.
            if (!ReadToken()) return;
            // A suffix annotation (!, ?, !!, ??, !?, ?!), glued to the move or standing alone:
            // the scanner hands each of its characters over as a token of its own.
            if (IsSuffixMark(token)) {
                ReadToken();
                if (IsSuffixMark(token)) ReadToken();
            }
            // Glyphs and variations, in any order, until the next move, number or result (or
            // a stop, which leaves a variation unread).
            for (;;) {
                while (token[0] == '$') ReadToken();
                if (token[0] != '(' || Stopping()) break;
                SkipVariations();
            }
            continue;
        }
        if (first == '*') {
            EndGame();
            return;
        }
        // A glyph between moves elsewhere (after a move number, say) is passed over as well.
        if (first == '$') {
            ReadToken();
            continue;
        }
        throw TextError("Unknown Text in PGN, scipped ");
    }
}

// Passes over variations by counting parentheses on the first character of each token;
// everything inside is skipped unread.
void PGNParser::SkipVariations()
{
    int depth = 0;
    while ((depth > 0 || token[0] == '(') && !Stopping()) {
        if (token[0] == '(')
            ++depth;
        else if (token[0] == ')')
            --depth;
        if (!ReadToken() && depth > 0)
            throw TextError("Unexpected end of file in recusive annotation variant");
    }
}

bool PGNParser::AcceptGame(int)
{
    return true;
}

void PGNParser::EndGame()
{
    if (AcceptGame(plies))
        CommitGame();
    else
        Bump(skipped);
}

void PGNParser::StartGame()
{
    position.SetStart();
    Bump(games);
    plies = 0;
}

void PGNParser::ReadMove(const char* san)
{
    const std::int32_t move = position.ReadSAN(san);
    // The SAN reader raises on every bad move; a 0 would be no move, neither kept nor made.
    if (move == NoMove) return;
    moves.SetAt(plies, move);
    position.DoMove(move);
    keys.SetAt(plies, NodeKeyOf(position));
    ++plies;
}

void PGNParser::ReplayMove(std::int32_t) {}

void PGNParser::CommitGame()
{
    const std::int32_t count = plies;
    position.SetStart();
    for (std::int32_t i = 0; i < count; ++i) {
        plies = i;
        ReplayMove(moves.At(i));
        position.DoMove(moves.At(i));
    }
    plies = count;
}

void PGNParser::SetResult(const char* value)
{
    if (Is(value, "\"1-0\""))
        result = ResultWhiteWins;
    else if (Is(value, "\"1/2-1/2\""))
        result = ResultDraw;
    else if (Is(value, "\"0-1\""))
        result = ResultBlackWins;
    else
        result = ResultOther;
}

void PGNParser::OtherTag(const char*, const char*) {}

void PGNParser::EndParse() {}

void PGNParser::ReportError(const String&) {}

void PGNParser::ReportInputProblem(const String&) {}

String PGNParser::ErrorReport(const char* message) const
{
    return Report(message, scanner.fileName, scanner.line, scanner.column, token);
}

String PGNParser::InputReport(const char* message, const String& fileName, std::int64_t line,
                              std::int64_t column, const char* text)
{
    std::string r = message;
    r += "\r\nFilename: \"";
    r += fileName.c_str();
    r += "\"\r\n";
    if (line > 0) {
        r += "Text: \"";
        r += text;
        r += "\"  Line: " + std::to_string(line) + "  Pos: " + std::to_string(column) + "\r\n";
    }
    r += "\r\n";
    return String(r.c_str());
}

String PGNParser::Report(const char* message, const String& fileName, std::int64_t line,
                         std::int64_t column, const char* text) const
{
    std::string r;
    r.reserve(512);
    r += message;
    r += "\r\n";
    r += "Filename: \"";
    r += fileName.c_str();
    r += "\"\r\n";
    r += "Text: \"";
    r += text;
    r += "\"  ";
    r += "Line: ";
    r += std::to_string(line);
    r += "  ";
    r += "Pos: ";
    r += std::to_string(column);
    r += "\r\n";
    r += "Event: ";
    r += event.c_str();
    r += "  ";
    r += "mSite: ";
    r += site.c_str();
    r += "\r\n";
    r += "mDate: ";
    r += date.c_str();
    r += "  ";
    r += "mRound: ";
    r += round.c_str();
    r += "\r\n";
    r += "White: ";
    r += white.c_str();
    r += "  ";
    r += "Black: ";
    r += black.c_str();
    r += "\r\n\r\n";
    return String(r.c_str());
}
