#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "book/BookOptions.h"
#include "book/MoveNode.h"

class MoveTree;

// What separates two states of a book, kept to go from either one to the other: the nodes
// that differ between them, the nodes only the larger one holds, and the options. When one
// state grew from the other (games imported into the book, another book merged into it) that
// is the nodes the games reached and the nodes they added, usually a small part of a copy of
// the whole tree.
//
// Applied in place: the tree that holds one state gets the other one's nodes and options,
// node for node, so that it saves the very bytes that state saved. Its key index is dropped
// and rebuilt when a lookup needs it next.
class TreeDiff {
public:
    TreeDiff() = default;
    // The difference that leads from before to after (both are left as they are).
    TreeDiff(const MoveTree& before, const MoveTree& after);

    // tree holds after: it becomes before (ToBefore); tree holds before: it becomes after
    // (ToAfter). Returns false, changing nothing, when tree has not the node count of the
    // state it should hold.
    [[nodiscard]] bool ToBefore(MoveTree& tree) const;
    [[nodiscard]] bool ToAfter(MoveTree& tree) const;

    // Nodes that differ in both states, nodes only one state holds.
    std::size_t ChangedNodes() const { return m_changed.size(); }
    std::size_t ExtraNodes() const { return m_extra.size(); }
    // Bytes held.
    std::size_t MemoryBytes() const;

private:
    struct State {
        int nodeCount = 1;
        BookOptions options;
        bool hasIllegal = false;
    };
    // Makes tree hold state, whose values of the changed nodes are values; the extra nodes
    // are the larger state's.
    bool Apply(MoveTree& tree, const State& from, const State& to,
               const std::vector<MoveNode>& values) const;

    State m_before, m_after;
    std::vector<std::int32_t> m_changed; // nodes held by both that differ, ascending
    std::vector<MoveNode> m_beforeValues, m_afterValues; // their values, by m_changed
    std::vector<MoveNode> m_extra; // the nodes beyond the smaller state's count
};
