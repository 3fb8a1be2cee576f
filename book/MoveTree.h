#pragma once

#include <cstdint>
#include <vector>

#include "book/BookOptions.h"
#include "book/MoveNode.h"
#include "chess/Position.h"
#include "core/String.h"

// A search path: element 0 the depth d >= 1, elements 1..d node indices from the root (0).
using SearchPath = std::vector<std::int32_t>;

// The opening book: every move of every imported game as one tree of MoveNodes rooted at the
// start position (node 0). A position reached by several move orders is held by several
// nodes; the first one (its owner) owns the child list, later ones (transposition nodes) share
// it through the same firstChild. Nodes are never removed, so indices are stable.
class MoveTree {
public:
    MoveTree();

    // Tree building
    // Node of the move at the position, created if needed; -1 (nothing changes) when the
    // position is not in the tree.
    int AddMove(int move, const Position& position);
    bool HasMove(int move, const Position& position);
    int FindMove(int move, const Position& position);
    int FirstChild(int node) const { return m_nodes[static_cast<std::size_t>(node)].firstChild; }
    int NextSibling(int node) const { return m_nodes[static_cast<std::size_t>(node)].nextSibling; }
    void Copy(const MoveTree& other);
    int NodeCount() const { return m_nodeCount; }
    void Clear();
    int AppendNode();
    int FindInList(int first, int move) const;
    int FindChild(int node, int move) const;
    // Owner node of the position, or -1.
    int FindNode(const Position& position);
    // Child of parent reached by move (created if needed); position is the parent's position.
    int AddChild(int move, const Position& position, int parent);
    void RebuildIndex();

    MoveNode& Node(int index) { return m_nodes[static_cast<std::size_t>(index)]; }
    const MoveNode& Node(int index) const { return m_nodes[static_cast<std::size_t>(index)]; }

    BookOptions options;

    // Weights and likeliness; white is the side that plays the node's move.
    std::int32_t Weight(int node, bool white) const;
    std::int32_t SumWeights(int first, bool white) const;
    std::int32_t MaxWeight(int first, bool white) const;
    int WeightLevel(int max, int weight) const;
    int Likeliness(int first, int node, bool white) const;
    bool IsIncluded(int node, bool white) const;

    // Book document file. A failed load leaves this tree unchanged and puts a message into
    // error; a failed save leaves the previous file in place.
    [[nodiscard]] bool Load(const String& fileName, String& error);
    [[nodiscard]] bool Save(const String& fileName, String& error) const;

    // Compressed book. Returns false when the file could not be written (reported on stderr).
    [[nodiscard]] bool Export(const String& fileName, const String& author, const String& bookName,
                              const String& version, int depth) const;
    // Computes the records of the compressed book (depth 0: whole tree) into records; returns N.
    int WriteRecords(std::vector<std::uint16_t>& records, int depth) const;

    // FEN list. Returns false when the file could not be written (reported on stderr).
    [[nodiscard]] bool GenerateFEN(int depth, int minGames, const String& fileName) const;

    // Tree searches
    static void InitPath(SearchPath& path);
    bool FindNextManual(SearchPath& path) const;
    bool FindNextLost(SearchPath& path) const;
    bool FindFEN(SearchPath& path, const String& fen) const;

private:
    std::vector<MoveNode> m_nodes;
    int m_nodeCount = 0;
};
