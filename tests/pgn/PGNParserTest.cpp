#include "pgn/PGNParser.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ParserTestSupport.h"
#include "pgn/GrowingArray.h"

namespace {

using Log = std::vector<std::string>;

// "*" in an expected line stands for any text up to the next "|" (the SAN reader's own
// messages are its business; here only where they are reported matters).
bool Matches(const std::string& expected, const std::string& got)
{
    std::size_t star = expected.find('*');
    if (star == std::string::npos || expected.find(" |", star) == std::string::npos ||
        expected.compare(0, 6, "error ") != 0)
        return expected == got;
    std::string tail = expected.substr(expected.find(" |", star));
    return got.compare(0, star, expected, 0, star) == 0 && got.size() >= tail.size() &&
           got.compare(got.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Games(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += "[Result \"1-0\"]\n1. e4 e5 1-0\n\n";
    return text;
}

struct ParseCase {
    const char* name;
    const char* pgn;
    Log expected;
    int games, errors, skipped;
};

const ParseCase ParseCases[] = {
    {"one complete game",
     "[Result \"1-0\"]\n1. e4 e5 1-0\n",
     {"start", "accept 2 r0 e2e4 e7e5", "commit", "end"},
     1,
     0,
     0},
    {"result codes by tag value",
     "[Result \"1/2-1/2\"] 1. d4 1/2-1/2 [Result \"0-1\"] 1. c4 0-1 [Result \"*\"] 1. f4 * "
     "[Result \"1/2\"] 1. b3 1/2 [Result ?] 1. g3 *",
     {"start", "accept 1 r1 d2d4", "commit", "start", "accept 1 r2 c2c4", "commit", "start",
      "accept 1 r3 f2f4", "commit", "start", "accept 1 r3 b2b3", "commit", "start",
      "accept 1 r3 g2g3", "commit", "end"},
     5,
     0,
     0},
    {"no Result tag costs the game, the next is read",
     "[White \"a\"]\n1. e4 *\n[Result \"0-1\"]\n1. d4 0-1\n",
     {"start", "error No Result Tag found |1", "start", "accept 1 r2 d2d4", "commit", "end"},
     2,
     1,
     0},
    {"no tag section at all",
     "1. e4 e5 1-0\n\n[Result \"1-0\"]\n1. d4 1-0\n",
     {"start", "error No Result Tag found |1", "start", "accept 1 r0 d2d4", "commit", "end"},
     2,
     1,
     0},
    {"bytes before the first tag",
     "\xEF\xBB\xBF[Result \"1-0\"]\n1. e4 1-0\n",
     {"start", "error No Result Tag found |\xEF", "start", "accept 1 r0 e2e4", "commit", "end"},
     2,
     1,
     0},
    {"a second token in a tag pair resumes at the next tag pair",
     "[Site \"x\" y]\n[Result \"1-0\"]\n1. e4 1-0\n",
     {"start", "error closing ']' expected |y", "start", "accept 1 r0 e2e4", "commit", "end"},
     2,
     1,
     0},
    {"variations are passed over",
     "[Result \"*\"]\n1. e4 e5 2. Nf3 (2. f4 exf4 (2... d5)) 2... Nc6 3. Bb5 a6 *\n",
     {"start", "accept 6 r3 e2e4 e7e5 g1f3 b8c6 f1b5 a7a6", "commit", "end"},
     1,
     0,
     0},
    {"inside a variation nothing is read",
     "[Result \"*\"]\n1. e4 (1. Qh5 ! [ {x} $3 ? ?) e5 *",
     {"start", "accept 2 r3 e2e4 e7e5", "commit", "end"},
     1,
     0,
     0},
    {"glyphs directly after a move",
     "[Result \"*\"]\n1. e4 $1 $14 e5 $2 *",
     {"start", "accept 2 r3 e2e4 e7e5", "commit", "end"},
     1,
     0,
     0},
    {"a glyph after a variation",
     "[Result \"*\"]\n1. e4 (1. d4) $2 e5 *",
     {"start", "accept 2 r3 e2e4 e7e5", "commit", "end"},
     1,
     0,
     0},
    {"the six suffix annotations glued to their moves",
     "[Result \"*\"]\n1. e4! e5? 2. Nf3!! Nc6?? 3. Bb5!? a6?! *",
     {"start", "accept 6 r3 e2e4 e7e5 g1f3 b8c6 f1b5 a7a6", "commit", "end"},
     1,
     0,
     0},
    {"suffix annotations standing alone, before the result",
     "[Result \"1-0\"]\n1. e4 ! e5 ?! 2. Qh5 ?? 1-0",
     {"start", "accept 3 r0 e2e4 e7e5 d1h5", "commit", "end"},
     1,
     0,
     0},
    {"annotation, glyphs and variations in a row",
     "[Result \"*\"]\n1. e4!? $1 (1. d4) $2 (1. c4 $5) $14 e5 {c} $10 *",
     {"start", "accept 2 r3 e2e4 e7e5", "commit", "end"},
     1,
     0,
     0},
    {"a glyph after a move number",
     "[Result \"*\"]\n1. $1 e4 2... $2 e5 *",
     {"start", "accept 2 r3 e2e4 e7e5", "commit", "end"},
     1,
     0,
     0},
    {"three marks are no suffix annotation",
     "[Result \"*\"]\n1. e4!!! e5 *",
     {"start", "error Unknown Text in PGN, scipped  |!", "end"},
     1,
     1,
     0},
    {"a suffix annotation after a variation is unknown text",
     "[Result \"*\"]\n1. e4 (1. d4)! e5 *",
     {"start", "error Unknown Text in PGN, scipped  |!", "end"},
     1,
     1,
     0},
    {"a suffix annotation after a move number is unknown text",
     "[Result \"*\"]\n1. ?e4 e5 *",
     {"start", "error Unknown Text in PGN, scipped  |?", "end"},
     1,
     1,
     0},
    {"a suffix annotation after a glyph is unknown text",
     "[Result \"*\"]\n1. e4 $1 ! e5 *",
     {"start", "error Unknown Text in PGN, scipped  |!", "end"},
     1,
     1,
     0},
    {"a variation after a glyph of no move is unknown text",
     "[Result \"*\"]\n1. $1 (1. d4) e4 *",
     {"start", "error Unknown Text in PGN, scipped  |(", "end"},
     1,
     1,
     0},
    {"the input ends after a suffix annotation",
     "[Result \"1-0\"]\n1. e4 e5!",
     {"start", "error Unknown Text in PGN, scipped  |", "end"},
     1,
     1,
     0},
    {"castling with zeros reads as the result",
     "[Result \"1-0\"]\n1. e4 e5 0-0\n",
     {"start", "accept 2 r0 e2e4 e7e5", "commit", "end"},
     1,
     0,
     0},
    {"move text running into the next game",
     "[Result \"1-0\"]\n1. e4\n[Event \"b\"]\n[Result \"0-1\"]\n1. d4 0-1\n",
     {"start", "error Unknown Text in PGN, scipped  |[", "start", "accept 1 r2 d2d4", "commit",
      "end"},
     2,
     1,
     0},
    {"the input ends inside a variation",
     "[Result \"1-0\"]\n1. e4 (1. d4 d5",
     {"start", "error Unexpected end of file in recusive annotation variant |", "end"},
     1,
     1,
     0},
    {"the input ends after a move: the game is dropped",
     "[Result \"1-0\"]\n1. e4 e5",
     {"start", "end"},
     1,
     0,
     0},
    {"the input ends after a move number",
     "[Result \"1-0\"]\n1. e4 e5 2.",
     {"start", "error Unknown Text in PGN, scipped  |", "end"},
     1,
     1,
     0},
    // Regression: the FEN tag was ignored and the moves were read from the initial position,
    // so a Chess960 game went into the book as other moves.
    {"a game from a set-up position costs the game, the next is read",
     "[FEN \"rnbqnbkr/pppppppp/8/8/8/8/PPPPPPPP/RNBQNBKR w KQkq - 0 1\"]\n[Result \"1-0\"]\n"
     "1. e4 e5 2. Nd3 1-0\n[Result \"0-1\"]\n1. d4 0-1\n",
     {"start", "tag FEN=\"rnbqnbkr/pppppppp/8/8/8/8/PPPPPPPP/RNBQNBKR w KQkq - 0 1\"",
      "error Game starts from a set-up position |1", "start", "accept 1 r2 d2d4", "commit", "end"},
     2,
     1,
     0},
    {"a FEN tag of the initial position changes nothing",
     "[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\"]\n[Result \"1-0\"]\n"
     "1. e4 1-0",
     {"start", "tag FEN=\"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\"",
      "accept 1 r0 e2e4", "commit", "end"},
     1,
     0,
     0},
    {"the initial board with Black to move is a set-up position",
     "[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1\"]\n[Result \"1-0\"]\n"
     "1... e5 1-0",
     {"start", "tag FEN=\"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1\"",
      "error Game starts from a set-up position |1", "end"},
     1,
     1,
     0},
    {"an unreadable FEN is a set-up position",
     "[FEN \"garbage\"]\n[Result \"1-0\"]\n1. e4 1-0",
     {"start", "tag FEN=\"garbage\"", "error Game starts from a set-up position |1", "end"},
     1,
     1,
     0},
    {"an illegal move costs its game, the next is imported",
     "[Result \"1-0\"]\n1. e4 e5 2. Ke3 Nc6 1-0\n[Result \"0-1\"]\n1. d4 0-1\n",
     {"start", "error * |Ke3", "start", "accept 1 r2 d2d4", "commit", "end"},
     2,
     1,
     0},
    {"moves of a failed game do not leak into the next",
     "[Result \"1-0\"]\n1. e4 e5 2. Nf3 Qxh8 1-0\n[Result \"0-1\"]\n1. d4 0-1\n",
     {"start", "error * |Qxh8", "start", "accept 1 r2 d2d4", "commit", "end"},
     2,
     1,
     0},
    {"comments anywhere",
     "{c} [Result {c} \"1-0\" ; c\n] {c}\n1. {c} e4 {c} 1-0",
     {"start", "accept 1 r0 e2e4", "commit", "end"},
     1,
     0,
     0},
    {"an unterminated string between games ends the run",
     "[Result \"1-0\"] 1. e4 1-0\n\"open\n[Result \"1-0\"] 1. d4 1-0",
     {"start", "accept 1 r0 e2e4", "commit", "input problem", "end"},
     1,
     0,
     0},
    // Regression: the tag string ended at the first escaped quote, so the game was refused
    // with "closing ']' expected" and its rest was read as a new game.
    {"escaped quotes and backslashes in tag strings",
     "[White \"Smith, \\\"Joe\\\"\"]\n[Annotator \"C:\\\\\"]\n[Result \"1-0\"]\n1. e4 1-0\n",
     {"start", "tag Annotator=\"C:\\\\\"", "accept 1 r0 e2e4", "commit", "end"},
     1,
     0,
     0},
    // Regression: the comment was read as a ";" token, which started a spurious game.
    {"a comment on the last line without a line end",
     "[Result \"1-0\"]\n1. e4 1-0 ; the end",
     {"start", "accept 1 r0 e2e4", "commit", "end"},
     1,
     0,
     0},
    {"empty input", "", {"end"}, 0, 0, 0},
};

TEST(PGNParser, GamesOfARun)
{
    for (const ParseCase& c : ParseCases) {
        SCOPED_TRACE(c.name);
        RecordingParser parser;
        parser.ParseText(c.pgn);
        ASSERT_EQ(parser.log.size(), c.expected.size()) << testing::PrintToString(parser.log);
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_TRUE(Matches(c.expected[i], parser.log[i]))
                << "expected " << c.expected[i] << "\n     got " << parser.log[i];
        EXPECT_EQ(parser.games, c.games);
        EXPECT_EQ(parser.errors, c.errors);
        EXPECT_EQ(parser.skipped, c.skipped);
    }
}

TEST(PGNParser, RunCutShortByAnUnreadableTokenIsDetectable)
{
    struct CutCase {
        const char* name;
        std::string pgn;
        bool atEnd;
        int games;
        std::string problem; // the one input problem expected, with its place; "" for none
    };
    const CutCase cases[] = {
        {"whole input read", Games(2), true, 2, ""},
        {"unterminated string between games", Games(1) + "\"open\n" + Games(1), false, 1,
         "\"mem\" line 4, column 1: Input ends at a string not closed on its line; the rest of "
         "the input was not read"},
        {"over-long symbol between games", Games(1) + std::string(300, 'x') + "\n" + Games(1),
         false, 1,
         "\"mem\" line 4, column 1: Input ends at a token longer than 255 characters; the "
         "rest of the input was not read"},
        // Regression: the command line blamed a token longer than 255 characters.
        {"zero byte between games", Games(1) + std::string("\0", 1) + Games(1), false, 1,
         "\"mem\" line 4, column 1: Input ends at a zero byte; the rest of the input was not "
         "read"},
        {"input ends inside a game", "[Result \"1-0\"] 1. e4", true, 1, ""},
        {"zero byte after a move: the game is dropped, reading goes on",
         "[Result \"1-0\"] 1. e4" + std::string("\0", 1) + Games(1), true, 2, ""},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingParser parser;
        parser.ParseText(c.pgn);
        EXPECT_EQ(parser.scanner.AtEndOfInput(), c.atEnd);
        EXPECT_EQ(parser.games, c.games);
        std::vector<std::string> problems;
        for (const InputProblem& p : parser.InputProblems())
            problems.push_back(InputProblemText(p).c_str());
        EXPECT_EQ(problems, c.problem.empty() ? std::vector<std::string>{}
                                              : std::vector<std::string>{c.problem});
        EXPECT_EQ(parser.InputIncomplete(), !c.problem.empty());
        // Each problem is reported once, after the games and before the end.
        ASSERT_EQ(parser.problemReports.size(), problems.size());
        if (!problems.empty()) {
            EXPECT_EQ(parser.log.end()[-2], "input problem");
            EXPECT_EQ(parser.problemReports[0].rfind("Input ends at ", 0), 0u);
        }
    }
    // Stopped or at the game limit, the rest is unread on purpose.
    RecordingParser limited;
    limited.gameLimit = 1;
    limited.ParseText(Games(1) + std::string("\0", 1) + Games(1));
    EXPECT_TRUE(limited.InputProblems().empty());
}

TEST(PGNParser, RefusedGamesAreSkippedNotCommitted)
{
    RecordingParser parser;
    parser.accept = false;
    parser.ParseText(
        "[Result \"1-0\"] 1. e4 1-0 [Result \"1-0\"] 1. d4 1-0 [Result \"1-0\"] 1. c4");
    EXPECT_EQ(parser.log,
              (Log{"start", "accept 1 r0 e2e4", "start", "accept 1 r0 d2d4", "start", "end"}));
    EXPECT_EQ(parser.games, 3);
    EXPECT_EQ(parser.skipped, 2);
    EXPECT_EQ(parser.errors, 0);
}

TEST(PGNParser, ErrorReportLayout)
{
    RecordingParser parser;
    parser.ParseText("[Event \"E\"]\n[Site \"S\"]\n[Date \"D\"]\n[Round \"R\"]\n[White \"W\"]\n"
                     "[Black \"B\"]\n[Result \"1-0\"]\n1. e4 e5\n2. ! 1-0\n",
                     "games.pgn");
    ASSERT_EQ(parser.reports.size(), 1u);
    EXPECT_EQ(parser.reports[0], "Unknown Text in PGN, scipped \r\n"
                                 "Filename: \"games.pgn\"\r\n"
                                 "Text: \"!\"  Line: 9  Pos: 5\r\n"
                                 "Event: \"E\"  mSite: \"S\"\r\n"
                                 "mDate: \"D\"  mRound: \"R\"\r\n"
                                 "White: \"W\"  Black: \"B\"\r\n"
                                 "\r\n");
    // Tags the failed game did not reach are empty.
    RecordingParser early;
    early.ParseText("[White \"W\"]\n[Site \"x\" y]\n");
    ASSERT_EQ(early.reports.size(), 1u);
    EXPECT_EQ(early.reports[0],
              "closing ']' expected\r\nFilename: \"mem\"\r\nText: \"y\"  Line: 2  Pos: 12\r\n"
              "Event:   mSite: \"x\"\r\nmDate:   mRound: \r\nWhite: \"W\"  Black: \r\n\r\n");
}

// The tag fields keep their buffers from game to game: each game shows its own values
// exactly, whatever the lengths before, and a tag the game lacks is empty.
TEST(PGNParser, TagFieldsHoldEachGamesOwnValues)
{
    struct TagParser : RecordingParser {
        std::vector<std::string> seen;
        bool AcceptGame(int n) override
        {
            seen.push_back(std::string(white.c_str()) + "|" + black.c_str() + "|" +
                           event.c_str() + "|" + round.c_str());
            return RecordingParser::AcceptGame(n);
        }
    };
    const std::string longest = "\"" + std::string(253, 'n') + "\""; // a token of 255
    TagParser parser;
    parser.ParseText("[White \"Anand, Viswanathan\"]\n[Black \"So\"]\n[Round \"12.3\"]\n"
                     "[Result \"1-0\"]\n1. e4 1-0\n"
                     "[White \"X\"]\n[Black " + longest + "]\n[Result \"1-0\"]\n1. e4 1-0\n"
                     "[White \"Kasparov, Garry\"]\n[Black ?]\n[Event \"\"]\n[Result \"1-0\"]\n"
                     "1 . .. Ke3 1-0\n"
                     "[Black \"Carlsen, Magnus\"]\n[Result \"0-1\"]\n1. d4 0-1\n");
    EXPECT_EQ(parser.seen,
              (std::vector<std::string>{"\"Anand, Viswanathan\"|\"So\"||\"12.3\"",
                                        "\"X\"|" + longest + "||",
                                        "|\"Carlsen, Magnus\"||"}));
    ASSERT_EQ(parser.reports.size(), 1u);
    EXPECT_EQ(parser.reports[0].substr(parser.reports[0].find("Text:")),
              "Text: \"Ke3\"  Line: 14  Pos: 11\r\n"
              "Event: \"\"  mSite: \r\n"
              "mDate:   mRound: \r\n"
              "White: \"Kasparov, Garry\"  Black: ?\r\n"
              "\r\n");
}

TEST(PGNParser, GameLimitStartsExactlyThatMany)
{
    RecordingParser parser;
    parser.gameLimit = 5;
    parser.ParseText(Games(10));
    EXPECT_EQ(parser.games, 5);
    EXPECT_EQ(parser.log.back(), "end");
}

// Asks for a stop while a game is being committed, as another thread may at any moment.
class StoppingParser : public RecordingParser {
public:
    int stopAt = 0;
    void CommitGame() override
    {
        RecordingParser::CommitGame();
        if (games == stopAt) stop = true;
    }
};

TEST(PGNParser, StopFinishesTheCurrentGameOnly)
{
    StoppingParser parser;
    parser.stopAt = 3;
    parser.ParseText(Games(10));
    EXPECT_EQ(parser.games, 3);
    EXPECT_EQ(parser.log.end()[-2], "commit");
    EXPECT_EQ(parser.log.back(), "end");
    // A request made before the run is not lost: the parser never clears it.
    RecordingParser early;
    early.stop = true;
    early.ParseText(Games(2));
    EXPECT_EQ(early.games, 0);
    EXPECT_EQ(early.log, (Log{"end"}));
}

// Asks for a stop while a move is read, as another thread may at any moment.
class StopInTheMoveText : public RecordingParser {
public:
    int stopAtPly = 0;
    void ReadMove(const char* san) override
    {
        RecordingParser::ReadMove(san);
        if (plies == stopAtPly) stop = true;
    }
};

// Regression: the flag was tested before each game only, so a stop asked for during a game of
// a million moves took effect once the whole game had been read and committed.
TEST(PGNParser, StopWithinAGameDropsIt)
{
    std::string text = "[Result \"1/2-1/2\"]\n";
    const char* cycle[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    for (int i = 0; i < 4000; ++i) text += std::string(cycle[i % 4]) + " ";
    text += "(1. e4 e5) 1/2-1/2\n" + Games(3);
    for (int at : {10, 4000}) {
        SCOPED_TRACE(at);
        StopInTheMoveText parser;
        parser.stopAtPly = at;
        parser.ParseText(text);
        EXPECT_EQ(parser.log, (Log{"start", "end"}));
        EXPECT_EQ(parser.plies, at);
        // The dropped game is not counted: an import stopped here takes over exactly the
        // games its counters show.
        EXPECT_EQ(parser.games, 0);
        EXPECT_EQ(parser.skipped, 0);
        EXPECT_EQ(parser.errors, 0);
        EXPECT_TRUE(parser.InputProblems().empty());
    }
}

TEST(PGNParser, CountersRestartInEveryRun)
{
    RecordingParser parser;
    parser.ParseText("1. e4 1-0\n" + Games(2));
    EXPECT_EQ(parser.games, 3);
    EXPECT_EQ(parser.errors, 1);
    parser.ParseText(Games(1));
    EXPECT_EQ(parser.games, 1);
    EXPECT_EQ(parser.errors, 0);
}

TEST(PGNParser, LongGameGrowsTheMoveList)
{
    // 150 moves of knights going back and forth: past the initial 100 entries.
    std::string text = "[Result \"1/2-1/2\"]\n";
    const char* cycle[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    for (int i = 0; i < 300; ++i) text += std::string(cycle[i % 4]) + " ";
    text += "1/2-1/2";
    RecordingParser parser;
    parser.ParseText(text);
    ASSERT_EQ(parser.log.size(), 4u);
    EXPECT_EQ(parser.log[1].substr(0, 14), "accept 300 r1 ");
    EXPECT_EQ(parser.log[2], "commit");
    EXPECT_GE(parser.moves.capacity, 300);
    EXPECT_EQ(parser.moves.capacity % 100, 0);
    EXPECT_EQ(parser.moves.At(299), parser.moves.At(3));
}

// The key kept for each move tells whether the move comes back to the start position: the
// board alone is not enough, the castling rights must be those of the start too.
TEST(PGNParser, KeysTellWhereAGameIsBackAtTheStart)
{
    struct Case {
        const char* name;
        const char* moves;
        std::vector<int> atStart; // indices of the moves that lead to the start position
    };
    const Case cases[] = {
        {"knights out and back, twice", "1. Nf3 Nf6 2. Ng1 Ng8 3. Nc3 Nc6 4. Nb1 Nb8", {3, 7}},
        {"only one side back", "1. Nf3 Nf6 2. Ng1 e5", {}},
        {"the rooks went out: same board, castling rights lost",
         "1. Nf3 Nf6 2. Rg1 Rg8 3. Rh1 Rh8 4. Ng1 Ng8",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingParser parser;
        parser.ParseText(std::string("[Result \"*\"]\n") + c.moves + " *\n");
        ASSERT_EQ(parser.log.back(), "end");
        ASSERT_EQ(parser.log[parser.log.size() - 2], "commit");
        std::vector<int> atStart;
        for (int i = 0; i < parser.plies; ++i)
            if (parser.keys.At(i).start) atStart.push_back(i);
        EXPECT_EQ(atStart, c.atStart);
    }
}

TEST(GrowingArray, GrowsInStepsAndKeepsElements)
{
    GrowingArray<std::int32_t> a(100, 100);
    EXPECT_EQ(a.size, 100);
    EXPECT_EQ(a.capacity, 100);
    for (int i = 0; i < 100; ++i) a.SetAt(i, i * 3);
    a.SetAt(250, 7);
    EXPECT_EQ(a.size, 251);
    EXPECT_EQ(a.capacity, 300);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.At(i), i * 3);
    EXPECT_EQ(a.At(250), 7);
    GrowingArray<std::int32_t> b(1, 100);
    EXPECT_EQ(b.capacity, 100);
    GrowingArray<std::int32_t> c(101, 100);
    EXPECT_EQ(c.capacity, 200);
}

// Regression: the array grew by its step of 100 each time and was copied whole, so a game
// of a million half-moves took 10,000 copies of up to a million entries.
TEST(GrowingArray, GrowsGeometricallyOneIndexAfterTheOther)
{
    GrowingArray<std::int32_t> a(100, 100);
    for (int i = 0; i < 1000000; ++i) a.SetAt(i, i);
    EXPECT_EQ(a.size, 1000000);
    // 100, 200, 400, ... 1,638,400: fourteen times, and never more than twice the size.
    EXPECT_EQ(a.reallocations, 14);
    EXPECT_LE(a.capacity, 2 * a.size);
    EXPECT_EQ(a.capacity % 100, 0);
    for (int i = 0; i < 1000000; i += 999) ASSERT_EQ(a.At(i), i);
}

} // namespace

namespace {
// The whole text as one piece of a file that begins with it.
class OnePiece : public PGNTextSource {
public:
    explicit OnePiece(std::string text) : m_text(std::move(text)) {}
    Status Next(TextPiece& piece) override
    {
        if (m_given) return Status::End;
        m_given = true;
        piece.data = m_text.data();
        piece.size = static_cast<int>(m_text.size());
        return Status::Piece;
    }

private:
    std::string m_text;
    bool m_given = false;
};
} // namespace

// Regression: lines were counted in 32 bits and wrapped past 2^31 ("Line: -1073741820" in a
// file of 3 G lines). A reading that starts two lines before that limit names the places
// beyond it, in a game's report (which gives the place after the token) and in the place
// where the input ends early.
TEST(PGNParser, LinesBeyondTwoToTheThirtyFirstAreNamed)
{
    RecordingParser parser;
    OnePiece text("[Result \"1-0\"]\n1. e4 e5 2. Ke3 1-0\n\n[Result \"1-0\"]\n"
                  "1. d4 d5 2. B6\"]\n");
    parser.scanner.SetTextSource(&text, "big.pgn", 2147483646, 1);
    parser.Parse();
    ASSERT_EQ(parser.reports.size(), 2u);
    EXPECT_NE(parser.reports[0].find("Text: \"Ke3\"  Line: 2147483647  Pos: 16"), std::string::npos)
        << parser.reports[0];
    EXPECT_NE(parser.reports[1].find("Text: \"B6\"  Line: 2147483650  Pos: 15"), std::string::npos)
        << parser.reports[1];
    ASSERT_EQ(parser.InputProblems().size(), 1u);
    EXPECT_STREQ(InputProblemText(parser.InputProblems()[0]).c_str(),
                 "\"big.pgn\" line 2147483650, column 15: Input ends at a string not closed on "
                 "its line; the rest of the input was not read");
}
