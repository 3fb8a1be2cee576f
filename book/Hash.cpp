#include "book/Hash.h"

#include <algorithm>

namespace {
constexpr std::size_t MinBuckets = 1024;
}  // namespace

void Hash::Reset(int expectedEntries)
{
    std::size_t buckets = MinBuckets;
    while (buckets < static_cast<std::size_t>(std::max(expectedEntries, 0)) / 2) buckets *= 2;
    m_buckets.assign(buckets, NoEntry);
    m_buckets.shrink_to_fit();
    m_mask = static_cast<std::uint32_t>(buckets - 1);
    ResetFilter();
    // Entries are stored by node, and the tree is about to insert expectedEntries of them.
    m_entries.Assign(static_cast<std::size_t>(std::max(expectedEntries, 0)), {NotIndexed, 0u});
    m_used = 0;
}

void Hash::ResetFilter()
{
    // 8 * buckets bits: buckets is a power of two of at least 1024, so the bit count is a
    // power of two of at least 2^13 and FilterBit's top bits index it exactly.
    const std::size_t bits = 8 * m_buckets.size();
    int log2 = 0;
    while ((std::size_t{1} << log2) < bits) ++log2;
    m_filterShift = static_cast<std::uint32_t>(32 - log2);
    m_filter.assign(bits / 64, 0);
    m_filter.shrink_to_fit();
}

void Hash::Invalidate()
{
    std::vector<std::uint64_t>().swap(m_filter);
    std::vector<std::int32_t>().swap(m_buckets);
    m_entries.Clear();
    m_mask = 0;
    m_used = 0;
}

void Hash::Insert(std::uint32_t, std::uint32_t high, std::int32_t node)
{
    auto n = static_cast<std::size_t>(node);
    if (n >= m_entries.size()) m_entries.Resize(n + 1, {NotIndexed, 0u});
    std::size_t b = BucketOf(high);
    m_entries[n] = {m_buckets[b], high};
    m_buckets[b] = node;
    Mark(high);
    ++m_used;
    // Keep at most two entries per bucket on average.
    if (static_cast<std::size_t>(m_used) > 2 * m_buckets.size()) Grow();
}

void Hash::Grow()
{
    std::vector<std::int32_t> heads(m_buckets.size() * 2, NoEntry);
    m_mask = static_cast<std::uint32_t>(heads.size() - 1);
    // The old heads are given back first: only the new array is held while relinking.
    std::vector<std::int32_t>().swap(m_buckets);
    for (std::size_t n = 0; n < m_entries.size(); ++n) {
        Entry& e = m_entries[n];
        if (e.next == NotIndexed) continue;
        std::size_t b = BucketOf(e.key);
        e.next = heads[b];
        heads[b] = static_cast<std::int32_t>(n);
    }
    m_buckets.swap(heads);
    ResetFilter();
    for (std::size_t n = 0; n < m_entries.size(); ++n)
        if (m_entries[n].next != NotIndexed) Mark(m_entries[n].key);
}

bool Hash::Contains(std::uint32_t low, std::uint32_t high) const
{
    return First(low, high) != NoEntry;
}

int Hash::CountKey(std::uint32_t low, std::uint32_t high) const
{
    int count = 0;
    for (std::int32_t n = First(low, high); n != NoEntry; n = Next(n)) ++count;
    return count;
}

bool Hash::HasEntry(std::int32_t node) const
{
    auto n = static_cast<std::size_t>(node);
    return node >= 0 && n < m_entries.size() && m_entries[n].next != NotIndexed;
}

std::int32_t Hash::First(std::uint32_t, std::uint32_t high) const
{
    if (m_buckets.empty() || !MayHold(high)) return NoEntry;
    return Scan(m_buckets[BucketOf(high)], high);
}

std::int32_t Hash::Next(std::int32_t node) const
{
    const Entry& e = m_entries[static_cast<std::size_t>(node)];
    return Scan(e.next, e.key);
}

std::int32_t Hash::Scan(std::int32_t n, std::uint32_t high) const
{
    std::uint64_t visited = 0;
    while (n != NoEntry) {
        ++visited;
        const Entry& e = m_entries[static_cast<std::size_t>(n)];
        if (e.key == high) break;
        n = e.next;
    }
    m_visited.Add(visited);
    return n;
}

std::size_t Hash::Bytes() const
{
    return m_buckets.capacity() * sizeof(std::int32_t) +
           m_filter.capacity() * sizeof(std::uint64_t) + m_entries.Bytes();
}
