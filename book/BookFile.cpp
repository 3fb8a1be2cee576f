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
// Loading reads into a fresh node array and replaces this tree only when every record was
// read and the nodes form a tree the walks can follow safely; otherwise the tree is untouched.
// Bytes after the last record are ignored. A node whose move is not legal in its position is
// loaded, marked illegal (see MoveNode) and saved again as it was read.
#include "book/MoveTree.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "chess/Move.h"
#include "core/Endian.h"
#include "core/TextFile.h"

namespace {
constexpr std::int32_t DefaultAux1 = 2147483646;
// move, links and owner byte, then at least the end byte.
constexpr long MinRecordBytes = 14;

std::string Format(const char* format, long a, long b = 0, long c = 0)
{
    char text[200];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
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

class Writer {
public:
    explicit Writer(TextFile& file) : m_file(file) { m_buffer.reserve(BufferSize + 64); }
    void I32(std::int32_t v)
    {
        unsigned char b[4];
        PutLE32(b, v);
        m_buffer.append(reinterpret_cast<const char*>(b), 4);
    }
    void Byte(std::uint8_t v) { m_buffer.push_back(static_cast<char>(v)); }
    // Writes out the buffer once it is full (or always, at the end); false on a short write.
    [[nodiscard]] bool Flush(bool always)
    {
        if (!always && m_buffer.size() < BufferSize) return true;
        const int size = static_cast<int>(m_buffer.size());
        const bool ok = size == 0 || m_file.Write(m_buffer.data(), 1, size) == size;
        m_buffer.clear();
        return ok;
    }

private:
    static constexpr std::size_t BufferSize = 1 << 20;
    TextFile& m_file;
    std::string m_buffer;
};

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
            ok = in.I32(o.pgnWin) && in.I32(o.pgnLoss) && in.I32(o.pgnDraw) &&
                 in.I32(o.pgnMinGames);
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
            break;  // an unknown tag has no values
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
            break;  // an unknown tag has no values
        }
        if (!ok) return false;
    }
}

void WriteNode(Writer& out, const MoveNode& n)
{
    out.I32(n.move);
    out.I32(n.firstChild);
    out.I32(n.nextSibling);
    out.Byte(n.owner ? 1 : 0);
    out.Byte(1);
    out.I32(n.whiteWins);
    out.I32(n.draws);
    out.I32(n.blackWins);
    if (n.engineWinsAsWhite != 0 || n.engineWinsAsBlack != 0 || n.engineDrawsAsWhite != 0 ||
        n.engineDrawsAsBlack != 0 || n.engineLossesAsWhite != 0 || n.engineLossesAsBlack != 0) {
        out.Byte(2);
        out.I32(n.engineWinsAsWhite);
        out.I32(n.engineWinsAsBlack);
        out.I32(n.engineDrawsAsWhite);
        out.I32(n.engineDrawsAsBlack);
        out.I32(n.engineLossesAsWhite);
        out.I32(n.engineLossesAsBlack);
    }
    if (n.manualWeight != 0) {
        out.Byte(3);
        out.I32(n.manualWeight);
    }
    if (n.aux0 != 0) {
        out.Byte(4);
        out.I32(n.aux0);
    }
    if (n.aux1 != DefaultAux1) {
        out.Byte(5);
        out.I32(n.aux1);
    }
    out.Byte(0);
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
}  // namespace

bool MoveTree::Load(const String& fileName, String& error)
{
    const std::string name = fileName.c_str();
    TextFile file;
    if (!file.Open(fileName, 1, 1)) {
        error = ("Cannot open the book file " + name).c_str();
        return false;
    }
    const long size = file.Size();
    if (size < 0) {
        error = ("Cannot read the book file " + name).c_str();
        return false;
    }
    // The buffer is large; it lives on the heap for the length of the load only.
    const auto in = std::make_unique<Reader>(file, size);
    auto fail = [&](const std::string& what) {
        if (in->Failed())
            error = ("Cannot read the book file " + name).c_str();
        else
            error = (name + " is not a readable book: " + what).c_str();
        return false;
    };
    BookOptions loaded = options;  // options missing from the file keep their values
    if (!ReadOptions(*in, loaded)) return fail("it ends inside the options");
    std::int32_t count;
    if (!in->I32(count)) return fail("it ends before the node count");
    if (count < 1)
        return fail(Format("it gives %ld nodes, and a book has at least its root", count));
    // Refused before any memory is taken: each record needs at least MinRecordBytes.
    if (count > in->Left() / MinRecordBytes)
        return fail(Format("it gives %ld nodes but has room for at most %ld", count,
                           in->Left() / MinRecordBytes));

    BlockArray<MoveNode> nodes;
    for (std::int32_t i = 0; i < count; ++i) {
        MoveNode n;
        if (!ReadNode(*in, n)) return fail(Format("it ends inside node %ld of %ld", i, count));
        nodes.PushBack(n);
    }
    // Bytes after the last node are left unread, as every reader of the format does.
    file.Close();
    const std::string damage = CheckNodes(nodes);
    if (!damage.empty()) return fail(damage);

    m_nodes.Swap(nodes);
    nodes.Clear();
    m_nodeCount = count;
    options = loaded;
    m_hasIllegal = false;
    for (std::int32_t i = 0; i < count && !m_hasIllegal; ++i)
        m_hasIllegal = m_nodes[static_cast<std::size_t>(i)].illegal;
    m_index.Invalidate();
    ResetLinks();
    return true;
}

bool MoveTree::Save(const String& fileName, String& error) const
{
    const std::string name = fileName.c_str();
    TextFile file;
    if (!file.OpenReplacing(fileName, 1)) {
        error = ("Cannot write the book file " + name).c_str();
        return false;
    }
    Writer out(file);
    out.I32(1);
    out.I32(options.pgnWin);
    out.I32(options.pgnLoss);
    out.I32(options.pgnDraw);
    out.I32(options.pgnMinGames);
    out.I32(2);
    out.I32(options.engineWin);
    out.I32(options.engineLoss);
    out.I32(options.engineDraw);
    out.I32(options.engineMinGames);
    out.I32(3);
    out.I32(options.relevance);
    out.I32(4);
    out.I32(options.minRelWeight);
    out.I32(0);
    out.I32(m_nodeCount);
    bool ok = true;
    for (int i = 0; i < m_nodeCount && ok; ++i) {
        WriteNode(out, m_nodes[static_cast<std::size_t>(i)]);
        ok = out.Flush(false);
    }
    ok = ok && out.Flush(true);
    if (!ok || !file.Commit()) {
        error = ("Cannot write the book file " + name + "; the previous file is unchanged").c_str();
        return false;
    }
    return true;
}
