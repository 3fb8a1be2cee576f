// The book document file: the options section, the node count and one record per node.
//
//   options   int32 tag, its int32 values, ... ended by tag 0; written as tags 1..4, 0:
//             1 pgnWin pgnLoss pgnDraw pgnMinGames   2 engineWin engineLoss engineDraw
//             engineMinGames   3 relevance   4 minRelWeight. Unknown tags carry no values.
//   N         int32
//   N records move, firstChild, nextSibling (int32), owner (byte, non-zero = true), then
//             one-byte tags with int32 values ended by the byte 0:
//             1 whiteWins draws blackWins (always written)   2 the six engine counters
//             (when any is not 0)   3 manualWeight (not 0)   4 aux0 (not 0)
//             5 aux1 (not 2147483646). Unknown tags carry no values.
// Little-endian throughout; no signature, version or checksum.
//
// Loading reads into a fresh tree and replaces this one only when every record was read and
// the nodes form a tree the walks can follow safely; otherwise the tree is untouched. Bytes
// after the last record are ignored. A node whose move is not legal in its position is
// loaded, marked illegal (see MoveNode) and saved again as it was read.
//
// A large book is loaded on several threads: its records are read in one go, one pass finds
// where each starts, they are parsed in slices, and the walk that checks every move also
// computes the keys, path links and index entries of the positions, the subtrees below the
// first moves on threads of their own. What a load gives and what it refuses, with its
// message, does not depend on how the work was split: a tree the threads find unsound is
// checked again by one thread in the order of the walks, which names the fault the walks meet
// first.
#include "book/MoveTree.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "book/Parallel.h"
#include "chess/Move.h"
#include "core/Endian.h"
#include "core/Prefetch.h"
#include "core/TextFile.h"

namespace {
constexpr std::int32_t DefaultAux1 = 2147483646;
// move, links and owner byte, then at least the end byte.
constexpr long MinRecordBytes = 14;
// Nodes written in one piece by one thread of a save.
constexpr std::size_t SavePiece = std::size_t{1} << 14;

std::string Format(const char* format, long a, long b = 0, long c = 0)
{
    char text[200];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// Value bytes of the record tags 1..5; any other tag carries none.
constexpr int TagBytes[6] = {0, 12, 24, 4, 4, 4};

// The bytes of the records, read in one go. available counts those from the start that could
// be read: fewer than size after a read error, or when the file shrank while it was read.
struct Image {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
    std::size_t available = 0;
};

// Bytes a reading thread takes at least, and bytes of one read.
constexpr std::size_t ReadShare = std::size_t{64} << 20;
constexpr std::size_t ReadPiece = std::size_t{8} << 20;

// size bytes of the file from offset on, read by several threads at once.
Image ReadImage(const TextFile& file, long offset, std::size_t size)
{
    Image image;
    image.size = size;
    image.bytes.reset(new unsigned char[size]); // written by the reads only
    const int workers = WorkersFor(size, ReadShare);
    std::vector<std::size_t> reached(static_cast<std::size_t>(workers));
    RunWorkers(workers, [&](int t) {
        const std::size_t end = ShareBegin(size, workers, t + 1);
        std::size_t at = ShareBegin(size, workers, t);
        while (at < end) {
            const long got = file.ReadAt(image.bytes.get() + at, std::min(ReadPiece, end - at),
                                         offset + static_cast<long>(at));
            if (got <= 0) break;
            at += static_cast<std::size_t>(got);
        }
        reached[static_cast<std::size_t>(t)] = at;
    });
    // Up to the first share that stopped short.
    for (int t = 0; t < workers; ++t) {
        image.available = reached[static_cast<std::size_t>(t)];
        if (image.available < ShareBegin(size, workers, t + 1)) break;
    }
    return image;
}

// Reads the file through a fixed buffer, so that loading a book never holds the file's image
// beside its nodes. Left() counts the bytes not yet taken, from the size the file had when
// it was opened; Failed() tells a read error from a file that ends early.
class Reader {
public:
    Reader(TextFile& file, long size) : m_file(file), m_unread(size > 0 ? size : 0) {}
    [[nodiscard]] bool I32(std::int32_t& v)
    {
        if (m_end - m_p >= 4) {
            v = GetLE32(m_p);
            m_p += 4;
            return true;
        }
        unsigned char b[4];
        for (unsigned char& c : b)
            if (!Byte(c)) return false;
        v = GetLE32(b);
        return true;
    }
    [[nodiscard]] bool Byte(std::uint8_t& v)
    {
        if (m_p == m_end && !Refill()) return false;
        v = *m_p++;
        return true;
    }
    long Left() const { return m_unread + static_cast<long>(m_end - m_p); }
    bool Failed() const { return m_failed; }

private:
    static constexpr long BufferSize = 1 << 16;

    bool Refill()
    {
        if (m_unread <= 0 || m_failed) return false;
        const int got = m_file.Read(m_buffer, 1, static_cast<int>(std::min(m_unread, BufferSize)));
        if (got <= 0) {
            m_failed = true;
            return false;
        }
        m_unread -= got;
        m_p = m_buffer;
        m_end = m_buffer + got;
        return true;
    }

    TextFile& m_file;
    long m_unread;
    bool m_failed = false;
    unsigned char m_buffer[BufferSize];
    const unsigned char* m_p = m_buffer;
    const unsigned char* m_end = m_buffer;
};

// The bytes of records written one after another from p on; MaxRecordBytes is the most one
// record takes (every chunk written).
constexpr std::size_t MaxRecordBytes = 13 + 13 + 25 + 5 + 5 + 5 + 1;

void Put32(unsigned char*& p, std::int32_t v)
{
    PutLE32(p, v);
    p += 4;
}

bool ReadOptions(Reader& in, BookOptions& o)
{
    for (;;) {
        std::int32_t tag;
        if (!in.I32(tag)) return false;
        bool ok = true;
        switch (tag) {
        case 0:
            return true;
        case 1:
            ok =
                in.I32(o.pgnWin) && in.I32(o.pgnLoss) && in.I32(o.pgnDraw) && in.I32(o.pgnMinGames);
            break;
        case 2:
            ok = in.I32(o.engineWin) && in.I32(o.engineLoss) && in.I32(o.engineDraw) &&
                 in.I32(o.engineMinGames);
            break;
        case 3:
            ok = in.I32(o.relevance);
            break;
        case 4:
            ok = in.I32(o.minRelWeight);
            break;
        default:
            break; // an unknown tag has no values
        }
        if (!ok) return false;
    }
}

bool ReadNode(Reader& in, MoveNode& n)
{
    std::uint8_t owner;
    if (!in.I32(n.move) || !in.I32(n.firstChild) || !in.I32(n.nextSibling) || !in.Byte(owner))
        return false;
    n.owner = owner != 0;
    for (;;) {
        std::uint8_t tag;
        if (!in.Byte(tag)) return false;
        bool ok = true;
        switch (tag) {
        case 0:
            return true;
        case 1:
            ok = in.I32(n.whiteWins) && in.I32(n.draws) && in.I32(n.blackWins);
            break;
        case 2:
            ok = in.I32(n.engineWinsAsWhite) && in.I32(n.engineWinsAsBlack) &&
                 in.I32(n.engineDrawsAsWhite) && in.I32(n.engineDrawsAsBlack) &&
                 in.I32(n.engineLossesAsWhite) && in.I32(n.engineLossesAsBlack);
            break;
        case 3:
            ok = in.I32(n.manualWeight);
            break;
        case 4:
            ok = in.I32(n.aux0);
            break;
        case 5:
            ok = in.I32(n.aux1);
            break;
        default:
            break; // an unknown tag has no values
        }
        if (!ok) return false;
    }
}

void WriteNode(unsigned char*& p, const MoveNode& n)
{
    Put32(p, n.move);
    Put32(p, n.firstChild);
    Put32(p, n.nextSibling);
    *p++ = n.owner ? 1 : 0;
    *p++ = 1;
    Put32(p, n.whiteWins);
    Put32(p, n.draws);
    Put32(p, n.blackWins);
    if (n.engineWinsAsWhite != 0 || n.engineWinsAsBlack != 0 || n.engineDrawsAsWhite != 0 ||
        n.engineDrawsAsBlack != 0 || n.engineLossesAsWhite != 0 || n.engineLossesAsBlack != 0) {
        *p++ = 2;
        Put32(p, n.engineWinsAsWhite);
        Put32(p, n.engineWinsAsBlack);
        Put32(p, n.engineDrawsAsWhite);
        Put32(p, n.engineDrawsAsBlack);
        Put32(p, n.engineLossesAsWhite);
        Put32(p, n.engineLossesAsBlack);
    }
    if (n.manualWeight != 0) {
        *p++ = 3;
        Put32(p, n.manualWeight);
    }
    if (n.aux0 != 0) {
        *p++ = 4;
        Put32(p, n.aux0);
    }
    if (n.aux1 != DefaultAux1) {
        *p++ = 5;
        Put32(p, n.aux1);
    }
    *p++ = 0;
}

// True when every field of the packed move is a square on the board or a piece code (or 0).
bool FieldsInRange(int move)
{
    return MoveFromFile(move) < 8 && MoveFromRank(move) < 8 && MoveToFile(move) < 8 &&
           MoveToRank(move) < 8 && MovePromotion(move) <= BlackKing &&
           MoveCaptured(move) <= BlackKing && MoveMoving(move) <= BlackKing;
}

std::uint64_t FullKey(const Position& p)
{
    return (static_cast<std::uint64_t>(p.KeyHigh()) << 32) | p.KeyLow();
}

// Checks what the walks rely on and marks the nodes whose move is not legal where the walks
// reach them. Refused, as unsafe to use: a link that is neither -1 nor a node index, a move
// field off the board or beyond the piece codes, a node reached twice when descending from
// the root through owners (a loop, or a list owned twice) or the root reached again, and a
// transposition node whose list is no owner's list, or the list of an owner of another
// position. Loaded as they are: a move whose moving or captured field does not match its
// board, or that is not legal there; such a node is marked illegal, and below it positions
// are unknown, so only the links are checked there. Returns an empty text or what is wrong.
std::string CheckNodes(BlockArray<MoveNode>& nodes)
{
    const auto count = static_cast<std::int32_t>(nodes.size());
    for (std::int32_t i = 0; i < count; ++i) {
        const MoveNode& n = nodes[static_cast<std::size_t>(i)];
        for (std::int32_t link : {n.firstChild, n.nextSibling}) {
            if (link < -1 || link >= count)
                return Format("node %ld links to node %ld, but the file holds nodes 0..%ld", i,
                              link, count - 1);
        }
        // The root's move is never made.
        if (i != 0 && !FieldsInRange(n.move))
            return Format("node %ld holds a move with a square or piece code out of range", i);
    }

    struct Frame {
        int node;
        int oldCastling;
        int oldEpFile;
        bool known; // the position of the list holding node is known
        bool made;  // node's move was made on the position
    };
    struct Shared {
        int node;
        std::uint64_t key;
        bool keyKnown; // the transposition node's move was made: key is its position's
    };
    constexpr std::uint8_t Head = 1, KnownKey = 2;
    std::vector<std::uint8_t> met(nodes.size(), 0);
    std::vector<std::uint64_t> ownerKey(nodes.size(), 0); // per list head: its owner's key
    std::vector<std::uint8_t> head(nodes.size(), 0);      // Head, and KnownKey when known
    std::vector<Shared> shared;
    std::vector<Frame> stack;
    Position pos;
    pos.SetStart();
    met[0] = 1;
    bool known = true;
    int cur = nodes[0].firstChild;
    if (cur != -1) {
        head[static_cast<std::size_t>(cur)] = Head | KnownKey;
        ownerKey[static_cast<std::size_t>(cur)] = FullKey(pos);
    }
    for (;;) {
        while (cur != -1) {
            MoveNode& n = nodes[static_cast<std::size_t>(cur)];
            if (met[static_cast<std::size_t>(cur)])
                return Format("the links reach node %ld twice", cur);
            met[static_cast<std::size_t>(cur)] = 1;
            const bool legal = known && pos.IsLegalMove(n.move);
            n.illegal = known && !legal;
            const Frame f{cur, pos.castling, pos.epFile, known, legal};
            if (legal) pos.DoMove(n.move);
            if (n.firstChild != -1) {
                if (n.owner) {
                    const auto first = static_cast<std::size_t>(n.firstChild);
                    head[first] = legal ? Head | KnownKey : Head;
                    if (legal) ownerKey[first] = FullKey(pos);
                    stack.push_back(f);
                    known = legal;
                    cur = n.firstChild;
                    continue;
                }
                shared.push_back({cur, legal ? FullKey(pos) : 0, legal});
            }
            if (legal) pos.UndoMove(n.move, f.oldCastling, f.oldEpFile);
            cur = n.nextSibling;
        }
        if (stack.empty()) break;
        const Frame f = stack.back();
        stack.pop_back();
        if (f.made)
            pos.UndoMove(nodes[static_cast<std::size_t>(f.node)].move, f.oldCastling, f.oldEpFile);
        known = f.known;
        cur = nodes[static_cast<std::size_t>(f.node)].nextSibling;
    }
    for (const Shared& s : shared) {
        const MoveNode& n = nodes[static_cast<std::size_t>(s.node)];
        const auto first = static_cast<std::size_t>(n.firstChild);
        // The list's nodes are walked (and checked) only through an owner.
        if (!(head[first] & Head))
            return Format("transposition node %ld links to a list that no owner holds", s.node);
        // Where both positions are known they must be the same; an unknown one (below an
        // illegal move) is taken as it is.
        if (s.keyKnown && (head[first] & KnownKey) && ownerKey[first] != s.key)
            return Format("transposition node %ld shares a list that no node of its position owns",
                          s.node);
    }
    return {};
}
} // namespace

// Builds a loaded tree in a fresh MoveTree: its nodes from the records, then, in the walk that
// checks them, the path links and the index (see the top of this file).
class BookLoader {
public:
    BookLoader(MoveTree& tree, std::int32_t count) : m_tree(tree), m_count(count) {}

    // Finds where the records start, from the first record at p with the readable bytes ending
    // at end. Returns the record the bytes end inside of, or the node count when all are there.
    std::int32_t FindRecords(const unsigned char* p, const unsigned char* end);
    // Parses the records into the tree's nodes, with default path links and no index entries.
    // Returns an empty text, or what is wrong with the first node whose links or move fields
    // are out of range.
    std::string ParseRecords();
    // The walk from the root through owners: marks the illegal moves, gives every node it
    // reaches with a known position its path link and index entry, and checks what the walks
    // rely on. False when the tree is not sound (CheckNodes then names the fault); the index
    // entries are placed, not yet linked.
    bool Walk();

private:
    // Records of one slice of the parse.
    static constexpr std::int32_t SliceRecords = 8192;
    // The walk's lists at this depth below the root are the pieces of work handed to threads.
    static constexpr int TaskDepth = 3;

    struct Task {
        std::int32_t first; // the list's first node
        std::int32_t owner; // the owner (or root) whose list it is
        int depth;          // of the list's nodes
        bool known;         // the list's position is known (no illegal move above it)
        Position position;  // the list's position, when known
    };
    struct Frame {
        std::int32_t node;
        std::int32_t owner;
        int oldCastling;
        int oldEpFile;
        bool known;
        bool made;
    };
    struct alignas(64) Worker { // a cache line of its own: each thread writes its own often
        std::vector<Frame> stack;
        // Transposition nodes with a list: those whose move was made, and those whose
        // position is unknown (their move, or one above it, is not legal).
        std::vector<std::int32_t> shared;
        std::vector<std::int32_t> unknownShared;
        int illegal = 0;
    };
    // Flags per node in m_met: reached by the walk, first of a list of an owner it walked,
    // and the key of that list's position known.
    static constexpr std::uint8_t Met = 1, Head = 2, KnownKey = 4;

    // Walks the task's list and everything below it; lists deeper than depthLimit are left
    // to tasks of their own. False when a node is reached twice or another walk failed.
    bool WalkList(Task task, Worker& worker, int depthLimit, std::vector<Task>* tasks);

    MoveTree& m_tree;
    std::int32_t m_count;
    std::vector<const unsigned char*> m_slices; // first record of each slice
    // Written plainly by the parse, then only through Flags while threads walk.
    std::unique_ptr<std::uint8_t[]> m_met;
    std::atomic_ref<std::uint8_t> Flags(std::size_t node) { return std::atomic_ref(m_met[node]); }
    std::vector<Worker> m_workers;
    std::atomic<bool> m_failed{false};
    std::uint32_t m_startWord = 0; // key word and check hash of the start position
    std::uint32_t m_startCheck = 0;
};

std::int32_t BookLoader::FindRecords(const unsigned char* p, const unsigned char* end)
{
    for (std::int32_t i = 0; i < m_count; ++i) {
        if (i % SliceRecords == 0) m_slices.push_back(p);
        // move, firstChild, nextSibling and the owner byte, then tags up to the 0 byte
        if (end - p < 13) return i;
        p += 13;
        for (;;) {
            if (p == end) return i;
            const unsigned tag = *p++;
            if (tag == 0) break;
            const int bytes = tag < 6 ? TagBytes[tag] : 0;
            if (end - p < bytes) return i;
            p += bytes;
        }
    }
    return m_count;
}

std::string BookLoader::ParseRecords()
{
    const auto count = static_cast<std::size_t>(m_count);
    m_tree.m_nodes.Clear();
    m_tree.m_nodes.ResizeUnwritten(count);
    m_tree.m_links.Clear();
    m_tree.m_links.ResizeUnwritten(count);
    m_tree.m_index.StartPlacing(count);
    m_met.reset(new std::uint8_t[count]); // written below

    // The first bad node of each slice; the first of all is reported.
    std::vector<std::int32_t> bad(m_slices.size(), -1);
    std::vector<std::string> why(m_slices.size());
    std::atomic<std::size_t> nextSlice{0};
    RunWorkers(WorkersFor(count, SliceRecords), [&](int) {
        for (std::size_t slice; (slice = nextSlice.fetch_add(1)) < m_slices.size();) {
            const unsigned char* p = m_slices[slice];
            const auto begin = static_cast<std::int32_t>(slice) * SliceRecords;
            const std::int32_t end = std::min(m_count, begin + SliceRecords);
            for (std::int32_t i = begin; i < end; ++i) {
                MoveNode& n = m_tree.m_nodes[static_cast<std::size_t>(i)];
                n = MoveNode{};
                n.move = GetLE32(p);
                n.firstChild = GetLE32(p + 4);
                n.nextSibling = GetLE32(p + 8);
                n.owner = p[12] != 0;
                p += 13;
                for (unsigned tag; (tag = *p++) != 0;) {
                    switch (tag) {
                    case 1:
                        n.whiteWins = GetLE32(p);
                        n.draws = GetLE32(p + 4);
                        n.blackWins = GetLE32(p + 8);
                        break;
                    case 2:
                        n.engineWinsAsWhite = GetLE32(p);
                        n.engineWinsAsBlack = GetLE32(p + 4);
                        n.engineDrawsAsWhite = GetLE32(p + 8);
                        n.engineDrawsAsBlack = GetLE32(p + 12);
                        n.engineLossesAsWhite = GetLE32(p + 16);
                        n.engineLossesAsBlack = GetLE32(p + 20);
                        break;
                    case 3:
                        n.manualWeight = GetLE32(p);
                        break;
                    case 4:
                        n.aux0 = GetLE32(p);
                        break;
                    case 5:
                        n.aux1 = GetLE32(p);
                        break;
                    default:
                        break; // an unknown tag has no values
                    }
                    p += tag < 6 ? TagBytes[tag] : 0;
                }
                m_tree.m_links[static_cast<std::size_t>(i)] = MoveTree::PathLink{};
                if (bad[slice] != -1) continue;
                for (std::int32_t link : {n.firstChild, n.nextSibling}) {
                    if (bad[slice] == -1 && (link < -1 || link >= m_count)) {
                        bad[slice] = i;
                        why[slice] =
                            Format("node %ld links to node %ld, but the file holds nodes 0..%ld", i,
                                   link, m_count - 1);
                    }
                }
                // The root's move is never made.
                if (bad[slice] == -1 && i != 0 && !FieldsInRange(n.move)) {
                    bad[slice] = i;
                    why[slice] =
                        Format("node %ld holds a move with a square or piece code out of range", i);
                }
            }
            m_tree.m_index.ClearEntries(static_cast<std::size_t>(begin),
                                        static_cast<std::size_t>(end));
            std::fill(m_met.get() + begin, m_met.get() + end, std::uint8_t{0});
        }
    });
    m_tree.m_links[0].depth = 0;
    m_tree.m_links[0].jump = 0;
    for (std::size_t slice = 0; slice < bad.size(); ++slice)
        if (bad[slice] != -1) return why[slice];
    return {};
}

bool BookLoader::WalkList(Task task, Worker& worker, int depthLimit, std::vector<Task>* tasks)
{
    BlockArray<MoveNode>& nodes = m_tree.m_nodes;
    Position& pos = task.position;
    std::int32_t cur = task.first;
    std::int32_t owner = task.owner;
    int depth = task.depth;
    bool known = task.known;
    bool head = true;
    std::vector<Frame>& stack = worker.stack;
    stack.clear();
    for (;;) {
        while (cur != -1) {
            const auto at = static_cast<std::size_t>(cur);
            const std::uint8_t flags = head ? (known ? Met | Head | KnownKey : Met | Head) : Met;
            if (Flags(at).exchange(flags, std::memory_order_relaxed) != 0 ||
                m_failed.load(std::memory_order_relaxed))
                return false;
            head = false;
            MoveNode& n = nodes[at];
            // The nodes met next: the first of its list, or the next of this one.
            if (n.firstChild != -1)
                Prefetch(&nodes[static_cast<std::size_t>(n.firstChild)]);
            if (n.nextSibling != -1)
                Prefetch(&nodes[static_cast<std::size_t>(n.nextSibling)]);
            const bool legal = known && pos.IsLegalMove(n.move);
            n.illegal = known && !legal;
            worker.illegal += n.illegal ? 1 : 0;
            const Frame f{cur, owner, pos.castling, pos.epFile, known, legal};
            if (legal) {
                pos.DoMove(n.move);
                m_tree.SetParent(cur, owner);
                m_tree.m_links[at].check = MoveTree::CheckHash(pos);
                m_tree.m_index.Place(pos.KeyHigh(), cur);
            }
            if (n.firstChild != -1) {
                if (n.owner && depth < depthLimit) {
                    stack.push_back(f);
                    owner = cur;
                    known = legal;
                    head = true;
                    ++depth;
                    cur = n.firstChild;
                    continue;
                }
                if (n.owner)
                    tasks->push_back({n.firstChild, cur, depth + 1, legal, pos});
                else if (legal)
                    worker.shared.push_back(cur);
                else
                    worker.unknownShared.push_back(cur);
            }
            if (legal) pos.UndoMove(n.move, f.oldCastling, f.oldEpFile);
            cur = n.nextSibling;
        }
        if (stack.empty()) return true;
        const Frame f = stack.back();
        stack.pop_back();
        const MoveNode& n = nodes[static_cast<std::size_t>(f.node)];
        if (f.made) pos.UndoMove(n.move, f.oldCastling, f.oldEpFile);
        owner = f.owner;
        known = f.known;
        --depth;
        cur = n.nextSibling;
    }
}

bool BookLoader::Walk()
{
    const auto count = static_cast<std::size_t>(m_count);
    m_met[0] = Met; // the root is in no list
    const int workers = WorkersFor(count, SliceRecords);
    m_workers.assign(static_cast<std::size_t>(workers), Worker{});

    // The first moves on this thread, down to the lists the threads take.
    Task root{m_tree.m_nodes[0].firstChild, 0, 1, true, Position()};
    root.position.SetStart();
    m_startCheck = MoveTree::CheckHash(root.position);
    m_startWord = root.position.KeyHigh();
    std::vector<Task> tasks;
    if (!WalkList(root, m_workers[0], TaskDepth, &tasks)) return false;

    std::atomic<std::size_t> nextTask{0};
    RunWorkers(workers, [&](int t) {
        Worker& worker = m_workers[static_cast<std::size_t>(t)];
        for (std::size_t i; (i = nextTask.fetch_add(1)) < tasks.size();) {
            if (!WalkList(tasks[i], worker, INT_MAX, nullptr)) {
                m_failed.store(true, std::memory_order_relaxed);
                return;
            }
        }
    });
    if (m_failed.load()) return false;

    // Transposition nodes share the list of an owner of their position: a list of an owner
    // the walk went through, whose position (when both are known) is the node's, told by key
    // word and check hash.
    const BlockArray<MoveNode>& nodes = m_tree.m_nodes;
    auto isHead = [&](std::int32_t node) {
        const auto first =
            static_cast<std::size_t>(nodes[static_cast<std::size_t>(node)].firstChild);
        return (Flags(first).load(std::memory_order_relaxed) & Head) != 0;
    };
    int illegal = 0;
    for (const Worker& worker : m_workers) {
        illegal += worker.illegal;
        for (std::int32_t s : worker.unknownShared)
            if (!isHead(s)) return false;
        for (std::int32_t s : worker.shared) {
            if (!isHead(s)) return false;
            const std::int32_t first = nodes[static_cast<std::size_t>(s)].firstChild;
            if (!(Flags(static_cast<std::size_t>(first)).load(std::memory_order_relaxed) &
                  KnownKey))
                continue;
            // The owner of the list: the parent in the walks of a node of it whose move was
            // made (a list whose every move is illegal is left to the check in walk order).
            std::int32_t made = first;
            while (made != -1 && m_tree.m_links[static_cast<std::size_t>(made)].depth < 0)
                made = nodes[static_cast<std::size_t>(made)].nextSibling;
            if (made == -1) return false;
            const std::int32_t owner = m_tree.m_links[static_cast<std::size_t>(made)].parent;
            const std::uint32_t ownerWord = owner == 0 ? m_startWord : m_tree.m_index.KeyOf(owner);
            const std::uint32_t ownerCheck =
                owner == 0 ? m_startCheck : m_tree.m_links[static_cast<std::size_t>(owner)].check;
            if (ownerWord != m_tree.m_index.KeyOf(s) ||
                ownerCheck != m_tree.m_links[static_cast<std::size_t>(s)].check)
                return false;
        }
    }
    m_tree.m_hasIllegal = illegal > 0;
    return true;
}

bool MoveTree::Load(const String& fileName, String& error)
{
    const std::string name = fileName.c_str();
    TextFile file;
    String problem;
    if (!file.OpenRegular(fileName, problem)) {
        error = ("Cannot open the book file " + name + ": " + problem.c_str()).c_str();
        return false;
    }
    const long size = file.Size();
    if (size < 0) {
        error = ("Cannot read the book file " + name).c_str();
        return false;
    }
    // The buffer is large; it lives on the heap for the length of the load only.
    const auto in = std::make_unique<Reader>(file, size);
    // shortOfBytes: the fault is that the bytes ran out, which a read that failed explains.
    bool imageShort = false;
    auto fail = [&](const std::string& what, bool shortOfBytes = false) {
        if (in->Failed() || (shortOfBytes && imageShort))
            error = ("Cannot read the book file " + name).c_str();
        else
            error = (name + " is not a readable book: " + what).c_str();
        return false;
    };
    BookOptions loaded = options; // options missing from the file keep their values
    if (!ReadOptions(*in, loaded)) return fail("it ends inside the options");
    std::int32_t count;
    if (!in->I32(count)) return fail("it ends before the node count");
    if (count < 1)
        return fail(Format("it gives %ld nodes, and a book has at least its root", count));
    // Refused before any memory is taken: each record needs at least MinRecordBytes.
    if (count > in->Left() / MinRecordBytes)
        return fail(Format("it gives %ld nodes but has room for at most %ld", count,
                           in->Left() / MinRecordBytes));

    // The records are read in one go, as many bytes as the records can take when every
    // chunk is written once (as this writer writes them), and no more: a file longer than
    // that holds its records padded with unknown tags, or bytes after its last node.
    const long first = size - in->Left();
    const auto bound = static_cast<std::size_t>(count) * MaxRecordBytes;
    const auto left = static_cast<std::size_t>(in->Left());
    Image image = ReadImage(file, first, std::min(left, bound));
    imageShort = image.available < image.size;
    MoveTree fresh;
    BookLoader loader(fresh, count);
    const unsigned char* records = image.bytes.get();
    const std::int32_t cut = loader.FindRecords(records, records + image.available);
    if (cut < count && !(left > bound && !imageShort))
        return fail(Format("it ends inside node %ld of %ld", cut, count), true);
    if (cut < count) {
        // Padded records: read one by one, and checked in walk order; the index is built on
        // first use.
        image.bytes.reset();
        BlockArray<MoveNode> nodes;
        for (std::int32_t i = 0; i < count; ++i) {
            MoveNode n;
            if (!ReadNode(*in, n)) return fail(Format("it ends inside node %ld of %ld", i, count));
            nodes.PushBack(n);
        }
        file.Close();
        const std::string damage = CheckNodes(nodes);
        if (!damage.empty()) return fail(damage);
        fresh.m_nodes.Swap(nodes);
        for (std::int32_t i = 0; i < count && !fresh.m_hasIllegal; ++i)
            fresh.m_hasIllegal = fresh.m_nodes[static_cast<std::size_t>(i)].illegal;
        fresh.m_nodeCount = count;
        fresh.ResetLinks();
    } else {
        // Bytes after the last node are left unread, as every reader of the format does.
        file.Close();
        const std::string outOfRange = loader.ParseRecords();
        image.bytes.reset(); // the nodes hold everything now
        if (!outOfRange.empty()) return fail(outOfRange);
        if (loader.Walk()) {
            fresh.m_indexUnlinked = true;
        } else {
            // Checked again in the order of the walks, which names the fault they meet first.
            for (std::int32_t i = 0; i < count; ++i)
                fresh.m_nodes[static_cast<std::size_t>(i)].illegal = false;
            const std::string damage = CheckNodes(fresh.m_nodes);
            if (!damage.empty()) return fail(damage);
            // Sound after all: the index is built on first use.
            fresh.m_hasIllegal = false;
            for (std::int32_t i = 0; i < count && !fresh.m_hasIllegal; ++i)
                fresh.m_hasIllegal = fresh.m_nodes[static_cast<std::size_t>(i)].illegal;
            fresh.m_index.Invalidate();
            fresh.ResetLinks();
        }
    }

    m_nodes.Swap(fresh.m_nodes);
    m_links.Swap(fresh.m_links);
    m_index.Swap(fresh.m_index);
    m_indexUnlinked = fresh.m_indexUnlinked;
    m_nodeCount = count;
    m_hasIllegal = fresh.m_hasIllegal;
    m_soleEntry = -1;
    options = loaded;
    return true;
}

String CannotWriteBeside(const String& fileName, int error)
{
    return String("cannot write beside '") + fileName + "' (" + std::strerror(error) +
           "): the book was not changed";
}

bool MoveTree::Save(const String& fileName, String& error) const
{
    return Save(fileName, error, ReplaceOptions{});
}

bool MoveTree::Save(const String& fileName, String& error, const ReplaceOptions& how) const
{
    const std::string name = fileName.c_str();
    TextFile file;
    // The reason is on stderr already; the message says what became of the old file.
    auto failed = [&] {
        if (file.BesideError() != 0) {
            error = CannotWriteBeside(fileName, file.BesideError());
            return false;
        }
        const TextFile::Previous previous = file.PreviousFile();
        error = ("Cannot write the book file " + name +
                 (previous == TextFile::Previous::Unchanged     ? "; the previous file is unchanged"
                  : previous == TextFile::Previous::Overwritten ? "; it was written in place and "
                                                                  "may now be incomplete"
                                                                : ""))
                    .c_str();
        return false;
    };
    if (!file.OpenReplacing(fileName, 1, how)) return failed();
    unsigned char head[16 * 4];
    unsigned char* p = head;
    for (std::int32_t v :
         {1, options.pgnWin, options.pgnLoss, options.pgnDraw, options.pgnMinGames, 2,
          options.engineWin, options.engineLoss, options.engineDraw, options.engineMinGames, 3,
          options.relevance, 4, options.minRelWeight, 0, m_nodeCount})
        Put32(p, v);
    bool ok = file.Write(head, 1, static_cast<int>(sizeof head)) == static_cast<int>(sizeof head);

    // The records in pieces, a round of pieces on several threads at once; while one round is
    // written, the next one is made.
    const auto count = static_cast<std::size_t>(m_nodeCount);
    const std::size_t pieces = (count + SavePiece - 1) / SavePiece;
    const int workers = WorkersFor(count, SavePiece);
    // Not cleared when made: the threads that fill a piece are the first to touch its pages,
    // on their own cores, rather than this thread zeroing every buffer of both rounds first.
    struct Piece {
        std::unique_ptr<unsigned char[]> bytes{new unsigned char[SavePiece * MaxRecordBytes]};
        int size = 0;
    };
    std::vector<Piece> rounds[2] = {std::vector<Piece>(static_cast<std::size_t>(workers)),
                                    std::vector<Piece>(static_cast<std::size_t>(workers))};
    auto make = [&](std::vector<Piece>& round, std::size_t first) {
        RunWorkers(workers, [&](int t) {
            const std::size_t piece = first + static_cast<std::size_t>(t);
            if (piece >= pieces) return;
            Piece& out = round[static_cast<std::size_t>(t)];
            unsigned char* q = out.bytes.get();
            const std::size_t end = std::min(count, (piece + 1) * SavePiece);
            for (std::size_t i = piece * SavePiece; i < end; ++i) WriteNode(q, m_nodes[i]);
            out.size = static_cast<int>(q - out.bytes.get());
        });
    };
    const auto step = static_cast<std::size_t>(workers);
    make(rounds[0], 0);
    for (std::size_t first = 0; first < pieces && ok; first += step) {
        std::vector<Piece>& now = rounds[(first / step) % 2];
        std::vector<Piece>& next = rounds[(first / step + 1) % 2];
        const bool more = first + step < pieces;
        bool ahead = false;
        std::exception_ptr aheadFailure;
        {
            std::jthread maker;
            if (more) {
                try {
                    maker = std::jthread([&] {
                        try {
                            make(next, first + step);
                        } catch (...) {
                            aheadFailure = std::current_exception();
                        }
                    });
                    ahead = true;
                } catch (const std::system_error&) {
                    // made after the writes below
                }
            }
            for (std::size_t t = 0; t < step && first + t < pieces && ok; ++t)
                ok = file.Write(now[t].bytes.get(), 1, now[t].size) == now[t].size;
        }
        if (aheadFailure) std::rethrow_exception(aheadFailure);
        if (more && !ahead) make(next, first + step);
    }
    if (!ok) file.Close();
    if (!ok || !file.Commit()) return failed();
    return true;
}
