#include "pgn/PGNLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> LinesOf(const std::string& text)
{
    PGNLines lister;
    std::vector<std::string> lines;
    lister.output = [&lines](const std::string& line) { lines.push_back(line); };
    lister.scanner.SetMemoryInput(text.data(), text.size(), "mem");
    lister.Parse();
    return lines;
}

TEST(PGNLines, OneLinePerStartedGame)
{
    const std::string text = "[Result \"1-0\"]\n1. e4 e5 2. Nf3 1-0\n"
                             "[Result \"*\"]\n1. d4 } *\n"
                             "[Result \"0-1\"]\n1. e4 e5 2. Ke3 0-1\n"
                             "[Result \"1/2-1/2\"]\n1. c4 e5 2. g3 O-O-O 1/2-1/2\n"
                             "[Result \"*\"]\n*\n"
                             "[Result \"0-1\"]\n1. c4";
    const std::vector<std::string> lines = LinesOf(text);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "1 0 e2e4 e7e5 g1f3");
    EXPECT_EQ(lines[1], "2 ERROR Unknown Text in PGN, scipped ");
    EXPECT_EQ(lines[2].substr(0, 8), "3 ERROR ");
    EXPECT_EQ(lines[2].find('\r'), std::string::npos);
    EXPECT_EQ(lines[3].substr(0, 8), "4 ERROR "); // black cannot castle here
    EXPECT_EQ(lines[4], "5 3");
    EXPECT_EQ(lines[5], "6 DROPPED");
}

} // namespace
