#include "book/Hash.h"

#include <algorithm>

namespace {
constexpr std::size_t MinBuckets = 1024;
// Splits look this many buckets ahead: their chains' first entries are fetched while the
// buckets before them are split.
constexpr std::size_t SplitLookahead = 16;
}  // namespace

void Hash::Reset(int expectedEntries)
{
    std::size_t buckets = MinBuckets;
    while (3 * buckets < 2 * static_cast<std::size_t>(std::max(expectedEntries, 0))) buckets *= 2;
    m_heads.Assign(buckets, NoEntry);
    m_filter.Assign(buckets, 0);
    m_base = buckets;
    m_split = 0;
    // Entries are stored by node, and the tree is about to insert expectedEntries of them.
    m_entries.Assign(static_cast<std::size_t>(std::max(expectedEntries, 0)), {NotIndexed, 0u});
    m_used = 0;
}

void Hash::Invalidate()
{
    m_heads.Clear();
    m_filter.Clear();
    m_entries.Clear();
    m_base = 0;
    m_split = 0;
    m_used = 0;
}

void Hash::Insert(std::uint32_t, std::uint32_t high, std::int32_t node)
{
    auto n = static_cast<std::size_t>(node);
    if (n >= m_entries.size()) m_entries.Resize(n + 1, {NotIndexed, 0u});
    const std::size_t b = BucketOf(high);
    m_entries[n] = {m_heads[b], high};
    m_heads[b] = node;
    m_filter[b] |= FilterBit(high);
    ++m_used;
    // At most one and a half entries per bucket on average: two more buckets per three entries.
    if (2 * static_cast<std::size_t>(m_used) > 3 * m_heads.size()) SplitNext();
}

void Hash::SplitNext()
{
    const std::size_t from = m_split;
    // The chain goes in order into two: keys without bit m_base stay, the others move to the
    // new bucket from + m_base, which is the next one at the end of the table.
    std::int32_t stay = NoEntry, move = NoEntry;
    std::int32_t* stayTail = &stay;
    std::int32_t* moveTail = &move;
    std::uint8_t stayFilter = 0, moveFilter = 0;
    for (std::int32_t n = m_heads[from]; n != NoEntry;) {
        Entry& e = m_entries[static_cast<std::size_t>(n)];
        const std::int32_t next = e.next;
        if (e.key & m_base) {
            *moveTail = n;
            moveTail = &e.next;
            moveFilter |= FilterBit(e.key);
        } else {
            *stayTail = n;
            stayTail = &e.next;
            stayFilter |= FilterBit(e.key);
        }
        n = next;
    }
    *stayTail = NoEntry;
    *moveTail = NoEntry;
    m_heads[from] = stay;
    m_filter[from] = stayFilter;
    m_heads.PushBack(move);
    m_filter.PushBack(moveFilter);
    if (++m_split == m_base) {
        m_base *= 2;
        m_split = 0;
    }
    // The splits to come walk chains spread over the entries. Their entries are fetched
    // ahead in stages: the head of a chain far ahead, the second entry of a nearer one (its
    // head fetched by then), the third of a nearer one still.
    for (std::size_t stage = 0; stage < 3; ++stage) {
        const std::size_t ahead = m_split + (SplitLookahead >> stage);
        if (ahead >= m_base) continue;
        std::int32_t n = m_heads[ahead];
        for (std::size_t step = 0; step < stage && n != NoEntry; ++step)
            n = m_entries[static_cast<std::size_t>(n)].next;
        if (n != NoEntry) __builtin_prefetch(&m_entries[static_cast<std::size_t>(n)]);
    }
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
    if (m_heads.empty()) return NoEntry;
    const std::size_t b = BucketOf(high);
    if ((m_filter[b] & FilterBit(high)) == 0) return NoEntry;
    return Scan(m_heads[b], high);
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

void Hash::PrefetchBucket(std::uint32_t high) const
{
    if (m_heads.empty()) return;
    const std::size_t b = BucketOf(high);
    __builtin_prefetch(&m_filter[b]);
    __builtin_prefetch(&m_heads[b]);
}

void Hash::PrefetchChain(std::uint32_t high) const
{
    if (m_heads.empty()) return;
    const std::size_t b = BucketOf(high);
    if ((m_filter[b] & FilterBit(high)) != 0 && m_heads[b] != NoEntry)
        __builtin_prefetch(&m_entries[static_cast<std::size_t>(m_heads[b])]);
}

std::int32_t Hash::Peek(std::uint32_t high) const
{
    if (m_heads.empty()) return NoEntry;
    const std::size_t b = BucketOf(high);
    if ((m_filter[b] & FilterBit(high)) == 0) return NoEntry;
    std::int32_t n = m_heads[b];
    while (n != NoEntry && m_entries[static_cast<std::size_t>(n)].key != high)
        n = m_entries[static_cast<std::size_t>(n)].next;
    return n;
}

std::size_t Hash::Bytes() const
{
    return m_heads.Bytes() + m_filter.Bytes() + m_entries.Bytes();
}
