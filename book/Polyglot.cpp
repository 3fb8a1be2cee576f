#include "book/Polyglot.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "book/BookWalk.h"
#include "book/MoveTree.h"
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

std::uint64_t GetBE(const unsigned char* in, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | in[i];
    return value;
}

// Collects the entries of the walked moves. The position before each list is kept by making
// the moves with replies and taking them back at the end of their lists; the moves of a list
// wait (with those of the lists inside it) on one stack, and a list leaves it whole once it
// ends, with its key.
class EntryCollector : public IBookWalker {
public:
    EntryCollector(const MoveTree& tree, const PolyglotOptions& options)
        : m_tree(tree), m_options(options)
    {
        m_position.SetStart();
        m_lists.push_back({0, 0, 0, PolyglotKey(m_position), 0});
    }

    void Move(const WalkedMove& move) override
    {
        const MoveNode& node = m_tree.Node(move.node);
        if (Takes(node, move)) m_pending.push_back({PolyglotMoveCode(node.move), Weight(node, move)});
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
        if (m_pending.size() > list.firstPending) {
            // Falling weight; equal weights keep the order of the book's list.
            const auto first = m_pending.begin() + static_cast<std::ptrdiff_t>(list.firstPending);
            std::stable_sort(first, m_pending.end(),
                             [](const Pending& a, const Pending& b) { return a.weight > b.weight; });
            m_groups.push_back({list.key, m_moves.size(), m_pending.size() - list.firstPending});
            m_moves.insert(m_moves.end(), first, m_pending.end());
            m_pending.erase(first, m_pending.end());
        }
        if (list.move != NoMove) m_position.UndoMove(list.move, list.oldCastling, list.oldEpFile);
    }

    std::vector<PolyglotEntry> Entries()
    {
        // By key; a key met twice (two owners of one position, which a sound tree does not
        // have) keeps the set met first.
        std::stable_sort(m_groups.begin(), m_groups.end(),
                         [](const Group& a, const Group& b) { return a.key < b.key; });
        std::int64_t globalMax = 0;
        if (m_options.weights == PolyglotWeights::Polyglot)
            for (const Pending& p : m_moves) globalMax = std::max(globalMax, p.weight);
        std::vector<PolyglotEntry> entries;
        entries.reserve(m_moves.size());
        for (std::size_t g = 0; g < m_groups.size(); ++g) {
            const Group& group = m_groups[g];
            if (g > 0 && m_groups[g - 1].key == group.key) continue;
            // The first move of a group has its largest weight.
            const std::int64_t max = m_options.weights == PolyglotWeights::Polyglot
                                         ? globalMax
                                         : m_moves[group.first].weight;
            for (std::size_t i = group.first; i < group.first + group.count; ++i)
                entries.push_back({group.key, m_moves[i].move, Scaled(m_moves[i].weight, max), 0});
        }
        return entries;
    }

private:
    struct Pending {
        std::uint16_t move;
        std::int64_t weight;
    };
    struct List {
        int move;  // the move that leads to the list's position; NoMove for the root's
        int oldCastling;
        int oldEpFile;
        std::uint64_t key;
        std::size_t firstPending;
    };
    struct Group {
        std::uint64_t key;
        std::size_t first;
        std::size_t count;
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
    Position m_position;
    std::vector<List> m_lists;
    std::vector<Pending> m_pending;
    std::vector<Pending> m_moves;  // the moves of the ended lists, list after list
    std::vector<Group> m_groups;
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
    EntryCollector collector(tree, options);
    WalkBook(tree, options.weights == PolyglotWeights::Book ? WalkedMoves::Kept : WalkedMoves::Every,
             options.depth, collector);
    return collector.Entries();
}

std::vector<unsigned char> EncodePolyglot(const std::vector<PolyglotEntry>& entries)
{
    std::vector<unsigned char> bytes(entries.size() * PolyglotEntryBytes);
    unsigned char* out = bytes.data();
    for (const PolyglotEntry& e : entries) {
        PutBE(out, e.key, 8);
        PutBE(out + 8, e.move, 2);
        PutBE(out + 10, e.weight, 2);
        PutBE(out + 12, e.learn, 4);
        out += PolyglotEntryBytes;
    }
    return bytes;
}

bool ExportPolyglot(const MoveTree& tree, const String& fileName, const PolyglotOptions& options,
                    String& error, std::size_t* entryCount)
{
    // Everything is computed before the file is touched.
    const std::vector<PolyglotEntry> entries = PolyglotEntries(tree, options);
    const std::vector<unsigned char> bytes = EncodePolyglot(entries);

    TextFile file;
    errno = 0;
    if (!file.OpenReplacing(fileName, 1)) {
        error = FileFailure("Cannot write the Polyglot book ", fileName);
        return false;
    }
    // Written in pieces that an int counts; Commit sees a short write.
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t piece = std::min<std::size_t>(bytes.size() - done, 1 << 30);
        (void)file.Write(bytes.data() + done, 1, static_cast<int>(piece));
        done += piece;
    }
    errno = 0;
    if (!file.Commit()) {
        error = FileFailure("Cannot write the Polyglot book ", fileName);
        return false;
    }
    if (entryCount) *entryCount = entries.size();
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
    String problem;
    if (!file.OpenRegular(fileName, problem)) {
        error = String("cannot open ") + fileName + ": " + problem;
        return false;
    }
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

bool ImportPolyglotFile(MoveTree& tree, const String& fileName, int depth,
                        PolyglotImportCounts& counts, String& damage, String& error)
{
    PolyglotFile book;
    if (!ReadPolyglot(fileName, book, error)) return false;
    damage = PolyglotDamage(book);
    if (book.firstUnsorted != -1)
        std::stable_sort(book.entries.begin(), book.entries.end(),
                         [](const PolyglotEntry& a, const PolyglotEntry& b) { return a.key < b.key; });
    counts = ImportPolyglot(tree, book.entries, depth);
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
