#include "core/TextFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {
fs::path TempDir()
{
    fs::path dir = fs::temp_directory_path() /
                   ("textfile_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                    "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

TEST(TextFile, ModeAndKindBuildTheOpenMode)
{
    fs::path dir = TempDir();
    String name = (dir / "a.txt").c_str();
    TextFile f;
    EXPECT_TRUE(f.AtEnd());  // nothing open yet
    testing::internal::CaptureStderr();
    EXPECT_FALSE(f.Open(name, 2, 9));  // no mode letters at all
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Failed to open file: ", 0), 0u) << err;
    EXPECT_EQ(f.Write("x", 1, 1), 0);  // nothing open: nothing written

    ASSERT_TRUE(f.Open(name, 0, 4));
    f.WriteLine("one");
    EXPECT_EQ(f.Write("two", 1, 3), 3);
    f.Close();
    EXPECT_EQ(ReadAll(dir / "a.txt"), "one\ntwo");

    ASSERT_TRUE(f.Open(name, 1, 1));
    char buffer[16] = {};
    EXPECT_EQ(f.Read(buffer, 1, 16), 7);
    EXPECT_TRUE(f.AtEnd());
    fs::remove_all(dir);
}

TEST(TextFile, MissingFileIsReportedWithTheSystemReason)
{
    TextFile f;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(f.Open("/nonexistent-dir/x.qcb", 1, 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to open file: No such file or directory\n");
    EXPECT_EQ(f.Read(nullptr, 1, 1), 0);
}

TEST(TextFile, ReplacementKeepsTheOldFileUntilCommitted)
{
    fs::path dir = TempDir();
    fs::path target = dir / "book.qcb";
    { std::ofstream(target) << "old"; }

    {
        TextFile f;
        ASSERT_TRUE(f.OpenReplacing(target.c_str(), 1));
        f.Write("new!", 1, 4);
        EXPECT_EQ(ReadAll(target), "old");  // not yet replaced
    }  // abandoned: destroyed without Commit
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    TextFile f;
    ASSERT_TRUE(f.OpenReplacing(target.c_str(), 1));
    f.Write("new!", 1, 4);
    EXPECT_TRUE(f.Commit());
    EXPECT_EQ(ReadAll(target), "new!");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(f.OpenReplacing((dir / "missing" / "x.qcb").c_str(), 1));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to open file"), std::string::npos);
    fs::remove_all(dir);
}
