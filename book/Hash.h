#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "book/BlockArray.h"

// A count of work done by lookups, for measuring. Const lookups may run on several threads
// at once, so it is atomic (bumped once per lookup, not per step); copies take the value.
// It is a statistic read by benchmarks, so a bump is a relaxed load and store rather than a
// locked read-modify-write: lookups racing on one tree may lose a count, never corrupt one.
class WorkCount {
public:
    WorkCount() = default;
    WorkCount(const WorkCount& other) : m_value(other.Get()) {}
    WorkCount& operator=(const WorkCount& other)
    {
        m_value.store(other.Get(), std::memory_order_relaxed);
        return *this;
    }
    void Add(std::uint64_t n) const
    {
        m_value.store(m_value.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
    }
    std::uint64_t Get() const { return m_value.load(std::memory_order_relaxed); }

private:
    mutable std::atomic<std::uint64_t> m_value{0};
};

// The tree's in-memory index of position keys: for every node but the root, the key of the
// position after its move. It answers whether a key occurs, how often, and - unlike a plain
// multiset of keys - which nodes hold it, so that a transposition is found without walking
// the tree. It is never stored; loading or copying a tree invalidates it and the tree
// rebuilds it on first use.
//
// Each node has at most one entry, so the entry of node n (its chain link and key word, side
// by side so that a chain step touches one cache line) is stored at index n of a block array
// and needs no node field: 8 bytes per node plus the bucket heads. The chains are keyed by
// word 1 (KeyHigh) of the position key, which alone picks the bucket; the bucket array
// doubles as entries grow, so chains stay short however large the tree gets. A key match is
// only a candidate: the tree confirms it by replaying the node's position, so two positions
// sharing word 1 cost a replay, never a wrong answer.
//
// Most lookups of an import are for positions the tree does not hold yet. A bit array of
// eight bits per bucket, set from another mix of the key word, answers most of those without
// touching a bucket or a chain (with one or two entries per bucket, one absent key in five to
// eight still walks its chain): one byte per bucket, at most one per node.
class Hash {
public:
    static constexpr std::int32_t NoEntry = -1;

    // Makes the index valid and empty, with buckets for about expectedEntries entries.
    void Reset(int expectedEntries = 0);
    // Frees everything; IsValid() is false until the next Reset.
    void Invalidate();
    bool IsValid() const { return !m_buckets.empty(); }

    // Adds the entry of node (node >= 1, not yet in the index) for the key (low, high).
    void Insert(std::uint32_t low, std::uint32_t high, std::int32_t node);
    bool Contains(std::uint32_t low, std::uint32_t high) const;
    int CountKey(std::uint32_t low, std::uint32_t high) const;
    bool HasEntry(std::int32_t node) const;

    // Nodes whose entry carries the key: First gives one or NoEntry, Next the following one.
    std::int32_t First(std::uint32_t low, std::uint32_t high) const;
    std::int32_t Next(std::int32_t node) const;

    int Used() const { return m_used; }
    // Bytes held by the index (allocated capacity).
    std::size_t Bytes() const;
    // Chain entries looked at since construction (for measuring lookups).
    std::uint64_t EntriesVisited() const { return m_visited.Get(); }

private:
    static constexpr std::int32_t NotIndexed = -2;  // m_next value of a node without entry

    std::size_t BucketOf(std::uint32_t high) const { return high & m_mask; }
    // Filter bit of a key word: the top bits of a multiplicative mix, unrelated to the low
    // bits that pick the bucket.
    std::uint32_t FilterBit(std::uint32_t high) const
    {
        return (high * 0x9E3779B1u) >> m_filterShift;
    }
    bool MayHold(std::uint32_t high) const
    {
        const std::uint32_t bit = FilterBit(high);
        return (m_filter[bit >> 6] >> (bit & 63)) & 1u;
    }
    void Mark(std::uint32_t high)
    {
        const std::uint32_t bit = FilterBit(high);
        m_filter[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    }
    void ResetFilter();
    // From chain entry n on, the first entry with the key word high, or NoEntry.
    std::int32_t Scan(std::int32_t n, std::uint32_t high) const;
    void Grow();

    struct Entry {
        std::int32_t next;  // next node of its chain, NoEntry at the end, or NotIndexed
        std::uint32_t key;  // word 1 of the node's position key
    };

    std::vector<std::int32_t> m_buckets;  // head node of each chain, NoEntry when empty
    BlockArray<Entry> m_entries;          // per node
    std::uint32_t m_mask = 0;
    std::vector<std::uint64_t> m_filter;  // 8 bits per bucket
    std::uint32_t m_filterShift = 32;
    int m_used = 0;
    WorkCount m_visited;
};
