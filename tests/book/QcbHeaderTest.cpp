#include "book/QcbHeader.h"

#include <string>

#include <gtest/gtest.h>

#include "book/MoveTree.h"
#include "tests/book/BookFixtures.h"
#include "tests/book/LargestAllocation.h"

namespace {
// A header record: tag and length as 32-bit little-endian, then the bytes.
std::string Record(int tag, int length, const std::string& bytes)
{
    std::string r;
    for (int v : {tag, length})
        for (int i = 0; i < 4; ++i)
            r += static_cast<char>((static_cast<unsigned>(v) >> (8 * i)) & 255);
    return r + bytes;
}

std::string Tag(int tag)
{
    return Record(tag, 0, "").substr(0, 4);
}
}  // namespace

TEST(QcbHeader, ReadsTheTextsAnExportWrote)
{
    ScratchDir dir;
    MoveTree tree;
    AddWeighted(tree, "1. e4", 6);
    ASSERT_TRUE(tree.Export((dir / "quarn.qcb").c_str(), "A. Author", "Main book", "1.2", 0));
    QcbHeader header{"old author", "old name", "old version"};
    EXPECT_TRUE(ReadQcbHeader((dir / "quarn.qcb").c_str(), header));
    EXPECT_EQ(std::string(header.author.c_str()), "A. Author");
    EXPECT_EQ(std::string(header.name.c_str()), "Main book");
    EXPECT_EQ(std::string(header.version.c_str()), "1.2");
}

TEST(QcbHeader, DamagedOrForeignHeadersKeepWhatWasRead)
{
    struct HeaderCase {
        const char* name;
        std::string bytes;
        bool whole;
        const char* author;
        const char* bookName;
        const char* version;
    };
    const std::string versionRecord = Record(3, 3, std::string("v1\0", 3));
    const HeaderCase cases[] = {
        {"empty file", "", false, "old a", "old n", "old v"},
        {"ends inside a tag", std::string("\1\0", 2), false, "old a", "old n", "old v"},
        {"ends after the first text", Record(1, 4, std::string("Ann\0", 4)), false, "Ann", "old n",
         "old v"},
        {"text cut short by the end of the file",
         Record(1, 4, std::string("Ann\0", 4)) + Record(2, 10, "abc"), false, "Ann", "old n",
         "old v"},
        {"length beyond the file is refused", Record(2, 0x7ffffff0, "abc"), false, "old a", "old n",
         "old v"},
        {"negative length is refused", Record(1, -8, "abcdefgh") + Tag(0), false, "old a", "old n",
         "old v"},
        {"unknown tags are skipped", Record(7, 3, "xyz") + versionRecord + Tag(0), true, "old a",
         "old n", "v1"},
        {"text ends at its first zero byte", Record(2, 5, std::string("ab\0cd", 5)) + Tag(0), true,
         "old a", "ab", "old v"},
        {"text without a zero byte", Record(1, 2, "xy") + Tag(0), true, "xy", "old n", "old v"},
        {"empty record", Record(1, 0, "") + Tag(0), true, "", "old n", "old v"},
        {"end tag first", Tag(0) + versionRecord, true, "old a", "old n", "old v"},
        // "hell" is tag 0x6c6c6568, "o wo" a length far beyond the file.
        {"a text file", "hello world\n", false, "old a", "old n", "old v"},
    };
    ScratchDir dir;
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir / "file.qcb", c.bytes);
        QcbHeader header{"old a", "old n", "old v"};
        ResetLargestAllocation();
        EXPECT_EQ(ReadQcbHeader((dir / "file.qcb").c_str(), header), c.whole);
        EXPECT_LT(LargestAllocation(), 1u << 16);  // no length from the file reaches memory
        EXPECT_EQ(std::string(header.author.c_str()), c.author);
        EXPECT_EQ(std::string(header.name.c_str()), c.bookName);
        EXPECT_EQ(std::string(header.version.c_str()), c.version);
    }
}

TEST(QcbHeader, MissingFileLeavesTheTextsUnchanged)
{
    ScratchDir dir;
    QcbHeader header{"a", "n", "v"};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ReadQcbHeader((dir / "new.qcb").c_str(), header));
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Failed to open file: ", 0), 0u);
    EXPECT_EQ(std::string(header.author.c_str()), "a");
    EXPECT_EQ(std::string(header.name.c_str()), "n");
    EXPECT_EQ(std::string(header.version.c_str()), "v");
}
