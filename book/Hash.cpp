#include "book/Hash.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "book/Parallel.h"
#include "core/Prefetch.h"

namespace {
constexpr std::size_t MinBuckets = 1024;
// Growth work per insert: bucket heads (and their filter words) cleared in the new table, then
// nodes moved. Moving MoveStep nodes per insert ends a move while the entries grow by a
// fiftieth, so that lookups seldom have two tables to look in.
constexpr std::size_t ClearStep = 4096;
constexpr std::size_t MoveStep = 48;
// Entries a thread of LinkPlaced takes at least: below it, starting threads costs more than
// linking.
constexpr std::size_t LinkShare = std::size_t{1} << 18;
// How far ahead of its entry LinkPlaced fetches the bucket it will write.
constexpr std::size_t LinkAhead = 32;

std::size_t Mask(std::size_t buckets)
{
    return buckets - 1;
}
} // namespace

void Hash::Reset(int expectedEntries)
{
    const auto expected = static_cast<std::size_t>(std::max(expectedEntries, 0));
    StartPlacing(expected);
    // Entries are stored by node, and the tree is about to insert expectedEntries of them.
    ClearEntries(0, expected);
}

void Hash::StartPlacing(std::size_t count)
{
    std::size_t buckets = MinBuckets;
    while (2 * buckets < count) buckets *= 2;
    m_heads.Assign(buckets, NoEntry);
    m_filter.Assign(FilterWords(buckets), 0);
    m_newHeads.Clear();
    m_newFilter.Clear();
    m_phase = Phase::Steady;
    m_cursor = 0;
    m_last = 0;
    m_ordered = true;
    m_entries.Clear();
    m_entries.ResizeUnwritten(count);
    m_used = 0;
}

void Hash::ClearEntries(std::size_t begin, std::size_t end)
{
    for (std::size_t n = begin; n < end; ++n) m_entries[n] = {NotIndexed, 0u};
}

void Hash::Invalidate()
{
    m_heads.Clear();
    m_filter.Clear();
    m_newHeads.Clear();
    m_newFilter.Clear();
    m_entries.Clear();
    m_phase = Phase::Steady;
    m_cursor = 0;
    m_last = 0;
    m_ordered = true;
    m_used = 0;
}

void Hash::Swap(Hash& other) noexcept
{
    m_heads.Swap(other.m_heads);
    m_filter.Swap(other.m_filter);
    m_newHeads.Swap(other.m_newHeads);
    m_newFilter.Swap(other.m_newFilter);
    m_entries.Swap(other.m_entries);
    std::swap(m_phase, other.m_phase);
    std::swap(m_cursor, other.m_cursor);
    std::swap(m_last, other.m_last);
    std::swap(m_ordered, other.m_ordered);
    std::swap(m_used, other.m_used);
    // The work counts are statistics of each object's own lookups and stay where they are.
}

void Hash::Link(BlockArray<std::int32_t, 16>& heads, Filter& filter, std::int32_t node)
{
    Entry& e = m_entries[static_cast<std::size_t>(node)];
    const std::size_t b = e.key & Mask(heads.size());
    e.next = heads[b];
    heads[b] = node;
    const FilterMark mark = MarkOf(e.key, heads.size());
    filter[mark.word] |= mark.bits;
}

void Hash::Insert(std::uint32_t, std::uint32_t high, std::int32_t node)
{
    auto n = static_cast<std::size_t>(node);
    if (n >= m_entries.size()) m_entries.Resize(n + 1, {NotIndexed, 0u});
    if (node > m_last) {
        m_last = node;
    } else {
        // Out of order: a chain no longer runs from its newest node down, so the nodes
        // cannot move in order behind a cursor.
        FinishGrowing();
        m_ordered = false;
    }
    m_entries[n].key = high;
    // Behind the cursor of a move (which also passes nodes not inserted yet), a node goes
    // into the new table, where it is above all others.
    if (Moving() && n < m_cursor)
        Link(m_newHeads, m_newFilter, node);
    else
        Link(m_heads, m_filter, node);
    ++m_used;
    Grow();
}

bool Hash::Remove(std::int32_t node)
{
    if (!HasEntry(node)) return false;
    const auto n = static_cast<std::size_t>(node);
    Entry& e = m_entries[n];
    if (e.next == Unlinked) {
        // Placed and waiting for LinkPlaced, which counts it only then.
        e = {NotIndexed, 0u};
        return true;
    }
    // A node behind the cursor of a move is linked in the new table. In the current table a
    // chain runs through its unmoved nodes first; the node is among them when it is not
    // behind the cursor, so the scan never follows a link that belongs to the new table.
    const bool inNew = Moving() && n < m_cursor;
    BlockArray<std::int32_t, 16>& heads = inNew ? m_newHeads : m_heads;
    const std::size_t b = e.key & Mask(heads.size());
    std::int32_t before = NoEntry;
    std::int32_t c = heads[b];
    while (c != node) {
        if (c == NoEntry) return false; // not where its entry says: nothing is touched
        before = c;
        c = m_entries[static_cast<std::size_t>(c)].next;
    }
    if (before == NoEntry)
        heads[b] = e.next;
    else
        m_entries[static_cast<std::size_t>(before)].next = e.next;
    e = {NotIndexed, 0u};
    --m_used;
    // The newest node taken back: inserting it again keeps the chains in node order.
    if (node == m_last) m_last = node - 1;
    return true;
}

void Hash::Place(std::uint32_t high, std::int32_t node)
{
    auto n = static_cast<std::size_t>(node);
    if (n >= m_entries.size()) m_entries.Resize(n + 1, {NotIndexed, 0u});
    m_entries[n] = {Unlinked, high};
}

void Hash::LinkPlaced()
{
    FinishGrowing();
    const std::size_t count = m_entries.size();
    const int workers = WorkersFor(count, LinkShare);
    const auto shares = static_cast<std::size_t>(workers);
    // Per share of the nodes: how many placed nodes go to each share of the buckets (the
    // bucket count is known only once all are counted: counted for the current table, and
    // counted again should a larger one be needed).
    std::vector<std::size_t> counts(shares * shares);
    std::vector<std::size_t> placedIn(shares);
    std::size_t buckets = m_heads.size();
    auto shareOf = [&](std::size_t b) { return (b * shares) >> std::countr_zero(buckets); };
    auto countShares = [&] {
        RunWorkers(workers, [&](int t) {
            // Counted in a row of this thread's own (rows side by side would share cache
            // lines between threads), then stored.
            const auto s = static_cast<std::size_t>(t);
            std::vector<std::size_t> row(shares, 0);
            std::size_t inShare = 0;
            const std::size_t end = ShareBegin(count, workers, t + 1);
            for (std::size_t n = ShareBegin(count, workers, t); n < end; ++n) {
                const Entry& e = m_entries[n];
                if (e.next != Unlinked) continue;
                ++inShare;
                ++row[shareOf(e.key & Mask(buckets))];
            }
            std::copy(row.begin(), row.end(),
                      counts.begin() + static_cast<std::ptrdiff_t>(s * shares));
            placedIn[s] = inShare;
        });
    };
    countShares();
    std::size_t placed = 0;
    for (std::size_t s = 0; s < shares; ++s) placed += placedIn[s];
    if (placed == 0) return;
    // Buckets for all of them first, so that no growth runs while they are linked.
    const std::size_t before = buckets;
    while (2 * buckets < static_cast<std::size_t>(m_used) + placed) buckets *= 2;
    if (buckets != before) {
        Relink(buckets);
        countShares();
    }
    const std::size_t mask = Mask(buckets);

    // The placed nodes sorted by the share of their bucket, each share's nodes in increasing
    // order (from the shares of nodes in turn): where each share of nodes starts in each.
    struct Item {
        std::int32_t node;
        std::uint32_t word; // its key word; once linked, the link it gets
    };
    std::vector<std::size_t> start(shares * shares + 1, 0); // [r * shares + s]
    for (std::size_t r = 0, at = 0; r < shares; ++r)
        for (std::size_t s = 0; s < shares; ++s) {
            start[r * shares + s] = at;
            at += counts[s * shares + r];
        }
    start[shares * shares] = placed;
    const std::unique_ptr<Item[]> items(new Item[placed]); // written below
    RunWorkers(workers, [&](int t) {
        const auto s = static_cast<std::size_t>(t);
        std::vector<std::size_t> at(shares);
        for (std::size_t r = 0; r < shares; ++r) at[r] = start[r * shares + s];
        const std::size_t end = ShareBegin(count, workers, t + 1);
        for (std::size_t n = ShareBegin(count, workers, t); n < end; ++n) {
            const Entry& e = m_entries[n];
            if (e.next == Unlinked)
                items[at[shareOf(e.key & mask)]++] = {static_cast<std::int32_t>(n), e.key};
        }
    });
    // Each share of the buckets linked by one thread in node order, so that every chain gets
    // its nodes as one thread would link them; filter words are set by all.
    RunWorkers(workers, [&](int t) {
        const auto r = static_cast<std::size_t>(t);
        const std::size_t end = start[(r + 1) * shares];
        for (std::size_t i = start[r * shares]; i < end; ++i) {
            if (i + LinkAhead < end) {
                const std::uint32_t ahead = items[i + LinkAhead].word;
                PrefetchForWrite(&m_heads[ahead & mask]);
                PrefetchForWrite(&m_filter[MarkOf(ahead, buckets).word]);
            }
            Item& item = items[i];
            const std::size_t b = item.word & mask;
            const FilterMark mark = MarkOf(item.word, buckets);
            std::atomic_ref<std::uint64_t>(m_filter[mark.word])
                .fetch_or(mark.bits, std::memory_order_relaxed);
            item.word = static_cast<std::uint32_t>(m_heads[b]);
            m_heads[b] = item.node;
        }
    });
    // The links into the entries, each thread writing those of its share of the nodes.
    std::vector<std::int32_t> first(shares, INT32_MAX), last(shares, -1);
    RunWorkers(workers, [&](int t) {
        const auto s = static_cast<std::size_t>(t);
        std::int32_t low = INT32_MAX, high = -1;
        for (std::size_t r = 0; r < shares; ++r) {
            const std::size_t end = start[r * shares + s] + counts[s * shares + r];
            for (std::size_t i = start[r * shares + s]; i < end; ++i) {
                m_entries[static_cast<std::size_t>(items[i].node)].next =
                    static_cast<std::int32_t>(items[i].word);
                low = std::min(low, items[i].node);
                high = std::max(high, items[i].node);
            }
        }
        first[s] = low;
        last[s] = high;
    });
    // As linking them one by one in node order would leave these.
    const std::int32_t lowest = *std::min_element(first.begin(), first.end());
    const std::int32_t highest = *std::max_element(last.begin(), last.end());
    if (lowest <= m_last) m_ordered = false;
    m_last = std::max(m_last, highest);
    m_used += static_cast<int>(placed);
}

void Hash::Grow()
{
    switch (m_phase) {
    case Phase::Steady:
        // At most two entries per bucket.
        if (static_cast<std::size_t>(m_used) <= 2 * m_heads.size()) return;
        if (!m_ordered) {
            Relink(4 * m_heads.size());
            return;
        }
        m_newHeads.Clear();
        m_newFilter.Clear();
        m_phase = Phase::Clearing;
        [[fallthrough]];
    case Phase::Clearing: {
        const std::size_t target = 4 * m_heads.size();
        const std::size_t size = std::min(target, m_newHeads.size() + ClearStep);
        m_newHeads.Resize(size, NoEntry);
        m_newFilter.Resize(FilterWords(size), 0);
        if (size == target) {
            m_phase = Phase::Moving;
            m_cursor = 0;
        }
        return;
    }
    case Phase::Moving:
        // The buckets of the next step's nodes are fetched now, with the hint not to keep
        // them: moves spread over the import would otherwise push its own data out of the
        // caches.
        for (std::size_t c = m_cursor + MoveStep;
             c < m_cursor + 2 * MoveStep && c < m_entries.size(); ++c) {
            const Entry& e = m_entries[c];
            if (e.next == NotIndexed || e.next == Unlinked) continue;
            PrefetchForWriteOnce(&m_newHeads[e.key & Mask(m_newHeads.size())]);
            PrefetchForWriteOnce(&m_newFilter[MarkOf(e.key, m_newHeads.size()).word]);
        }
        for (std::size_t i = 0; i < MoveStep && m_cursor < m_entries.size(); ++i, ++m_cursor) {
            // Its old link leads to older nodes, all moved already. A placed entry waits for
            // LinkPlaced.
            const std::int32_t next = m_entries[m_cursor].next;
            if (next != NotIndexed && next != Unlinked)
                Link(m_newHeads, m_newFilter, static_cast<std::int32_t>(m_cursor));
        }
        if (m_cursor >= m_entries.size()) {
            m_heads.Swap(m_newHeads);
            m_filter.Swap(m_newFilter);
            m_newHeads.Clear();
            m_newFilter.Clear();
            m_phase = Phase::Steady;
            m_cursor = 0;
        }
        return;
    }
}

void Hash::FinishGrowing()
{
    while (m_phase != Phase::Steady) Grow();
}

void Hash::Relink(std::size_t buckets)
{
    m_heads.Assign(buckets, NoEntry);
    m_filter.Assign(FilterWords(buckets), 0);
    for (std::size_t n = 0; n < m_entries.size(); ++n) {
        if (m_entries[n].next == NotIndexed || m_entries[n].next == Unlinked) continue;
        Link(m_heads, m_filter, static_cast<std::int32_t>(n));
        m_last = static_cast<std::int32_t>(n);
    }
    m_ordered = true;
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

std::int32_t Hash::ScanCurrent(std::int32_t n, std::uint32_t high, std::uint64_t& visited) const
{
    // While moving, the chain holds its unmoved (newer) nodes first; a moved node's link
    // belongs to the new table.
    const bool moving = Moving();
    while (n != NoEntry && !(moving && static_cast<std::size_t>(n) < m_cursor)) {
        ++visited;
        const Entry& e = m_entries[static_cast<std::size_t>(n)];
        if (e.key == high) return n;
        n = e.next;
    }
    return NoEntry;
}

std::int32_t Hash::ScanNew(std::int32_t n, std::uint32_t high, std::uint64_t& visited) const
{
    while (n != NoEntry) {
        ++visited;
        const Entry& e = m_entries[static_cast<std::size_t>(n)];
        if (e.key == high) return n;
        n = e.next;
    }
    return NoEntry;
}

std::int32_t Hash::FirstNew(std::uint32_t high, std::uint64_t& visited) const
{
    if (!Moving()) return NoEntry;
    const std::size_t b = high & Mask(m_newHeads.size());
    if (!MayHold(m_newFilter, m_newHeads.size(), high)) return NoEntry;
    return ScanNew(m_newHeads[b], high, visited);
}

std::int32_t Hash::Find(std::uint32_t high, std::uint64_t& visited) const
{
    if (m_heads.empty()) return NoEntry;
    const std::size_t b = high & Mask(m_heads.size());
    if (MayHold(m_filter, m_heads.size(), high)) {
        const std::int32_t n = ScanCurrent(m_heads[b], high, visited);
        if (n != NoEntry) return n;
    }
    return FirstNew(high, visited);
}

std::int32_t Hash::First(std::uint32_t, std::uint32_t high) const
{
    std::uint64_t visited = 0;
    const std::int32_t n = Find(high, visited);
    m_visited.Add(visited);
    return n;
}

std::int32_t Hash::Next(std::int32_t node) const
{
    std::uint64_t visited = 0;
    const Entry& e = m_entries[static_cast<std::size_t>(node)];
    std::int32_t n;
    if (Moving() && static_cast<std::size_t>(node) < m_cursor) {
        n = ScanNew(e.next, e.key, visited);
    } else {
        n = ScanCurrent(e.next, e.key, visited);
        if (n == NoEntry) n = FirstNew(e.key, visited);
    }
    m_visited.Add(visited);
    return n;
}

void Hash::PrefetchBucket(std::uint32_t high) const
{
    if (m_heads.empty()) return;
    const std::size_t b = high & Mask(m_heads.size());
    Prefetch(&m_filter[MarkOf(high, m_heads.size()).word]);
    Prefetch(&m_heads[b]);
}

std::int32_t Hash::Peek(std::uint32_t high) const
{
    std::uint64_t visited = 0;
    return Find(high, visited);
}

std::size_t Hash::Bytes() const
{
    return m_heads.Bytes() + m_filter.Bytes() + m_newHeads.Bytes() + m_newFilter.Bytes() +
           m_entries.Bytes();
}
