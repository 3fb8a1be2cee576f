#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// Files written for one test into GoogleTest's temporary directory.
inline std::string TempPath(const std::string& name)
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps two runs of the suite at once (two builds) apart.
    std::string base = testing::TempDir() + "qb_pgn_" + std::to_string(::getpid()) + "_" +
                       info->test_suite_name() + "_" + info->name();
    for (char& c : base)
        if (c == '/' && &c > base.data() + testing::TempDir().size()) c = '_';
    return base + "_" + name;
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
