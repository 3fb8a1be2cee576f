// The reasons Export, GenerateFEN and ReadQcbHeader give their caller, which a window shows
// in a message box (the command line's stderr report does not reach a window).

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "book/MoveTree.h"
#include "book/QcbHeader.h"
#include "tests/book/BookFixtures.h"

TEST(FailureReason, WritesThatFailSayWhichFileAndWhy)
{
    ScratchDir dir;
    MoveTree tree;
    AddWeighted(tree, "1. e4", 6);
    const std::string missing = dir / "no/such/dir/out";
    // The expected reason comes from the C library, so the comparison follows the platform's own
    // wording for a path whose directory does not exist.
    const std::string noEntry = std::strerror(ENOENT);

    // The failing calls below may report on stderr as well; that text is collected here and
    // dropped, since only the error argument matters to this test.
    testing::internal::CaptureStderr();
    String error;
    EXPECT_FALSE(tree.Export(missing.c_str(), "a", "b", "c", 0, error));
    EXPECT_EQ(std::string(error.c_str()),
              "Cannot write the compressed book " + missing + ": " + noEntry);
    // Emptied before each call, so that text left by the previous failure cannot satisfy the next
    // comparison.
    error = "";
    EXPECT_FALSE(tree.GenerateFEN(1, 0, missing.c_str(), error));
    EXPECT_EQ(std::string(error.c_str()), "Cannot write the FEN file " + missing + ": " + noEntry);

    // A directory in the target's place is refused before anything is written.
    std::filesystem::create_directory(dir / "taken");
    error = "";
    EXPECT_FALSE(tree.GenerateFEN(1, 0, (dir / "taken").c_str(), error));
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test:
    // the file is named exactly, while the system's reason after the colon is left open.
    EXPECT_EQ(
        std::string(error.c_str()).rfind("Cannot write the FEN file " + (dir / "taken") + ": ", 0),
        0u)
        << error.c_str();
    error = "";
    EXPECT_FALSE(tree.Export((dir / "taken").c_str(), "a", "b", "c", 0, error));
    EXPECT_EQ(std::string(error.c_str())
                  .rfind("Cannot write the compressed book " + (dir / "taken") + ": ", 0),
              0u)
        << error.c_str();
    (void)testing::internal::GetCapturedStderr();

    // A successful write leaves error as it was.
    error = "untouched";
    // The tree holds a single weighted move, 1. e4, so the export counts one record.
    int records = 0;
    EXPECT_TRUE(tree.Export((dir / "ok.qcb").c_str(), "a", "b", "c", 0, error, &records));
    EXPECT_EQ(records, 1);
    EXPECT_TRUE(tree.GenerateFEN(1, 0, (dir / "ok.FEN").c_str(), error));
    EXPECT_EQ(std::string(error.c_str()), "untouched");
}

TEST(FailureReason, HeaderReadSaysWhyItStopped)
{
    ScratchDir dir;
    const std::string missing = dir / "new.qcb";
    // Filled beforehand, so that a failed read which touched the author would show in the last
    // check.
    QcbHeader header{"a", "n", "v"};
    String error;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ReadQcbHeader(missing.c_str(), header, error));
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string(error.c_str()),
              "Cannot open the compressed book " + missing + ": " + std::strerror(ENOENT));

    // This file exists and opens, so the failure comes from its 12 bytes of content, and the
    // message starts with the path instead of "Cannot open".
    WriteBytes(dir / "text.qcb", "hello world\n");
    error = "";
    EXPECT_FALSE(ReadQcbHeader((dir / "text.qcb").c_str(), header, error));
    EXPECT_EQ(std::string(error.c_str()),
              (dir / "text.qcb") + ": the header of the compressed book ends early");
    EXPECT_EQ(std::string(header.author.c_str()), "a");
}
