#pragma once

// Fixtures of the book tests: books built from SAN lines, and scratch files.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "book/MoveTree.h"
#include "chess/Position.h"

enum LineResult { NoResult = -1, WhiteWon = 0, Drawn = 1, BlackWon = 2 };

// Adds a line the way the import adds a game: every move is found or added under the node of
// the move before it, and the result is counted in every node passed and once in the root.
// Returns the nodes of "1. e4 e5 2. Nf3" (move numbers are skipped), in playing order.
inline std::vector<int> AddLine(MoveTree& tree, const std::string& moves,
                                LineResult result = NoResult)
{
    auto count = [result](MoveNode& node) {
        if (result == WhiteWon) ++node.whiteWins;
        if (result == Drawn) ++node.draws;
        if (result == BlackWon) ++node.blackWins;
    };
    std::vector<int> nodes;
    Position position;
    int current = 0;
    std::istringstream words(moves);
    for (std::string san; words >> san;) {
        if (san.back() == '.') continue;
        const int move = position.ReadSAN(san.c_str());
        int child = tree.FindChild(current, move);
        if (child == -1) child = tree.AddChild(move, position, current);
        count(tree.Node(child));
        position.DoMove(move);
        nodes.push_back(child);
        current = child;
    }
    count(tree.Node(0));
    return nodes;
}

// A line whose last move gets exactly the given weight: with no games a node weighs its
// manual correction alone.
inline int AddWeighted(MoveTree& tree, const std::string& moves, int weight)
{
    const int node = AddLine(tree, moves).back();
    tree.Node(node).manualWeight = weight;
    return node;
}

// A fresh directory for the running test, removed again by the destructor.
class ScratchDir {
public:
    ScratchDir()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps two runs of the suite at once (two builds) apart.
        std::string name = std::string("book_test_") + std::to_string(::getpid()) + "_" +
                           info->test_suite_name() + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';  // parameterised tests are named Suite/Test/0
        m_path = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~ScratchDir() { std::filesystem::remove_all(m_path); }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::string ReadBytes(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& fileName, const std::string& bytes)
{
    std::ofstream out(fileName, std::ios::binary);
    out << bytes;
}
