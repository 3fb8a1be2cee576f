#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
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
// Most lookups of an import are for positions the tree does not hold yet. A filter of
// sixteen bits per bucket, two bits set per key in one 64-bit word from other mixes of the
// key word, answers most of those without touching a bucket or a chain (with two entries a
// bucket, about one absent key in twenty still walks its chain, against one in five with a
// single bit per key in eight). It is an array of its own, two bytes a bucket: small enough
// to stay in the caches for trees of a few million nodes, where the buckets no longer do.
//
// Growing without a pause. Nodes are inserted in increasing order, so every chain runs from
// its newest node down. When the entries pass two a bucket, a table of four times the buckets
// is made beside the current one and the entries move over in node order, a few with every
// insert (growing fourfold moves each entry about a third as often as doubling would; the
// buckets then take up to 12 bytes a node instead of 6, beside the 88 of node, path link and
// entry): the first steps clear the new table, the next ones move nodes. While they move,
// nodes below the cursor are in the new table and the others in the current one, where a
// chain holds the unmoved nodes first (they are the newer ones), so a lookup walks the
// current chain down to the cursor and then the chain of the new table. When the cursor has
// passed the last node, the new table replaces the current one. Inserting the nodes out of
// order is allowed too: it ends a move at once, and the next growth relinks everything at
// once.
//
// A caller that knows keys ahead of their lookups can hint them: PrefetchBucket brings the
// bucket and its filter word on their way, and Peek names the first node of the key without
// counting the work. Neither changes any state.
class Hash {
public:
    static constexpr std::int32_t NoEntry = -1;

    // Makes the index valid and empty, with buckets for about expectedEntries entries.
    void Reset(int expectedEntries = 0);
    // Frees everything; IsValid() is false until the next Reset.
    void Invalidate();
    void Swap(Hash& other) noexcept;
    bool IsValid() const { return !m_heads.empty(); }

    // Adds the entry of node (node >= 1, not yet in the index) for the key (low, high).
    void Insert(std::uint32_t low, std::uint32_t high, std::int32_t node);
    // Takes node's entry out again (the tree takes back its newest node): lookups no longer
    // find it, and inserting it later is an insert like any other. The filter keeps the
    // entry's bits, which only ever say "maybe". Returns false, changing nothing, when node
    // has no entry.
    bool Remove(std::int32_t node);
    // For building the index in one go: Place records the entry of node without linking it
    // (HasEntry and KeyOf know it, lookups do not), LinkPlaced then links every placed entry
    // in node order.
    void Place(std::uint32_t high, std::int32_t node);
    void LinkPlaced();
    // Building it from several threads: StartPlacing makes the index valid and empty, with
    // buckets for count entries and the entries of nodes 0..count-1 not yet written; each of
    // those then gets either ClearEntries (no entry) or Place, from any thread, before
    // LinkPlaced. Threads may do so at once as long as they write distinct nodes.
    void StartPlacing(std::size_t count);
    void ClearEntries(std::size_t begin, std::size_t end);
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
    std::int32_t Peek(std::uint32_t high) const;

    int Used() const { return m_used; }
    // Buckets of the current table, and whether entries are moving to a larger one (for
    // measuring and for tests of the growth).
    std::size_t BucketCount() const { return m_heads.size(); }
    bool Growing() const { return m_phase != Phase::Steady; }
    // Bytes held by the index (allocated capacity).
    std::size_t Bytes() const;
    // Chain entries looked at since construction (for measuring lookups).
    std::uint64_t EntriesVisited() const { return m_visited.Get(); }

private:
    static constexpr std::int32_t NotIndexed = -2; // next of a node without entry
    static constexpr std::int32_t Unlinked = -3;   // next of a placed entry not yet linked

    enum class Phase { Steady, Clearing, Moving };
    struct Entry {
        std::int32_t next; // next node of its chain, NoEntry at the end, or a marker above
        std::uint32_t key; // word 1 of the node's position key
    };
    // The filter: 16 bits a bucket in 64-bit words, two bits set per key in one word (a
    // blocked Bloom filter: one cache line read per test). The word comes from the top bits
    // of one multiplicative mix of the key word and the two bits from another, both
    // unrelated to the low bits that pick the bucket, so that a match tells nothing of how
    // long the bucket's chain is. With at most two keys a bucket, about one absent key in
    // twenty passes.
    using Filter = BlockArray<std::uint64_t, 14>;
    struct FilterMark {
        std::size_t word;
        std::uint64_t bits;
    };
    static std::size_t FilterWords(std::size_t buckets) { return buckets / 4; }
    static FilterMark MarkOf(std::uint32_t high, std::size_t buckets)
    {
        const int shift = 66 - std::countr_zero(buckets); // 64 - log2 of the word count
        const std::uint64_t spread = high * 0x9E3779B97F4A7C15ull;
        const std::uint64_t bits = high * 0xC2B2AE3D27D4EB4Full;
        return {static_cast<std::size_t>(spread >> shift),
                (std::uint64_t{1} << (bits >> 58)) | (std::uint64_t{1} << ((bits >> 52) & 63))};
    }
    static bool MayHold(const Filter& filter, std::size_t buckets, std::uint32_t high)
    {
        const FilterMark mark = MarkOf(high, buckets);
        return (filter[mark.word] & mark.bits) == mark.bits;
    }
    bool Moving() const { return m_phase == Phase::Moving; }
    // Links node (its entry already holds its key) at the head of its chain in the table of
    // those heads and filter.
    void Link(BlockArray<std::int32_t, 16>& heads, Filter& filter, std::int32_t node);
    // From chain entry n on, the first entry with the key word high, or NoEntry: in the
    // current table (stopping at the nodes already moved), or in the new table.
    std::int32_t ScanCurrent(std::int32_t n, std::uint32_t high, std::uint64_t& visited) const;
    std::int32_t ScanNew(std::int32_t n, std::uint32_t high, std::uint64_t& visited) const;
    // The first node of the key in the new table, while entries move; NoEntry otherwise.
    std::int32_t FirstNew(std::uint32_t high, std::uint64_t& visited) const;
    std::int32_t Find(std::uint32_t high, std::uint64_t& visited) const;
    // One step of the growth, after an insert; FinishGrowing takes all the remaining ones.
    void Grow();
    void FinishGrowing();
    // Every entry linked again, in node order, into a table of the given size.
    void Relink(std::size_t buckets);

    // The current table: per bucket the first node of its chain, and the filter, 16 bits
    // a bucket, with the mark of every key in the table. Every lookup starts here, at
    // random: large blocks keep the block tables small.
    BlockArray<std::int32_t, 16> m_heads;
    Filter m_filter;
    BlockArray<std::int32_t, 16> m_newHeads; // the table being filled while growing
    Filter m_newFilter;
    BlockArray<Entry> m_entries; // per node
    Phase m_phase = Phase::Steady;
    std::size_t m_cursor = 0; // while moving: nodes below it are in the new table
    std::int32_t m_last = 0;  // the highest node inserted
    bool m_ordered = true;    // every node inserted above all before it
    int m_used = 0;
    WorkCount m_visited;
};
