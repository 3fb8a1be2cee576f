#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "book/NodeKey.h"
#include "chess/Position.h"
#include "core/String.h"
#include "pgn/GrowingArray.h"
#include "pgn/PGNRange.h"
#include "pgn/PGNScanner.h"

// Reads games from its scanner: the tag section of each game, then the main line of its move
// text, played on position through the SAN reader and recorded as packed moves. Variations,
// comments, glyphs ($n, anywhere between moves) and suffix annotations (!, ?, !!, ??, !?, ?!
// right after a move, glued to it or standing alone) are passed over. What happens to a game read to its end is left to the
// overridable operations (AcceptGame, CommitGame, ReportError) of the subclasses.
//
// A failure inside a game (a TextError raised by the parser's own steps, the SAN reader or
// the position) ends that game with an error report; reading resumes at the next "[". A
// game whose FEN tag sets up another position than the initial one is such a failure too:
// its moves are not read.
// One line for a front end: "\"games.pgn\" line 3, column 7: <message>", without the line
// and column for a file that could not be opened or read.
String InputProblemText(const InputProblem& problem);
// The message of the input problem for a run that ends at a token that could not be read
// (a zero byte, a token too long, a string not closed on its line); nullptr for the end of
// the input, which is no problem.
const char* InputEndMessage(TokenFailure failure);
// A tag value as the parser keeps it (a string token with its double quotes, or a bare
// token) without those quotes. Escapes inside stay as they are.
std::string Unquoted(const char* value);

class PGNParser {
public:
    // Codes of result, from the game's Result tag.
    enum : std::int32_t {
        ResultNone = -1, // no Result tag read yet for this game
        ResultWhiteWins = 0,
        ResultDraw = 1,
        ResultBlackWins = 2,
        ResultOther = 3, // any other value, for example "*"
    };

    PGNParser();
    PGNParser(const PGNParser&) = delete;
    PGNParser& operator=(const PGNParser&) = delete;
    virtual ~PGNParser();

    // Running the parser
    // The input of the next run: the files named in a ";"-separated list (SplitFileList), or
    // in a list of names.
    virtual void OpenFiles(const String& fileList);
    virtual void OpenFiles(const std::vector<String>& files);
    // Reads the games of one byte range of one file instead (see PGNRange.h): the next run
    // takes exactly the games whose first token lies in the range when the whole file is
    // read. A range that cannot be read apart from the next one is an input problem of the
    // run. OpenFiles reads whole files again.
    void OpenRange(const String& fileName, const PGNRangeBounds& bounds);
    bool ReadsRange() const { return m_range != nullptr; }
    // Reads all games; returns when the input is exhausted, gameLimit games were started or
    // stop is set.
    virtual void Parse();

    // The life of one game
    // Decides whether a game read to its end is committed; plies is its main-line length.
    virtual bool AcceptGame(int plies);
    // At the result token: CommitGame if accepted, else skipped + 1.
    virtual void EndGame();
    virtual void StartGame();
    // Plays san on position and records it. Raises TextError on a bad move.
    virtual void ReadMove(const char* san);
    // Called by CommitGame for each move with position before it and plies its index.
    virtual void ReplayMove(std::int32_t move);
    virtual void CommitGame();
    virtual void SetResult(const char* value);
    virtual void OtherTag(const char* name, const char* value);
    virtual void EndParse();
    virtual void ReportError(const String& report);

    // The report of a failure with message text, as handed to ReportError.
    String ErrorReport(const char* message) const;

    // Reading the input to its end
    // What kept the last run from reading its whole input, in the order met: the files that
    // could not be opened or read to their end (a read error, damaged compressed data), then
    // the token at which the run ended early (a zero byte, a token longer than 255 characters,
    // a string not closed on its line), if it did. Empty when the run read all of its input
    // or ended by gameLimit or stop. Read it once Parse has returned.
    const std::vector<InputProblem>& InputProblems() const { return m_problems; }
    // True once the run has met such a problem (a file as soon as it fails, the early end
    // when Parse ends; for a run on several threads, when it ends); may be read from another
    // thread at any time.
    bool InputIncomplete() const
    {
        return scanner.FileFailed() || m_incomplete.load(std::memory_order_acquire);
    }
    // Bytes of the input taken so far in this run (compressed bytes for compressed files),
    // for a progress display; may be read from another thread at any time.
    virtual std::int64_t BytesRead() const
    {
        return m_range ? m_range->BytesRead() : scanner.BytesRead();
    }
    // Called at the end of the run, before EndParse, with the report of each input problem,
    // laid out as an error report. Not counted in errors: it belongs to no game. Does nothing
    // here.
    virtual void ReportInputProblem(const String& report);

    std::int32_t gameLimit = 0; // 0: no limit
    // Set from another thread to ask the run to end; never cleared here. It is tested before
    // each game and at every move of the move text: a game being read is dropped (neither
    // committed nor counted as skipped or failed), a game being committed is finished.
    std::atomic<bool> stop{false};
    // Counters of the run, written by the parsing thread only and readable from any thread.
    std::atomic<std::int32_t> games{0};
    std::atomic<std::int32_t> errors{0};
    std::atomic<std::int32_t> skipped{0};
    // An importer's further counters (PGNFilter): games read to their end, taken by
    // AcceptGame and then left out by its further filters (rating, date, duplicates, ...);
    // and games taken whose date could not decide a date filter. 0 for other parsers.
    std::atomic<std::int32_t> filtered{0};
    std::atomic<std::int32_t> undated{0};
    std::int32_t result = ResultNone;
    std::int32_t plies = 0;
    GrowingArray<std::int32_t> moves;
    // The key of the position after each of those moves: what the tree needs to add a game
    // without making its moves again, and its lookahead to know of a game before it is added.
    GrowingArray<NodeKey> keys;
    // Tag values exactly as read: a string token keeps its double quotes.
    String event, site, date, round, white, black;
    Position position;
    PGNScanner scanner;
    char token[PGNScanner::TokenSize];

protected:
    bool ReadToken() { return scanner.NextToken(token); }
    bool Stopping() const { return m_stopFlag->load(std::memory_order_relaxed); }
    // The flag that stops the reading of a game: stop, or a flag of whoever runs this parser
    // for a larger run (the threads of a parallel import).
    const std::atomic<bool>* m_stopFlag = &stop;
    // Steps of a run, for Parse and for runs that read their games by other means.
    // Sets the counters to 0 and forgets the input problems of an earlier run.
    void BeginRun();
    // Reads one game from the current token on (the game loop's body). Returns true when the
    // game came to an end of its own (committed, skipped, or dropped at the end of its input
    // or by a stop): the first token of the next game is still to be read. Returns false when
    // it failed: it has been reported and counted, and the token is the "[" at which reading
    // resumes, or what a failed read left.
    bool ReadGame();
    // Ends a run: takes problems as the input problems of the run (cutShort: the last one is
    // the token at which the run ended early, which is in token), hands each report to
    // ReportInputProblem and calls EndParse.
    void EndRun(std::vector<InputProblem> problems, bool cutShort);

private:
    // The current game has a FEN tag that sets up another position than the initial one.
    bool m_setUp = false;
    // The range read instead of whole files, and whether the run stopped where the next
    // range enters (or found no game start there: then where it noticed).
    std::unique_ptr<PGNRangeText> m_range;
    bool m_rangeMissed = false;
    std::int64_t m_missedLine = 0;
    std::int64_t m_missedColumn = 0;
    // True at the top of the game loop when the range's games have all been read.
    bool RangeEnds();
    // The input problems of a run that has read its input itself; true when the run was cut
    // short by a token.
    bool CollectInputProblems(std::vector<InputProblem>& problems);
    String Report(const char* message, const String& fileName, std::int64_t line,
                  std::int64_t column, const char* text) const;
    // The report of a problem of the input, not of a game: the message, the file and, when
    // the problem has a place in it, the text, line and column there. No tag of any game
    // (the last game read may belong to an earlier run).
    static String InputReport(const char* message, const String& fileName, std::int64_t line,
                              std::int64_t column, const char* text);
    std::vector<InputProblem> m_problems;
    std::atomic<bool> m_incomplete{false};
    void ReadTags();
    void ReadTagPair();
    void ReadMoveText();
    void SkipVariations();
};
