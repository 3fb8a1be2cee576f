#include "book/Hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

std::multiset<std::int32_t> NodesOf(const Hash& index, std::uint32_t key)
{
    std::multiset<std::int32_t> nodes;
    for (std::int32_t n = index.First(0, key); n != Hash::NoEntry; n = index.Next(n)) {
        nodes.insert(n);
        if (nodes.size() > 100000) break;  // a chain that loops
    }
    return nodes;
}

// Every question the tree asks of its index, against the multimap of what went in.
void ExpectAnswers(const Hash& index, const std::multimap<std::uint32_t, std::int32_t>& inserted,
                   const std::vector<std::uint32_t>& absent, std::int32_t lastNode)
{
    for (auto it = inserted.begin(); it != inserted.end();) {
        const std::uint32_t key = it->first;
        std::multiset<std::int32_t> expected;
        for (; it != inserted.end() && it->first == key; ++it) expected.insert(it->second);
        ASSERT_EQ(NodesOf(index, key), expected) << "key " << key;
        ASSERT_EQ(index.CountKey(0, key), static_cast<int>(expected.size())) << "key " << key;
        ASSERT_TRUE(index.Contains(0, key)) << "key " << key;
        ASSERT_EQ(index.Peek(key), index.First(0, key)) << "key " << key;
    }
    for (std::uint32_t key : absent) {
        ASSERT_FALSE(index.Contains(0, key)) << "absent key " << key;
        ASSERT_EQ(index.First(0, key), Hash::NoEntry) << "absent key " << key;
        ASSERT_EQ(index.Peek(key), Hash::NoEntry) << "absent key " << key;
    }
    std::set<std::int32_t> nodes;
    for (const auto& [key, node] : inserted) nodes.insert(node);
    for (std::int32_t n = 0; n <= lastNode + 2; ++n)
        ASSERT_EQ(index.HasEntry(n), nodes.count(n) == 1) << "node " << n;
}

}  // namespace

// The index grows by one bucket per two entries, splitting one bucket at a time instead of
// rehashing everything at once. At every stage of that growth (between splits of one round,
// and across several doublings of the base) it must answer exactly what the keys put in
// say, and exactly what an index made at its final size from the start answers. The key
// sets stress the split: words alike in their low bits share buckets until late splits tell
// them apart by high bits, and a word held by several nodes must move as a whole.
TEST(Hash, GrowingOneBucketAtATimeAnswersLikeAnIndexBuiltAtFullSize)
{
    struct Case {
        const char* name;
        std::function<std::uint32_t(std::mt19937&, int)> key;  // key of the i-th insert
    };
    const Case cases[] = {
        {"random words", [](std::mt19937& rng, int) { return static_cast<std::uint32_t>(rng()); }},
        {"one word in eight alike in its low 10 bits",
         [](std::mt19937& rng, int i) {
             const auto r = static_cast<std::uint32_t>(rng());
             return i % 8 == 0 ? (r << 10) | 0x2a5u : r;
         }},
        {"few words, several nodes each",
         [](std::mt19937& rng, int) {
             return static_cast<std::uint32_t>(rng() % 3000) * 2654435761u;
         }},
        {"words apart only in bits 11 to 16",
         [](std::mt19937&, int i) {
             return 0x80000155u | (static_cast<std::uint32_t>(i % 64) << 11);
         }},
    };
    constexpr int Inserts = 20000;  // the base doubles from 1024 to 8192 on the way
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(7);
        std::vector<std::uint32_t> keys;
        for (int i = 0; i < Inserts; ++i) keys.push_back(c.key(rng, i));
        std::vector<std::uint32_t> absent;
        std::mt19937 other(99);
        while (absent.size() < 500) {
            const auto k = static_cast<std::uint32_t>(other());
            if (std::find(keys.begin(), keys.end(), k) == keys.end()) absent.push_back(k);
        }

        Hash growing;
        growing.Reset(0);
        std::multimap<std::uint32_t, std::int32_t> inserted;
        for (int i = 0; i < Inserts; ++i) {
            const std::int32_t node = i + 1;
            growing.Insert(0, keys[static_cast<std::size_t>(i)], node);
            inserted.emplace(keys[static_cast<std::size_t>(i)], node);
            // Two buckets per three entries once past the first 1024 buckets: no doubling.
            const std::size_t used = static_cast<std::size_t>(i) + 1;
            ASSERT_EQ(growing.BucketCount(), std::max<std::size_t>(1024, (2 * used + 2) / 3));
            if (i % 1499 == 0 || i + 1 == Inserts) {
                SCOPED_TRACE("after " + std::to_string(i + 1) + " entries");
                ExpectAnswers(growing, inserted, absent, node);
                if (HasFatalFailure()) return;
            }
        }

        Hash full;
        full.Reset(Inserts);
        for (int i = 0; i < Inserts; ++i) full.Insert(0, keys[static_cast<std::size_t>(i)], i + 1);
        for (std::uint32_t key : std::set<std::uint32_t>(keys.begin(), keys.end())) {
            ASSERT_EQ(NodesOf(growing, key), NodesOf(full, key)) << "key " << key;
        }
        for (std::uint32_t key : absent) ASSERT_EQ(full.First(0, key), Hash::NoEntry);
    }
}

// An index made valid again after use holds nothing of before; an invalid one holds nothing.
TEST(Hash, ResetAndInvalidateForgetEverything)
{
    Hash index;
    EXPECT_FALSE(index.IsValid());
    EXPECT_EQ(index.First(0, 5), Hash::NoEntry);
    EXPECT_EQ(index.Peek(5), Hash::NoEntry);
    index.PrefetchBucket(5);  // hints on an invalid index are harmless
    index.PrefetchChain(5);
    index.Reset(0);
    for (std::int32_t n = 1; n <= 5000; ++n)
        index.Insert(0, static_cast<std::uint32_t>(n) * 40503u, n);
    ASSERT_EQ(index.CountKey(0, 40503u), 1);
    index.Invalidate();
    EXPECT_FALSE(index.IsValid());
    EXPECT_FALSE(index.HasEntry(1));
    EXPECT_EQ(index.First(0, 40503u), Hash::NoEntry);
    index.Reset(10);
    EXPECT_TRUE(index.IsValid());
    EXPECT_EQ(index.Used(), 0);
    EXPECT_FALSE(index.HasEntry(1));
    EXPECT_EQ(index.CountKey(0, 40503u), 0);
    index.Insert(0, 40503u, 3);
    EXPECT_EQ(NodesOf(index, 40503u), (std::multiset<std::int32_t>{3}));
}
