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
// and needs no node field: 8 bytes per node plus the buckets. The chains are keyed by word 1
// (KeyHigh) of the position key, which alone picks the bucket. A key match is only a
// candidate: the tree confirms it by replaying the node's position, so two positions sharing
// word 1 cost a replay, never a wrong answer.
//
// The buckets grow with the entries, two buckets per three entries, and never all at once
// (linear hashing): the table has base + split buckets; bucket b < split of the first base
// has been split, by key bit base, into b and b + base. Each insert that takes the count past
// one and a half entries a bucket splits the next bucket, so there is no pause for a rehash
// however large the tree gets, and the buckets, kept in blocks, are never copied.
//
// Most lookups of an import are for positions the tree does not hold yet. Each bucket has a
// filter byte, one bit set per key it holds, chosen by another mix of the key word, which
// answers most of those without touching a bucket or a chain (with one and a half entries a
// bucket, about one absent key in six still walks its chain). The filter bytes are a separate array,
// one byte a bucket: small enough to stay in the caches for trees of a few million nodes,
// where the buckets no longer do.
//
// A caller that knows keys ahead of their lookups can hint them: PrefetchBucket brings the
// bucket on its way, PrefetchChain (once the bucket is there) the chain's first entry, Peek
// (once that is there too) names the first node of the key. Hints change no state.
class Hash {
public:
    static constexpr std::int32_t NoEntry = -1;

    // Makes the index valid and empty, with buckets for about expectedEntries entries.
    void Reset(int expectedEntries = 0);
    // Frees everything; IsValid() is false until the next Reset.
    void Invalidate();
    bool IsValid() const { return !m_heads.empty(); }

    // Adds the entry of node (node >= 1, not yet in the index) for the key (low, high).
    void Insert(std::uint32_t low, std::uint32_t high, std::int32_t node);
    bool Contains(std::uint32_t low, std::uint32_t high) const;
    int CountKey(std::uint32_t low, std::uint32_t high) const;
    bool HasEntry(std::int32_t node) const;
    // The key word of node's entry (node must have one).
    std::uint32_t KeyOf(std::int32_t node) const
    {
        return m_entries[static_cast<std::size_t>(node)].key;
    }

    // Nodes whose entry carries the key: First gives one or NoEntry, Next the following one.
    std::int32_t First(std::uint32_t low, std::uint32_t high) const;
    std::int32_t Next(std::int32_t node) const;

    // Lookahead hints for a key word (see the class comment); Peek is First without counting
    // its work, and NoEntry when the index is invalid.
    void PrefetchBucket(std::uint32_t high) const;
    void PrefetchChain(std::uint32_t high) const;
    std::int32_t Peek(std::uint32_t high) const;

    int Used() const { return m_used; }
    // Buckets in use (for measuring and for tests of the growth).
    std::size_t BucketCount() const { return m_heads.size(); }
    // Bytes held by the index (allocated capacity).
    std::size_t Bytes() const;
    // Chain entries looked at since construction (for measuring lookups).
    std::uint64_t EntriesVisited() const { return m_visited.Get(); }

private:
    static constexpr std::int32_t NotIndexed = -2;  // m_next value of a node without entry

    struct Entry {
        std::int32_t next;  // next node of its chain, NoEntry at the end, or NotIndexed
        std::uint32_t key;  // word 1 of the node's position key
    };

    std::size_t BucketOf(std::uint32_t high) const
    {
        // Below split, the bucket has been split and the next key bit decides between the
        // two halves.
        const std::size_t b = high & (m_base - 1);
        return b < m_split ? high & (2 * m_base - 1) : b;
    }
    // Filter bit of a key word: the top bits of a multiplicative mix, unrelated to the low
    // bits that pick the bucket.
    static std::uint8_t FilterBit(std::uint32_t high)
    {
        return static_cast<std::uint8_t>(1u << ((high * 0x9E3779B1u) >> 29));
    }
    // From chain entry n on, the first entry with the key word high, or NoEntry.
    std::int32_t Scan(std::int32_t n, std::uint32_t high) const;
    // Splits bucket m_split into itself and a new last bucket.
    void SplitNext();

    // m_base + m_split buckets: the first node of each chain, and the FilterBit of every key
    // in it. Every lookup starts here, at random: large blocks keep the block tables small.
    BlockArray<std::int32_t, 16> m_heads;
    BlockArray<std::uint8_t, 16> m_filter;
    BlockArray<Entry> m_entries;        // per node
    std::size_t m_base = 0;             // a power of two
    std::size_t m_split = 0;            // buckets of the first m_base already split
    int m_used = 0;
    WorkCount m_visited;
};
