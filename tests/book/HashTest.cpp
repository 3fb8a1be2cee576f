#include "book/Hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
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

// The index grows by moving its entries, a few with every insert, into a table of twice the
// buckets. At every stage of that (clearing the new table, moving the nodes behind a cursor,
// across several doublings) it must answer exactly what the keys put in say, and exactly
// what an index linked in one go answers. The key sets stress the moves: words alike in their
// low bits share buckets in every table, a word held by several nodes lies on both sides of
// the cursor, and nodes inserted out of order cannot move behind a cursor at all.
TEST(Hash, GrowingWhileInsertingAnswersLikeAnIndexLinkedInOneGo)
{
    struct Case {
        const char* name;
        std::function<std::uint32_t(std::mt19937&, int)> key;  // key of the i-th insert
        int disorder;  // 0: nodes in increasing order; 1: shuffled; 2: one in 500 held back
    };
    auto random = [](std::mt19937& rng, int) { return static_cast<std::uint32_t>(rng()); };
    const Case cases[] = {
        {"random words", random, 0},
        {"one word in eight alike in its low 10 bits",
         [](std::mt19937& rng, int i) {
             const auto r = static_cast<std::uint32_t>(rng());
             return i % 8 == 0 ? (r << 10) | 0x2a5u : r;
         },
         0},
        {"few words, several nodes each",
         [](std::mt19937& rng, int) {
             return static_cast<std::uint32_t>(rng() % 3000) * 2654435761u;
         },
         0},
        {"words apart only in bits 11 to 16",
         [](std::mt19937&, int i) {
             return 0x80000155u | (static_cast<std::uint32_t>(i % 64) << 11);
         },
         0},
        {"random words, nodes shuffled", random, 1},
        {"random words, now and then a node late", random, 2},
    };
    constexpr int Inserts = 20000;  // the buckets grow from 1024 to 16384 on the way
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(7);
        std::vector<std::uint32_t> keys;
        for (int i = 0; i < Inserts; ++i) keys.push_back(c.key(rng, i));
        std::vector<std::int32_t> nodes;  // node of the i-th insert
        for (int i = 0; i < Inserts; ++i) nodes.push_back(i + 1);
        if (c.disorder == 1) std::shuffle(nodes.begin(), nodes.end(), rng);
        for (int i = 0; c.disorder == 2 && i + 700 < Inserts; i += 500)
            std::swap(nodes[static_cast<std::size_t>(i)], nodes[static_cast<std::size_t>(i + 700)]);
        std::vector<std::uint32_t> absent;
        std::mt19937 other(99);
        while (absent.size() < 500) {
            const auto k = static_cast<std::uint32_t>(other());
            if (std::find(keys.begin(), keys.end(), k) == keys.end()) absent.push_back(k);
        }

        Hash growing;
        growing.Reset(0);
        std::multimap<std::uint32_t, std::int32_t> inserted;
        int checksWhileGrowing = 0;
        for (int i = 0; i < Inserts; ++i) {
            const auto at = static_cast<std::size_t>(i);
            growing.Insert(0, keys[at], nodes[at]);
            inserted.emplace(keys[at], nodes[at]);
            if (i % 1499 == 0 || (growing.Growing() && i % 7 == 0) || i + 1 == Inserts) {
                SCOPED_TRACE("after " + std::to_string(i + 1) + " entries");
                checksWhileGrowing += growing.Growing() ? 1 : 0;
                ExpectAnswers(growing, inserted, absent, Inserts);
                if (HasFatalFailure()) return;
            }
        }
        if (c.disorder == 0) {
            EXPECT_GT(checksWhileGrowing, 10) << "the checks should catch entries moving";
            EXPECT_GE(growing.BucketCount(), 8192u);
        }

        // Linked in one go, as a rebuild of the tree links it: into buckets made for all the
        // entries, and into the smallest table, which must then grow at once.
        for (int expected : {Inserts, 0}) {
            SCOPED_TRACE("placed, then linked, " + std::to_string(expected) + " expected");
            Hash once;
            once.Reset(expected);
            for (int i = 0; i < Inserts; ++i)
                once.Place(keys[static_cast<std::size_t>(i)], nodes[static_cast<std::size_t>(i)]);
            once.LinkPlaced();
            EXPECT_EQ(once.Used(), Inserts);
            for (std::uint32_t key : std::set<std::uint32_t>(keys.begin(), keys.end())) {
                ASSERT_EQ(NodesOf(growing, key), NodesOf(once, key)) << "key " << key;
            }
            for (std::uint32_t key : absent) ASSERT_EQ(once.First(0, key), Hash::NoEntry);
        }
    }
}

// The tree takes back its newest node now and then (an undone addition): the index drops that
// entry at any stage of its growth (steady, clearing the new table, moving entries into it)
// and then answers as if it had never held it, also when the node comes
// again with another key. An entry placed and not yet linked is dropped as well; a node
// without entry is refused.
TEST(Hash, TakingBackTheNewestEntryAtEveryStageOfGrowth)
{
    constexpr int Inserts = 20000;
    std::mt19937 rng(5);
    Hash index;
    index.Reset(0);
    std::multimap<std::uint32_t, std::int32_t> inserted;
    std::vector<std::uint32_t> absent;
    int removedWhileGrowing = 0;
    for (std::int32_t n = 1; n <= Inserts; ++n) {
        const auto key = static_cast<std::uint32_t>(rng()) | 1u;  // odd
        if (n % 3 == 0) {
            const auto gone = static_cast<std::uint32_t>(rng()) & ~1u;  // even: never again
            index.Insert(0, gone, n);
            const bool growing = index.Growing();
            ASSERT_TRUE(index.Remove(n)) << "node " << n;
            ASSERT_FALSE(index.Remove(n)) << "node " << n;
            removedWhileGrowing += growing ? 1 : 0;
            absent.push_back(gone);
        }
        index.Insert(0, key, n);
        inserted.emplace(key, n);
        if (n % 1499 == 0 || (index.Growing() && n % 7 == 0) || n == Inserts) {
            SCOPED_TRACE("after node " + std::to_string(n));
            ExpectAnswers(index, inserted, absent, n);
            ASSERT_EQ(index.Used(), n);
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_GT(removedWhileGrowing, 40);

    index.Place(12345u, Inserts + 1);
    EXPECT_TRUE(index.Remove(Inserts + 1));
    EXPECT_FALSE(index.HasEntry(Inserts + 1));
    index.LinkPlaced();
    EXPECT_EQ(index.Used(), Inserts);
    EXPECT_EQ(index.First(0, 12345u), Hash::NoEntry);
    EXPECT_FALSE(index.Remove(Inserts + 5));
}

// An index made valid again after use holds nothing of before; an invalid one holds nothing.
TEST(Hash, ResetAndInvalidateForgetEverything)
{
    Hash index;
    EXPECT_FALSE(index.IsValid());
    EXPECT_EQ(index.First(0, 5), Hash::NoEntry);
    EXPECT_EQ(index.Peek(5), Hash::NoEntry);
    index.PrefetchBucket(5);  // hints on an invalid index are harmless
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

// Entries placed for linking in one go wait for LinkPlaced, even while inserts around them
// make the index grow: a growth moving nodes passes the placed node's number (so that nodes
// inserted afterwards fall behind its cursor) without linking it.
TEST(Hash, PlacedEntriesWaitForLinkPlaced)
{
    Hash index;
    index.Reset(0);
    constexpr std::int32_t Placed = 100000;
    index.Place(777u, Placed);
    EXPECT_TRUE(index.HasEntry(Placed));
    std::multimap<std::uint32_t, std::int32_t> inserted;
    std::mt19937 rng(3);
    bool sawGrowth = false;
    for (std::int32_t n = 1; n <= 6000; ++n) {
        const auto key = static_cast<std::uint32_t>(rng()) << 1;  // even: never 777, 779, 781
        index.Insert(0, key, n);
        inserted.emplace(key, n);
        sawGrowth = sawGrowth || index.Growing();
        ASSERT_EQ(index.First(0, 777u), Hash::NoEntry) << "placed, not linked, after " << n;
    }
    EXPECT_TRUE(sawGrowth);
    ExpectAnswers(index, inserted, {779u, 781u}, 6000);
    index.LinkPlaced();
    inserted.emplace(777u, Placed);
    EXPECT_EQ(index.Used(), 6001);
    for (const auto& [key, node] : inserted) ASSERT_TRUE(index.Contains(0, key)) << key;
    EXPECT_EQ(NodesOf(index, 777u), (std::multiset<std::int32_t>{Placed}));
}

// A node inserted below the newest one while entries move would break the order the move
// relies on (a chain holds its unmoved nodes first); the index must still count every node
// of the key at every step after it. One key word for all nodes puts them in one chain.
TEST(Hash, ANodeOutOfOrderWhileEntriesMoveKeepsEveryEntry)
{
    constexpr std::uint32_t Word = 0x5eed5eedu;
    Hash index;
    index.Reset(0);
    std::multiset<std::int32_t> expected;
    std::int32_t node = 0;
    while (!index.Growing()) {
        node += 2;
        index.Insert(0, Word, node);
        expected.insert(node);
    }
    index.Insert(0, Word, 3);
    expected.insert(3);
    for (int i = 0; i < 1000; ++i) {
        node += 2;
        index.Insert(0, Word, node);
        expected.insert(node);
        ASSERT_EQ(index.CountKey(0, Word), static_cast<int>(expected.size())) << "step " << i;
    }
    EXPECT_EQ(NodesOf(index, Word), expected);
}

// A large index is built from several threads (StartPlacing, ClearEntries and Place on
// distinct nodes at once) and linked by several threads, each taking a share of the buckets.
// Its chains must come out as linking the nodes one by one in node order leaves them, newest
// first: the moving growth that follows relies on that order. Cases: buckets made for all the
// entries, and the smallest table, which must grow before they are linked; with entries
// inserted before and nodes left without an entry.
TEST(Hash, ManyEntriesPlacedAtOnceLinkAsOneByOne)
{
    constexpr std::int32_t Nodes = 300000; // two threads' worth of linking at least
    constexpr std::int32_t Inserted = 1000; // nodes 1..Inserted go in one by one first
    for (bool prepared : {true, false}) {
        SCOPED_TRACE(prepared ? "buckets for all, placed on four threads"
                              : "the smallest table, placed on one thread");
        std::mt19937 rng(11);
        std::vector<std::uint32_t> keys(Nodes + 1);
        for (std::uint32_t& k : keys)  // one key in four from a small set: long chains
            k = rng() % 4 == 0 ? static_cast<std::uint32_t>(rng() % 5000) * 2654435761u
                               : static_cast<std::uint32_t>(rng());
        Hash index;
        if (prepared) {
            index.StartPlacing(Nodes + 1);
            index.ClearEntries(0, Nodes + 1);
        } else {
            index.Reset(0);
        }
        for (std::int32_t n = 1; n <= Inserted; ++n)
            index.Insert(0, keys[static_cast<std::size_t>(n)], n);
        auto place = [&](int first, int step) {
            for (std::int32_t n = Inserted + 1 + first; n <= Nodes; n += step)
                if (n % 10 != 0) index.Place(keys[static_cast<std::size_t>(n)], n);
        };
        if (prepared) {
            std::vector<std::thread> threads;
            for (int t = 0; t < 4; ++t) threads.emplace_back(place, t, 4);
            for (std::thread& thread : threads) thread.join();
        } else {
            place(0, 1);
        }
        std::map<std::uint32_t, std::vector<std::int32_t>> chains;  // newest first
        int placed = 0;
        for (std::int32_t n = Nodes; n >= 1; --n) {
            if (n > Inserted && n % 10 == 0) continue;
            chains[keys[static_cast<std::size_t>(n)]].push_back(n);
            ++placed;
        }
        index.LinkPlaced();
        EXPECT_EQ(index.Used(), placed);
        for (const auto& [key, nodes] : chains) {
            std::vector<std::int32_t> chain;
            for (std::int32_t n = index.First(0, key);
                 n != Hash::NoEntry && chain.size() <= nodes.size(); n = index.Next(n))
                chain.push_back(n);
            ASSERT_EQ(chain, nodes) << "key " << key;
        }
        // Growing on from there moves the entries behind a cursor, which only the order of
        // the chains makes right: keys of every kind still count all their nodes.
        std::int32_t node = Nodes;
        while (!index.Growing()) index.Insert(0, static_cast<std::uint32_t>(rng()) & ~1u, ++node);
        for (std::size_t i = 1; i <= 300; ++i) index.Insert(0, keys[i], ++node);
        for (int i = 0; i < 3000; ++i) {
            const std::uint32_t key = keys[rng() % Nodes + 1];
            const auto extra = std::count(keys.begin() + 1, keys.begin() + 301, key);
            ASSERT_EQ(index.CountKey(0, key), static_cast<int>(chains[key].size() + extra))
                << "key " << key;
        }
    }
}

// Most lookups of an import are for keys the index does not hold, and the filter must keep
// them off the chains even in the fullest table (two entries a bucket, just before it grows).
// With sixteen filter bits a bucket and two set per key, a filter word is about
// 1 - e^(-4/16) = 22% set, so an absent key passes with about 0.22^2 = 5% and then walks a
// chain of about two entries: some 0.1 entries a lookup. One bit per key in eight would pass
// 22% of them, 0.44 entries a lookup; a filter that lets every key through, 2.
TEST(Hash, AbsentKeysSeldomReachAChain)
{
    Hash index;
    index.Reset(0);
    std::mt19937 rng(21);
    std::set<std::uint32_t> keys;
    std::int32_t node = 0;
    auto full = [&] { return index.Used() == 2 * static_cast<int>(index.BucketCount()); };
    while (index.BucketCount() < 16384 || !full()) {
        const auto key = static_cast<std::uint32_t>(rng());
        keys.insert(key);
        index.Insert(0, key, ++node);
    }
    ASSERT_FALSE(index.Growing());
    constexpr int Lookups = 100000;
    const std::uint64_t before = index.EntriesVisited();
    int looked = 0;
    while (looked < Lookups) {
        const auto key = static_cast<std::uint32_t>(rng());
        if (keys.count(key) != 0) continue;
        ASSERT_EQ(index.First(0, key), Hash::NoEntry);
        ++looked;
    }
    const double perLookup = static_cast<double>(index.EntriesVisited() - before) / Lookups;
    EXPECT_LT(perLookup, 0.2);
}
