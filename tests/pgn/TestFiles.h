#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

// Files written for one test, in a scratch folder of that test below GoogleTest's temporary
// directory. The folder is removed when the test ends, whatever the test left in it.

// The scratch folder of the running test, made on first use.
inline std::filesystem::path ScratchFolder()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps two runs of the suite at once (two builds) apart.
    std::string name = "qb_pgn_" + std::to_string(::getpid()) + "_" + info->test_suite_name() +
                       "_" + info->name();
    for (char& c : name)
        if (c == '/') c = '_'; // parameterised tests are named Suite/Test/0
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / name;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return folder;
}

// Removes the scratch folder of each test as it ends.
class ScratchFolderRemover : public testing::EmptyTestEventListener {
public:
    void OnTestEnd(const testing::TestInfo& info) override
    {
        std::string name = "qb_pgn_" + std::to_string(::getpid()) + "_" +
                           info.test_suite_name() + "_" + info.name();
        for (char& c : name)
            if (c == '/') c = '_';
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(testing::TempDir()) / name, error);
    }
};

// Registered once per test program, before the tests run.
inline const bool ScratchFoldersRemoved = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ScratchFolderRemover);
    return true;
}();

// A file name in the running test's scratch folder (the file is not made).
inline std::string TempPath(const std::string& name)
{
    return (ScratchFolder() / name).string();
}

inline std::string WriteFile(const std::string& name, const std::string& bytes)
{
    std::string path = TempPath(name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}
