#include "book/Hash.h"

#include <algorithm>

namespace {
constexpr std::size_t MinBuckets = 1024;

// Grows a per-node array by an eighth (at least 4096 elements) so that a tree of millions of
// nodes keeps little spare capacity; amortised copying stays linear.
template <typename T>
void EnsureSize(std::vector<T>& v, std::size_t size, T fill)
{
    if (size <= v.size()) return;
    if (size > v.capacity())
        v.reserve(std::max(size, v.capacity() + std::max<std::size_t>(4096, v.capacity() / 8)));
    v.resize(size, fill);
}
}  // namespace

void Hash::Reset(int expectedEntries)
{
    std::size_t buckets = MinBuckets;
    while (buckets < static_cast<std::size_t>(std::max(expectedEntries, 0)) / 2) buckets *= 2;
    m_buckets.assign(buckets, NoEntry);
    m_buckets.shrink_to_fit();
    m_mask = static_cast<std::uint32_t>(buckets - 1);
    // Entries are stored by node, and the tree is about to insert expectedEntries of them.
    const auto size = static_cast<std::size_t>(std::max(expectedEntries, 0));
    const std::size_t room = size + std::max<std::size_t>(4096, size / 8);
    for (auto* v : {&m_next}) {
        if (v->capacity() < room) {
            std::vector<std::int32_t>().swap(*v);
            v->reserve(room);
        }
        v->assign(size, NotIndexed);
    }
    if (m_keys.capacity() < room) {
        std::vector<std::uint32_t>().swap(m_keys);
        m_keys.reserve(room);
    }
    m_keys.assign(size, 0u);
    m_used = 0;
}

void Hash::Invalidate()
{
    std::vector<std::int32_t>().swap(m_buckets);
    std::vector<std::int32_t>().swap(m_next);
    std::vector<std::uint32_t>().swap(m_keys);
    m_mask = 0;
    m_used = 0;
}

void Hash::Insert(std::uint32_t, std::uint32_t high, std::int32_t node)
{
    auto n = static_cast<std::size_t>(node);
    EnsureSize(m_next, n + 1, NotIndexed);
    EnsureSize(m_keys, n + 1, 0u);
    std::size_t b = BucketOf(high);
    m_keys[n] = high;
    m_next[n] = m_buckets[b];
    m_buckets[b] = node;
    ++m_used;
    // Keep at most two entries per bucket on average.
    if (static_cast<std::size_t>(m_used) > 2 * m_buckets.size()) Grow();
}

void Hash::Grow()
{
    std::vector<std::int32_t> heads(m_buckets.size() * 2, NoEntry);
    m_mask = static_cast<std::uint32_t>(heads.size() - 1);
    for (std::size_t n = 0; n < m_next.size(); ++n) {
        if (m_next[n] == NotIndexed) continue;
        std::size_t b = BucketOf(m_keys[n]);
        m_next[n] = heads[b];
        heads[b] = static_cast<std::int32_t>(n);
    }
    m_buckets.swap(heads);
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
    return node >= 0 && n < m_next.size() && m_next[n] != NotIndexed;
}

std::int32_t Hash::First(std::uint32_t, std::uint32_t high) const
{
    if (m_buckets.empty()) return NoEntry;
    return Scan(m_buckets[BucketOf(high)], high);
}

std::int32_t Hash::Next(std::int32_t node) const
{
    return Scan(m_next[static_cast<std::size_t>(node)], m_keys[static_cast<std::size_t>(node)]);
}

std::int32_t Hash::Scan(std::int32_t n, std::uint32_t high) const
{
    std::uint64_t visited = 0;
    while (n != NoEntry) {
        ++visited;
        if (m_keys[static_cast<std::size_t>(n)] == high) break;
        n = m_next[static_cast<std::size_t>(n)];
    }
    m_visited.Add(visited);
    return n;
}

std::size_t Hash::Bytes() const
{
    return m_buckets.capacity() * sizeof(std::int32_t) + m_next.capacity() * sizeof(std::int32_t) +
           m_keys.capacity() * sizeof(std::uint32_t);
}
