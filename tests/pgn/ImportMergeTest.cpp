#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GeneratedGames.h"
#include "TestFiles.h"
#include "book/MoveTree.h"
#include "pgn/ImportSettings.h"
#include "pgn/PGNFilter.h"

// Books imported from consecutive parts of one game list, merged in order, are the book the
// import of the whole list makes, byte for byte, whatever the filters.

namespace {

// Where the games start as one reading of a file meets them: the offset of each game's first
// token, from its line and column (the text has no CR).
class GameStarts : public PGNParser {
public:
    explicit GameStarts(const std::string& text)
    {
        m_lineStarts.push_back(0);
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') m_lineStarts.push_back(i + 1);
    }
    std::vector<std::size_t> starts;
    void StartGame() override
    {
        starts.push_back(m_lineStarts[static_cast<std::size_t>(scanner.TokenLine() - 1)] +
                         static_cast<std::size_t>(scanner.TokenColumn() - 1));
        PGNParser::StartGame();
    }
    bool AcceptGame(int) override { return false; }

private:
    std::vector<std::size_t> m_lineStarts;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tree of an import of the files with the settings, on the calling thread.
void Import(ImportSettings settings, const std::string& files, MoveTree& tree)
{
    PGNFilter filter;
    settings.files = SplitFileList(files.c_str());
    settings.jobs = 1;
    ApplyImportSettings(filter, settings);
    filter.Run();
    tree.Copy(filter.tree);
}

std::string BytesOf(const MoveTree& tree)
{
    const std::string path = TempPath("bytes.book");
    String error;
    EXPECT_TRUE(tree.Save(path.c_str(), error)) << error.c_str();
    return ReadAll(path);
}

} // namespace

TEST(ImportMerge, BooksOfConsecutivePartsMergeIntoTheBookOfTheWhole)
{
    const std::string text = GameMaker(17).Games(240);
    const std::string whole = WriteFile("whole.pgn", text);
    GameStarts reading(text);
    reading.OpenFiles(whole.c_str());
    reading.Parse();
    const std::vector<std::size_t>& starts = reading.starts;
    ASSERT_GT(starts.size(), 200u);
    ASSERT_TRUE(std::is_sorted(starts.begin(), starts.end()));

    for (const SettingsCase& c : SettingsCases()) {
        // A game limit counts the games of the whole list, not of each part.
        if (c.gameLimit != 0) continue;
        // Duplicates are told apart within one run: a game of one part repeated in another
        // is taken by both.
        if (c.Settings().noDuplicates) continue;
        MoveTree expected;
        Import(c.Settings(), whole, expected);
        const std::string expectedBytes = BytesOf(expected);
        for (std::size_t parts : {1u, 2u, 3u, 7u}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(parts) + " parts");
            MoveTree merged;
            std::size_t from = 0;
            for (std::size_t p = 1; p <= parts; ++p) {
                // Cut where a game starts: the part reads what the whole reading reads there.
                const std::size_t to = p == parts ? text.size() : starts[starts.size() * p / parts];
                const std::string file =
                    WriteFile("part" + std::to_string(p) + ".pgn", text.substr(from, to - from));
                MoveTree part;
                Import(c.Settings(), file, part);
                (void)merged.Merge(part);
                from = to;
            }
            EXPECT_EQ(BytesOf(merged), expectedBytes);
        }
    }
}
