#pragma once

#include <cstdint>
#include <vector>

#include "book/BlockArray.h"
#include "book/BookOptions.h"
#include "book/Hash.h"
#include "book/MoveNode.h"
#include "book/NodeKey.h"
#include "chess/Position.h"
#include "core/String.h"

struct ReplaceOptions;

// The refusal of a save that can make no file beside the book (error: the system's error
// number): "cannot write beside 'NAME' (Permission denied): the book was not changed".
String CannotWriteBeside(const String& fileName, int error);

// A search path: element 0 the depth d >= 1, elements 1..d node indices from the root (0).
using SearchPath = std::vector<std::int32_t>;

// Work done by the tree's lookups, for measuring: list and path nodes looked at, and index
// chain entries looked at.
struct TreeWork {
    std::uint64_t nodes = 0;
    std::uint64_t entries = 0;
};

// Nodes whose move is not legal where the walks reach it (see MoveNode::illegal), and the
// nodes that lie only below them, which no walk reaches.
struct IllegalMoves {
    int nodes = 0;
    int below = 0;
};

// What MoveTree::DeleteMove took out and changed, enough to put it back (RestoreMove).
struct DeletedMove {
    int nodeCount = 0; // the tree's before the deletion
    bool hadIllegal = false;
    std::vector<std::int32_t> removed; // the nodes deleted, by their numbers before, ascending
    std::vector<MoveNode> removedNodes; // as they were
    std::vector<std::int32_t> changed;  // nodes that stayed but changed, by numbers before
    std::vector<MoveNode> changedNodes; // as they were (their links by numbers before)

    // The number after the deletion of the node numbered so before it; -1 for a node deleted.
    int NumberAfter(int node) const;
    std::size_t MemoryBytes() const;
};

// The opening book: every move of every imported game as one tree of MoveNodes rooted at the
// start position (node 0). A position reached by several move orders is held by several
// nodes; the first one (its owner) owns the child list, later ones (transposition nodes) share
// it through the same firstChild. Nodes are never removed, so indices are stable.
//
// The walks that define which node owns a position (depth first from the root through owner
// nodes, children in list order, pruned by pawn reachability) are answered from the key
// index instead: it names the nodes holding a key, each candidate is confirmed by replaying
// its position along its path from the root, and when several qualify the one the walk meets
// first is taken. So a lookup costs one chain and one path, whatever the size of the tree.
class MoveTree {
public:
    MoveTree();

    // Tree building
    // Node of the move at the position, created if needed; -1 (nothing changes) when the
    // position is not in the tree.
    int AddMove(int move, const Position& position);
    bool HasMove(int move, const Position& position);
    int FindMove(int move, const Position& position);
    int FirstChild(int node) const { return m_nodes[static_cast<std::size_t>(node)].firstChild; }
    int NextSibling(int node) const { return m_nodes[static_cast<std::size_t>(node)].nextSibling; }
    void Copy(const MoveTree& other);
    int NodeCount() const { return m_nodeCount; }
    // Back to the root alone (owner, no children); the options stay.
    void Clear();
    // Index of a new default node (not linked anywhere).
    int AppendNode();
    // First node of the list starting at first whose move is move, or -1.
    int FindInList(int first, int move) const;
    int FindChild(int node, int move) const;
    // Owner node of the position, or -1: the first owner holding it that a depth-first walk
    // from the root meets (0 for the start position).
    int FindNode(const Position& position);
    // FindNode for a position known by its keys.
    int FindNode(const NodeKey& key);
    // Child of parent reached by move (created if needed); position is the parent's position.
    // A new node whose position already occurs shares its owner's child list; a parent without
    // children gives the new list to every node holding its position that has none. Returns
    // -1 (nothing changes) when move is not one of the legal moves of position.
    int AddChild(int move, const Position& position, int parent);
    // AddChild for a move known to be one of the legal moves of position (the SAN reader made
    // it there): the same result, without testing the move again.
    int AddLegalChild(int move, const Position& position, int parent);
    // AddLegalChild for a caller that knows the positions before and after the move by their
    // keys alone (the parser made every move of a game and kept them): the same result, without
    // making the move again.
    int AddLegalChild(int move, const NodeKey& from, const NodeKey& to, int parent);
    // Takes back the newest node, which AddChild (AddLegalChild, AddMove) added below parent
    // with nothing added since (or all of that taken back again): the tree is then as it was
    // before, node for node, and its lookups no longer find the node. Returns false, changing
    // nothing, when node is not the tree's last node or is not in parent's child list.
    bool TakeBackChild(int node, int parent);
    // Lookups that change nothing, for a reader that holds the tree const (the window while
    // it draws). They need the key index, which a load, a copy or a change of the whole tree
    // leaves to be built on first use: PrepareLookups builds it now, IndexReady tells.
    void PrepareLookups() { EnsureIndex(); }
    bool IndexReady() const { return m_index.IsValid() && !m_indexUnlinked; }
    // The nodes the walks reach that hold the position after node's move, node among them, in
    // node order (a position reached by several move orders: its owner and its transposition
    // nodes). Empty for the root, for a node no walk reaches and while the index is not ready.
    std::vector<int> HoldersOf(int node) const;
    // The path by which the walks reach node (element 0 the count, the root first, then the
    // owners whose lists lead to it); empty when no walk reaches it or the index is not ready.
    SearchPath WalkPathOf(int node) const;
    // Rebuilds the key index (and the path links) from a walk of the whole tree.
    void RebuildIndex();
    // Nodes marked illegal by the loader that the walks from the root meet, and the nodes
    // below them.
    IllegalMoves CountIllegalMoves() const;
    // Nodes with a counter that has reached CounterMax and counts no more games.
    int CountSaturatedNodes() const;
    // Whether the loader marked any node illegal; false for a tree built by AddChild alone.
    bool HasIllegalMoves() const { return m_hasIllegal; }

    // Lookahead for a line whose positions are known before it is added (the import knows
    // every move of a game before it adds them): keys[i] is the key of the position after the
    // line's move i, count their number. Called before move step is added, it hints the
    // memory of the index lookup of a move some moves ahead (its bucket). Hints only: nothing
    // changes, no result depends on them, and a line may leave the tree or end at any step.
    // In a tree small enough to sit in the caches the hints cost more than they save:
    // LookaheadPays tells, once a line.
    void PrefetchLine(const NodeKey* keys, int count, int step) const;
    bool LookaheadPays() const;

    // A line about to be added: its moves and the keys of the positions after them.
    struct LineAhead {
        const std::int32_t* moves;
        const NodeKey* keys;
        int count;
    };
    // Lookahead over several lines about to be added one after the other: walks each through
    // the nodes the tree holds now as FindChild would, one list node of every line per round,
    // hinting the next node of each before going on to the next line, so that the lines'
    // dependent misses overlap instead of following one another. Where a line leaves the tree
    // it hints what adding its new nodes reads (the path links SetParent follows, the index
    // buckets of the new positions). Hints only, as with PrefetchLine: nothing changes, and a
    // line added before another may change where the other goes, which costs a hint, never a
    // result. At most MaxLinesAhead lines are walked.
    static constexpr int MaxLinesAhead = 32;
    void WarmLines(const LineAhead* lines, int count) const;

    // While an object of this lives, the tree's next blocks of nodes and path links are
    // allocated and written on a thread of their own ahead of use (see BlockSupply), so that
    // a long run of additions (an import) takes no page faults for them. Nothing else changes.
    // The tree must outlive it.
    class BlocksAhead {
    public:
        explicit BlocksAhead(MoveTree& tree);
        BlocksAhead(const BlocksAhead&) = delete;
        BlocksAhead& operator=(const BlocksAhead&) = delete;
        ~BlocksAhead();

    private:
        MoveTree& m_tree;
        BlockSupply m_nodes;
        BlockSupply m_links;
    };

    // Measuring: work of the lookups since construction, and bytes held by nodes and index.
    TreeWork Work() const { return {m_nodesVisited.Get(), m_index.EntriesVisited()}; }
    std::size_t MemoryBytes() const;

    MoveNode& Node(int index) { return m_nodes[static_cast<std::size_t>(index)]; }
    const MoveNode& Node(int index) const { return m_nodes[static_cast<std::size_t>(index)]; }

    BookOptions options;

    // Weights and likeliness; white is the side that plays the node's move.
    std::int32_t Weight(int node, bool white) const;
    std::int32_t SumWeights(int first, bool white) const;
    std::int32_t MaxWeight(int first, bool white) const;
    int WeightLevel(int max, int weight) const;
    int Likeliness(int first, int node, bool white) const;
    bool IsIncluded(int node, bool white) const;

    // Merging books. What Merge did: nodes it added, nodes of the other book it left out
    // (those no walk reaches: a move that is not legal where it stands, and all below it),
    // and whether the other book's options differ from this one's (this one's stay).
    struct MergeResult {
        int added = 0;
        int leftOut = 0;
        bool otherOptions = false;
    };
    // Adds the other book into this one, by position and move: a node of other is the node
    // of its move in the child list of its parent's position here, found or added as the
    // import adds a move, and its counters add to that node's. Other's nodes go in in the
    // order of their indices, which for a book made by importing is the order in which its
    // games first reached them; so when this book holds the games G and other the games H,
    // both imported from an empty book with the same settings, the result is the book an
    // import of G and then H gives, node for node. A manual weight is taken from other only
    // where this book has none; a node new here takes other's spare values too. Other is
    // left as it was, but its index is built when it has none. Merging a book with itself
    // adds it twice.
    MergeResult Merge(MoveTree& other);

    // Book document file. A failed load leaves this tree unchanged and puts a message into
    // error. A save writes a new file beside the old one and renames it over it, so a failed
    // save leaves the previous file as it was; where no file can be made beside it, the save
    // is refused with the sentence of CannotWriteBeside, unless how.inPlace asks for the
    // book to be written in place then (see TextFile::OpenReplacing). A caller that holds the
    // book's FileLock says so in how.locked: the save then also removes what killed saves
    // of the book left behind.
    [[nodiscard]] bool Load(const String& fileName, String& error);
    [[nodiscard]] bool Save(const String& fileName, String& error) const;
    [[nodiscard]] bool Save(const String& fileName, String& error,
                            const ReplaceOptions& how) const;

    // Compressed book. Returns false when the file could not be written (reported on stderr;
    // error, when given, receives the sentence a window shows: "Cannot write the compressed
    // book NAME: REASON"). recordCount, when given, receives the number of records written.
    // Nodes marked illegal are left out with everything below them (CountIllegalMoves tells
    // how many).
    [[nodiscard]] bool Export(const String& fileName, const String& author, const String& bookName,
                              const String& version, int depth, int* recordCount = nullptr) const;
    [[nodiscard]] bool Export(const String& fileName, const String& author, const String& bookName,
                              const String& version, int depth, String& error,
                              int* recordCount = nullptr) const;
    // Computes the records of the compressed book (depth 0: whole tree) into records; returns N.
    int WriteRecords(std::vector<std::uint16_t>& records, int depth) const;

    // FEN list. Returns false when the file could not be written (reported on stderr; error,
    // when given, receives "Cannot write the FEN file NAME: REASON").
    [[nodiscard]] bool GenerateFEN(int depth, int minGames, const String& fileName) const;
    [[nodiscard]] bool GenerateFEN(int depth, int minGames, const String& fileName,
                                   String& error) const;

    // Editing
    // Deletes the move of the item at path (its last node) from the child list of its
    // position, and with it every node that no line from the root then reaches: the
    // window's Edit > Delete Move and `quarnbook delete`. The move goes for every line that
    // reaches its position, since they share the list. A child list that a transposition
    // shares stays for the lines that still reach it; where the node that walked it (its
    // owner) goes, the first node holding its position that the walk from the root meets
    // now walks it. Every node that stays keeps its counters and its manual weight, those
    // above the move too: the games that went through it were still played there.
    // The nodes that stay are renumbered in their order (the file then holds no node that
    // no line reaches): node indices and paths taken before are void afterwards, so a
    // caller finds its place again by its position (FindFEN), as after Open. Returns the
    // number of nodes deleted, or 0 (and nothing changes) when path is the root item or
    // does not lead through the tree's lists from the root. undo, when given, receives what
    // was deleted and changed.
    int DeleteMove(const SearchPath& path, DeletedMove* undo = nullptr);
    // Puts back what DeleteMove took out (the tree as that deletion left it): the tree is then
    // as before it, node for node. Returns false, changing nothing, when the tree has not the
    // node count the deletion left.
    [[nodiscard]] bool RestoreMove(const DeletedMove& deleted);

    // Tree searches
    static void InitPath(SearchPath& path);
    bool FindNextManual(SearchPath& path) const;
    bool FindNextLost(SearchPath& path) const;
    bool FindFEN(SearchPath& path, const String& fen) const;

private:
    friend class BookLoader;
    friend class TreeDiff;

    // The check hash of a position (see PathLink::check).
    static std::uint32_t CheckHash(const Position& position);

    // Where a node stands in the walks, while the index is valid.
    struct PathLink {
        // The owner (or the root) whose child list holds the node, i.e. its parent in the
        // walks; -1 for the root and for nodes no walk reaches.
        std::int32_t parent = -1;
        std::int32_t depth = -1; // moves from the root; -1 when no walk reaches the node
        // An ancestor farther up (skew-binary jumps: any ancestor is found in a number of
        // steps that grows with the logarithm of the depth); -1 with depth.
        std::int32_t jump = -1;
        // Word 0 of the key of the node's position (KeyLow), which the index does not use:
        // with the index's word it tells positions apart without replaying a node's path
        // from the root.
        std::uint32_t check = 0;
    };

    // The key of the position after node's move, from its path link and index entry (the
    // index must be valid, the node reached by the walks).
    NodeKey KeyOfNode(int node) const;
    // Makes the index usable: rebuilt if there is none, linked if the loader only placed it.
    void EnsureIndex()
    {
        if (!m_index.IsValid() || m_indexUnlinked) MakeIndex();
    }
    void MakeIndex();
    int AddChild(int move, const Position& position, int parent, bool testMove);
    // FindInList that also gives the last node of the list (-1 for an empty one) when move is
    // not in it: where a new node goes.
    int FindInList(int first, int move, int& last) const;
    // The new node of move below parent (from: parent's position, to: the move's); the move is
    // not in parent's list yet, whose last node is last (-1: the list is empty).
    int AddNewChild(int move, const NodeKey& from, const NodeKey& to, int parent, int last);
    // Drops the path links of every node (the index is rebuilt before they are used again).
    void ResetLinks();
    // Puts node n into parent's list in the walks (parent -1: no walk reaches it).
    void SetParent(int n, int parent);
    // The ancestor of node at the given depth (at most node's depth; node reached by walks).
    int AncestorAt(int node, int depth) const;
    // FindNode that also tells whether the index holds any entry with the position's key word
    // (true, too, for the start position, which is answered without the index).
    int FindNode(const NodeKey& key, bool& keyIndexed);
    void LinkFirstChild(const NodeKey& target, int n);
    // True when the walk that looks for target would reach node and find it there: node is
    // linked to the root through owners, no node above it holds target, and node's position
    // equals target (key and check). The walk's pawn pruning never stops it short of a node
    // of the target, since pawns never go back along a line of legal moves.
    bool WalkMeets(int node, const NodeKey& target) const;
    // True when a depth-first walk meets a before b.
    bool WalkedBefore(int a, int b);

    // Held in blocks so that growing never copies the nodes nor holds them twice.
    BlockArray<MoveNode> m_nodes;
    int m_nodeCount = 0;
    Hash m_index;
    // The index holds the entries of every node (placed by the loader) but they are linked
    // only when it is first used: a book opened to be read needs no lookups.
    bool m_indexUnlinked = false;
    BlockArray<PathLink> m_links;
    bool m_hasIllegal = false;
    // The node inserted last into the index when no other entry had its key word then; -1
    // otherwise. Its key is known to be single without scanning its chain, which saves the
    // count when the next move of a new line is added below it.
    int m_soleEntry = -1;
    WorkCount m_nodesVisited;
};
