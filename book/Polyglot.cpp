#include "book/Polyglot.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "book/BookFormat.h"
#include "book/BookWalk.h"
#include "book/MoveTree.h"
#include "book/Parallel.h"
#include "book/PolyglotKey.h"
#include "chess/Move.h"
#include "chess/Position.h"
#include "core/FileFailure.h"
#include "core/TextFile.h"

namespace {
constexpr std::int64_t MaxWeight16 = 65535;

// weight scaled so that max becomes 65535; a weight above 0 stays above 0.
std::uint16_t Scaled(std::int64_t weight, std::int64_t max)
{
    if (max <= MaxWeight16) return static_cast<std::uint16_t>(weight);
    if (weight <= 0) return 0;
    // weight <= max < 2^47 (sums of 32-bit counters), so the product fits 64 bits.
    return static_cast<std::uint16_t>(std::max<std::int64_t>(1, weight * MaxWeight16 / max));
}

void PutBE(unsigned char* out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(value);
        value >>= 8;
    }
}

void PutEntry(unsigned char* out, const PolyglotEntry& e)
{
    PutBE(out, e.key, 8);
    PutBE(out + 8, e.move, 2);
    PutBE(out + 10, e.weight, 2);
    PutBE(out + 12, e.learn, 4);
}

std::uint64_t GetBE(const unsigned char* in, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | in[i];
    return value;
}

// A move waiting for the end of its list, or one of an ended list.
struct Pending {
    std::int64_t weight;
    std::uint16_t move;
};

// The entries of one ended list: its key and its moves, moves[first..first + count) of the
// collector `part`, by falling weight. seq orders the walks the lists come from.
struct Group {
    std::uint64_t key;
    std::uint32_t seq;
    std::uint32_t part;
    std::uint32_t first;
    std::uint32_t count;
};

// Collects the entries of the walked moves of one or more walks. The position before each
// list is kept by making the moves with replies and taking them back at the end of their
// lists; the moves of a list wait (with those of the lists inside it) on one stack, and a
// list leaves it whole once it ends, with its key.
class EntryCollector : public IBookWalker {
public:
    EntryCollector(const MoveTree& tree, const PolyglotOptions& options, std::uint32_t part)
        : m_tree(tree), m_options(options), m_part(part)
    {
    }

    // Before the walk of a list whose moves are played in position.
    void Begin(const Position& position, std::uint32_t seq)
    {
        m_position = position;
        m_seq = seq;
        m_lists.push_back({NoMove, 0, 0, PolyglotKey(m_position), m_pending.size()});
    }

    void Move(const WalkedMove& move) override
    {
        const MoveNode& node = m_tree.Node(move.node);
        if (Takes(node, move)) {
            const std::int64_t weight = Weight(node, move);
            m_pending.push_back({weight, PolyglotMoveCode(node.move)});
            max = std::max(max, weight);
        }
        if (move.hasReplies) {
            m_lists.push_back(
                {node.move, m_position.castling, m_position.epFile, 0, m_pending.size()});
            m_position.DoMove(node.move);
            m_lists.back().key = PolyglotKey(m_position);
        }
    }

    void EndOfList() override
    {
        const List list = m_lists.back();
        m_lists.pop_back();
        const std::size_t count = m_pending.size() - list.firstPending;
        if (count > 0) {
            // Falling weight; equal weights keep the order of the book's list. Lists are
            // short: an insertion sort, which moves only what is out of place.
            const auto first = m_pending.begin() + static_cast<std::ptrdiff_t>(list.firstPending);
            for (auto i = first + 1; i < m_pending.end(); ++i) {
                const Pending p = *i;
                auto j = i;
                for (; j > first && (j - 1)->weight < p.weight; --j) *j = *(j - 1);
                *j = p;
            }
            groups.push_back({list.key, m_seq, m_part, static_cast<std::uint32_t>(moves.size()),
                              static_cast<std::uint32_t>(count)});
            moves.insert(moves.end(), first, m_pending.end());
            m_pending.erase(first, m_pending.end());
        }
        if (list.move != NoMove) m_position.UndoMove(list.move, list.oldCastling, list.oldEpFile);
    }

    std::vector<Pending> moves;  // the moves of the ended lists, list after list
    std::vector<Group> groups;
    std::int64_t max = 0;        // the largest weight taken

private:
    struct List {
        int move;  // the move that leads to the list's position; NoMove for a walk's first
        int oldCastling;
        int oldEpFile;
        std::uint64_t key;
        std::size_t firstPending;
    };

    bool Takes(const MoveNode& node, const WalkedMove& move) const
    {
        if (m_options.sides == PolyglotSides::White && !move.white) return false;
        if (m_options.sides == PolyglotSides::Black && move.white) return false;
        const std::int64_t games = PolyglotGames(node);
        if (games < m_options.minGames) return false;
        switch (m_options.weights) {
        case PolyglotWeights::Book:
            return true;  // the walk keeps what the compressed book keeps, weight 0 too
        case PolyglotWeights::Games:
            return games > 0;
        case PolyglotWeights::Polyglot:
        case PolyglotWeights::Uniform:
            return PolyglotScore(node, move.white) > 0;
        }
        return false;
    }

    std::int64_t Weight(const MoveNode& node, const WalkedMove& move) const
    {
        switch (m_options.weights) {
        case PolyglotWeights::Book:
            return move.weight;
        case PolyglotWeights::Games:
            return PolyglotGames(node);
        case PolyglotWeights::Polyglot:
            return PolyglotScore(node, move.white);
        case PolyglotWeights::Uniform:
            return 1;
        }
        return 0;
    }

    const MoveTree& m_tree;
    const PolyglotOptions& m_options;
    const std::uint32_t m_part;
    std::uint32_t m_seq = 0;
    Position m_position;
    std::vector<List> m_lists;
    std::vector<Pending> m_pending;
};

// Passes a walk on and notes its moves.
class MoveRecorder : public IBookWalker {
public:
    explicit MoveRecorder(IBookWalker& next) : m_next(next) {}
    void Move(const WalkedMove& move) override
    {
        m_next.Move(move);
        moves.push_back(move);
    }
    void EndOfList() override { m_next.EndOfList(); }

    std::vector<WalkedMove> moves;

private:
    IBookWalker& m_next;
};

// The entry sets of a whole tree, sorted by key.
//
// A big book is walked on several threads: the lists of the first SplitLevels levels on the
// calling thread, each list below them (with everything under it) as a task of its own, taken
// by the threads in turn. Every task walks a part of the tree no other task reaches, since a
// position's list is walked only under its owner. The sets are then put into 256 buckets by
// the top byte of their keys, and the threads sort and encode the buckets while the calling
// thread hands them on in key order (and takes a bucket itself when none is ready). The order
// of the sets (key, then the walk, then the place in it) does not depend on the threads, so
// neither does the file.
class EntrySets {
public:
    static constexpr int SplitLevels = 3;
    static constexpr int Buckets = 256;

    EntrySets(const MoveTree& tree, const PolyglotOptions& options)
        : m_tree(tree), m_options(options),
          m_which(options.weights == PolyglotWeights::Book ? WalkedMoves::Kept : WalkedMoves::Every)
    {
        Collect();
        Distribute();
    }

    // Calls take(entries, count) with the entries of each bucket in file order, on the
    // calling thread. Encode(Out*, entry) writes one entry into the bucket's block (Out is
    // PolyglotEntry or 16 unsigned chars). Returns the number of entries (without the
    // second set of a key met twice).
    template <typename Out, typename Encode, typename Take>
    std::size_t Emit(const Encode& encode, const Take& take)
    {
        std::vector<std::unique_ptr<Out[]>> blocks(Buckets);
        std::vector<std::size_t> sizes(Buckets, 0);
        std::vector<std::atomic<bool>> ready(Buckets);
        std::atomic<int> next{0};
        // Sorts bucket b and encodes its entries into its block.
        auto make = [&](int b) {
            const auto bucket = static_cast<std::size_t>(b);
            Group* first = m_sorted.get() + m_bucketBegin[bucket];
            Group* last = m_sorted.get() + m_bucketBegin[bucket + 1];
            std::sort(first, last, [](const Group& x, const Group& y) {
                return std::tie(x.key, x.seq, x.first) < std::tie(y.key, y.seq, y.first);
            });
            std::size_t count = 0;
            for (const Group* g = first; g < last; ++g) count += g->count;
            constexpr std::size_t perEntry = std::is_same_v<Out, PolyglotEntry> ? 1 : PolyglotEntryBytes;
            blocks[bucket].reset(new Out[count * perEntry]);
            Out* out = blocks[bucket].get();
            std::size_t n = 0;
            for (const Group* g = first; g < last; ++g) {
                if (g > first && (g - 1)->key == g->key) continue;  // two owners of one position,
                                                                    // which a sound tree has not
                const std::vector<Pending>& moves = m_parts[g->part]->moves;
                // The first move of a set has its largest weight.
                const std::int64_t max =
                    m_options.weights == PolyglotWeights::Polyglot ? m_max : moves[g->first].weight;
                for (std::uint32_t i = g->first; i < g->first + g->count; ++i)
                    encode(out, n++, PolyglotEntry{g->key, moves[i].move, Scaled(moves[i].weight, max), 0});
            }
            sizes[bucket] = n;
            ready[bucket].store(true, std::memory_order_release);
            ready[bucket].notify_one();
        };
        std::size_t total = 0;
        // A small book is done on the calling thread alone.
        RunWorkers(m_workers == 1 ? 1 : m_workers + 1, [&](int t) {
            if (t != 0) {
                for (int b; (b = next.fetch_add(1)) < Buckets;) make(b);
                return;
            }
            for (int b = 0; b < Buckets; ++b) {
                const auto bucket = static_cast<std::size_t>(b);
                while (!ready[bucket].load(std::memory_order_acquire)) {
                    const int free = next.fetch_add(1);
                    if (free < Buckets)
                        make(free);
                    else
                        ready[bucket].wait(false, std::memory_order_acquire);
                }
                take(blocks[bucket].get(), sizes[bucket]);
                total += sizes[bucket];
                blocks[bucket].reset();
            }
        });
        return total;
    }

private:
    struct Task {
        Position position;
        int first;
        bool white;
        int depth;
    };

    void Collect()
    {
        const int depth = m_options.depth == 0 ? 2147483647 : m_options.depth;
        m_parts.push_back(std::make_unique<EntryCollector>(m_tree, m_options, 0));
        Position start;
        start.SetStart();
        Split(start, m_tree.FirstChild(0), true, depth, 0);

        m_workers = WorkersFor(static_cast<std::size_t>(m_tree.NodeCount()), 200000);
        m_workers = std::max(1, std::min<int>(m_workers, static_cast<int>(m_tasks.size())));
        for (int t = 0; t < m_workers; ++t)
            m_parts.push_back(
                std::make_unique<EntryCollector>(m_tree, m_options, static_cast<std::uint32_t>(t + 1)));
        std::atomic<std::size_t> next{0};
        RunWorkers(m_workers, [&](int t) {
            EntryCollector& collector = *m_parts[static_cast<std::size_t>(t) + 1];
            for (std::size_t i; (i = next.fetch_add(1)) < m_tasks.size();) {
                const Task& task = m_tasks[i];
                collector.Begin(task.position, static_cast<std::uint32_t>(i + 1));
                WalkList(m_tree, m_which, task.first, task.white, task.depth, collector);
            }
        });
        for (const auto& part : m_parts) m_max = std::max(m_max, part->max);
    }

    // The list at first, played by white in position with depth levels of replies allowed,
    // at the given level of the walk: its moves now, its replies as tasks or split further.
    void Split(const Position& position, int first, bool white, int depth, int level)
    {
        EntryCollector& top = *m_parts[0];
        top.Begin(position, 0);
        MoveRecorder recorder(top);
        WalkList(m_tree, m_which, first, white, 0, recorder);
        if (depth <= 0) return;
        for (const WalkedMove& move : recorder.moves) {
            const MoveNode& node = m_tree.Node(move.node);
            if (!node.owner || node.firstChild == -1) continue;
            Position next = position;
            next.DoMove(node.move);
            if (level + 1 < SplitLevels)
                Split(next, node.firstChild, !white, depth - 1, level + 1);
            else
                m_tasks.push_back({next, node.firstChild, !white, depth - 1});
        }
    }

    // Puts the sets of every part into the buckets of their keys' top byte.
    void Distribute()
    {
        const std::size_t parts = m_parts.size();
        std::vector<std::size_t> counts(parts * Buckets, 0);
        for (std::size_t p = 0; p < parts; ++p)
            for (const Group& g : m_parts[p]->groups) ++counts[p * Buckets + (g.key >> 56)];
        // Each part's place in each bucket.
        std::vector<std::size_t> at(parts * Buckets);
        m_bucketBegin.assign(Buckets + 1, 0);
        std::size_t total = 0;
        for (std::size_t b = 0; b < Buckets; ++b) {
            m_bucketBegin[b] = total;
            for (std::size_t p = 0; p < parts; ++p) {
                at[p * Buckets + b] = total;
                total += counts[p * Buckets + b];
            }
        }
        m_bucketBegin[Buckets] = total;
        // Not value-initialised: every slot is written below, on the threads.
        m_sorted.reset(new Group[total]);
        RunWorkers(m_workers, [&](int t) {
            for (auto p = static_cast<std::size_t>(t); p < parts; p += static_cast<std::size_t>(m_workers)) {
                for (const Group& g : m_parts[p]->groups) m_sorted[at[p * Buckets + (g.key >> 56)]++] = g;
                std::vector<Group>().swap(m_parts[p]->groups);
            }
        });
    }

    const MoveTree& m_tree;
    const PolyglotOptions& m_options;
    const WalkedMoves m_which;
    std::vector<std::unique_ptr<EntryCollector>> m_parts;  // 0: the lists of the split levels
    std::vector<Task> m_tasks;
    int m_workers = 1;
    std::int64_t m_max = 0;
    std::unique_ptr<Group[]> m_sorted;
    std::vector<std::size_t> m_bucketBegin;  // the sets of bucket b: [begin[b], begin[b + 1])
};
}  // namespace

bool PolyglotWeightsFromName(const char* name, PolyglotWeights& weights)
{
    for (std::size_t i = 0; i < std::size(PolyglotWeightNames); ++i) {
        if (std::strcmp(name, PolyglotWeightNames[i]) == 0) {
            weights = static_cast<PolyglotWeights>(i);
            return true;
        }
    }
    return false;
}

std::int64_t PolyglotGames(const MoveNode& node)
{
    return std::int64_t{node.whiteWins} + node.draws + node.blackWins + node.engineWinsAsWhite +
           node.engineDrawsAsWhite + node.engineLossesAsWhite + node.engineWinsAsBlack +
           node.engineDrawsAsBlack + node.engineLossesAsBlack;
}

std::int64_t PolyglotScore(const MoveNode& node, bool white)
{
    // An engine game won by White is a win of the engine as White or a loss of it as Black.
    const std::int64_t wins = white ? std::int64_t{node.whiteWins} + node.engineWinsAsWhite +
                                          node.engineLossesAsBlack
                                    : std::int64_t{node.blackWins} + node.engineWinsAsBlack +
                                          node.engineLossesAsWhite;
    const std::int64_t draws =
        std::int64_t{node.draws} + node.engineDrawsAsWhite + node.engineDrawsAsBlack;
    return std::max<std::int64_t>(0, 2 * wins + draws);  // counters from a file may be negative
}

std::vector<PolyglotEntry> PolyglotEntries(const MoveTree& tree, const PolyglotOptions& options)
{
    EntrySets sets(tree, options);
    std::vector<PolyglotEntry> entries;
    sets.Emit<PolyglotEntry>(
        [](PolyglotEntry* out, std::size_t i, const PolyglotEntry& e) { out[i] = e; },
        [&entries](const PolyglotEntry* block, std::size_t n) {
            entries.insert(entries.end(), block, block + n);
        });
    return entries;
}

std::vector<unsigned char> EncodePolyglot(const std::vector<PolyglotEntry>& entries)
{
    std::vector<unsigned char> bytes(entries.size() * PolyglotEntryBytes);
    for (std::size_t i = 0; i < entries.size(); ++i) PutEntry(&bytes[i * PolyglotEntryBytes], entries[i]);
    return bytes;
}

bool ExportPolyglot(const MoveTree& tree, const String& fileName, const PolyglotOptions& options,
                    String& error, std::size_t* entryCount)
{
    // The entries are computed before the file is touched; they are written bucket by
    // bucket while the threads encode the buckets after them.
    EntrySets sets(tree, options);
    TextFile file;
    errno = 0;
    if (!file.OpenReplacing(fileName, 1)) {
        error = FileFailure("Cannot write the Polyglot book ", fileName);
        return false;
    }
    const std::size_t count = sets.Emit<unsigned char>(
        [](unsigned char* out, std::size_t i, const PolyglotEntry& e) {
            PutEntry(out + i * PolyglotEntryBytes, e);
        },
        [&file](const unsigned char* block, std::size_t n) {
            // Blocks hold a few thousand entries; Commit sees a short write.
            if (n > 0) (void)file.Write(block, static_cast<int>(PolyglotEntryBytes), static_cast<int>(n));
        });
    errno = 0;
    if (!file.Commit()) {
        error = FileFailure("Cannot write the Polyglot book ", fileName);
        return false;
    }
    if (entryCount) *entryCount = count;
    return true;
}

void DecodePolyglot(const unsigned char* bytes, std::size_t size, PolyglotFile& book)
{
    book = PolyglotFile();
    const std::size_t count = size / PolyglotEntryBytes;
    book.extraBytes = size % PolyglotEntryBytes;
    book.entries.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* in = bytes + i * PolyglotEntryBytes;
        PolyglotEntry& e = book.entries[i];
        e.key = GetBE(in, 8);
        e.move = static_cast<std::uint16_t>(GetBE(in + 8, 2));
        e.weight = static_cast<std::uint16_t>(GetBE(in + 10, 2));
        e.learn = static_cast<std::uint32_t>(GetBE(in + 12, 4));
        if (book.firstUnsorted == -1 && i > 0 && e.key < book.entries[i - 1].key)
            book.firstUnsorted = static_cast<std::int64_t>(i);
    }
}

bool ReadPolyglot(const String& fileName, PolyglotFile& book, String& error)
{
    book = PolyglotFile();
    TextFile file;
    if (!OpenEngineBook(file, fileName, error)) return false;
    const long size = file.Size();
    if (size < 0) {
        error = String("cannot read ") + fileName;
        return false;
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t piece = std::min<std::size_t>(bytes.size() - done, 1 << 30);
        errno = 0;
        if (file.Read(bytes.data() + done, 1, static_cast<int>(piece)) != static_cast<int>(piece)) {
            error = FileFailure("cannot read ", fileName);
            return false;
        }
        done += piece;
    }
    DecodePolyglot(bytes.data(), bytes.size(), book);
    return true;
}

String PolyglotDamage(const PolyglotFile& book)
{
    if (book.extraBytes != 0)
        return String("cut short: ") + String(static_cast<std::int32_t>(book.extraBytes)) +
               (book.extraBytes == 1 ? " byte" : " bytes") + " after the last whole entry of " +
               String(static_cast<std::int32_t>(PolyglotEntryBytes)) + " bytes";
    if (book.firstUnsorted != -1)
        return String("its keys are out of order at entry ") +
               String(static_cast<std::int32_t>(
                   std::min<std::int64_t>(book.firstUnsorted, std::numeric_limits<std::int32_t>::max()))) +
               " (the entries must be sorted by key)";
    return String();
}

PolyglotRange FindPolyglotKey(const std::vector<PolyglotEntry>& sorted, std::uint64_t key)
{
    const auto range = std::equal_range(
        sorted.begin(), sorted.end(), PolyglotEntry{key, 0, 0, 0},
        [](const PolyglotEntry& a, const PolyglotEntry& b) { return a.key < b.key; });
    return {static_cast<std::size_t>(range.first - sorted.begin()),
            static_cast<std::size_t>(range.second - sorted.begin())};
}

PolyglotImportCounts ImportPolyglot(MoveTree& tree, const std::vector<PolyglotEntry>& sorted,
                                    int depth)
{
    PolyglotImportCounts counts;
    std::size_t lookedUp = 0;  // entries of the positions the walk met

    // The positions being walked, innermost last: the owner node, the entries of its
    // position still to take, the move that led there (to take it back) and the depth left.
    struct Frame {
        int node;
        std::size_t next;
        std::size_t last;
        int move;
        int oldCastling;
        int oldEpFile;
        int depth;
    };
    Position position;
    position.SetStart();
    std::vector<Frame> stack;
    // Owners whose entries have been taken: a file that holds a move twice leads to its
    // position twice, and is walked there once.
    std::vector<bool> entered;
    auto enter = [&](int node, int move, int oldCastling, int oldEpFile, int left) {
        if (static_cast<std::size_t>(node) >= entered.size())
            entered.resize(static_cast<std::size_t>(tree.NodeCount()) + 1024);
        entered[static_cast<std::size_t>(node)] = true;
        const PolyglotRange range = FindPolyglotKey(sorted, PolyglotKey(position));
        lookedUp += range.last - range.first;
        stack.push_back({node, range.first, range.last, move, oldCastling, oldEpFile, left});
    };
    enter(0, NoMove, 0, 0, depth == 0 ? 2147483647 : depth);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.last) {
            if (top.move != NoMove) position.UndoMove(top.move, top.oldCastling, top.oldEpFile);
            stack.pop_back();
            continue;
        }
        const PolyglotEntry& entry = sorted[top.next++];
        const int move = DecodePolyglotMove(position, entry.move);
        if (move == NoMove) {
            ++counts.illegal;
            continue;
        }
        const int parent = top.node;
        const int left = top.depth;
        int child = tree.FindChild(parent, move);
        if (child == -1) {
            child = tree.AddLegalChild(move, position, parent);
            tree.Node(child).manualWeight = entry.weight;
            ++counts.added;
        } else {
            ++counts.present;
        }
        // A transposition node shares the list of its owner, which is walked where it is.
        const bool walked =
            static_cast<std::size_t>(child) < entered.size() && entered[static_cast<std::size_t>(child)];
        if (tree.Node(child).owner && left > 0 && !walked) {
            const int oldCastling = position.castling, oldEpFile = position.epFile;
            position.DoMove(move);
            enter(child, move, oldCastling, oldEpFile, left - 1);  // invalidates top
        }
    }
    counts.unreached = sorted.size() - std::min(lookedUp, sorted.size());
    return counts;
}

bool ReadPolyglotToImport(const String& fileName, std::vector<PolyglotEntry>& sorted,
                          String& damage, String& error)
{
    PolyglotFile book;
    if (!ReadPolyglot(fileName, book, error)) return false;
    damage = PolyglotDamage(book);
    if (book.firstUnsorted != -1)
        std::stable_sort(book.entries.begin(), book.entries.end(),
                         [](const PolyglotEntry& a, const PolyglotEntry& b) { return a.key < b.key; });
    sorted = std::move(book.entries);
    return true;
}

bool ImportPolyglotFile(MoveTree& tree, const String& fileName, int depth,
                        PolyglotImportCounts& counts, String& damage, String& error)
{
    std::vector<PolyglotEntry> sorted;
    if (!ReadPolyglotToImport(fileName, sorted, damage, error)) return false;
    counts = ImportPolyglot(tree, sorted, depth);
    return true;
}

String PolyglotImportSummary(const PolyglotImportCounts& counts)
{
    auto number = [](std::size_t n) { return String(std::to_string(n).c_str()); };
    auto entries = [&number](std::size_t n) { return number(n) + (n == 1 ? " entry" : " entries"); };
    String text = number(counts.added) + (counts.added == 1 ? " move" : " moves") + " added, " +
                  number(counts.present) + " already in the book";
    if (counts.illegal == 0 && counts.unreached == 0) return text;
    text = text + "; left out: ";
    if (counts.illegal != 0)
        text = text + entries(counts.illegal) +
               (counts.illegal == 1 ? " whose move is not legal in its position"
                                    : " whose moves are not legal in their positions");
    if (counts.illegal != 0 && counts.unreached != 0) text = text + ", ";
    if (counts.unreached != 0)
        text = text + entries(counts.unreached) + " of positions not reached from the start";
    return text;
}
