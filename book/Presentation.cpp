#include "book/Presentation.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>
#include <utility>

#include "chess/Move.h"
#include "chess/SanText.h"

namespace {
int Count(const SearchPath& path) { return path.empty() ? 0 : std::max(path[0], 0); }

int ItemNode(const SearchPath& path) { return path[static_cast<std::size_t>(Count(path))]; }

void Append(std::string& s, std::int64_t v) { s += std::to_string(v); }

// Half-moves played once the item's move is made: the root item is the start position. Every
// move passes the turn, so the side to move and the move number follow from the depth alone,
// without replaying the moves (which would make a label cost as much as the line is long).
int PliesAfter(const SearchPath& path) { return std::max(Count(path) - 1, 0); }

// Whether the item's move goes into the compressed book: the inclusion rule, and no move on
// its path marked illegal (the export leaves out what lies below such a move).
bool Included(const MoveTree& tree, const SearchPath& path, bool byWhite,
              const NodeInclusion& included)
{
    const int node = path[static_cast<std::size_t>(Count(path))];
    if (!(included ? included(node, byWhite) : tree.IsIncluded(node, byWhite))) return false;
    if (!tree.HasIllegalMoves()) return true;
    for (int i = 2; i < Count(path); ++i)
        if (tree.Node(path[static_cast<std::size_t>(i)]).illegal) return false;
    return true;
}
bool WhiteToMoveAfter(const SearchPath& path) { return PliesAfter(path) % 2 == 0; }
// Whether White made the item's move: White is to move at its parent. Told from the count,
// so that a deep item costs no copy of its path.
bool MadeByWhite(const SearchPath& path) { return std::max(Count(path) - 2, 0) % 2 == 0; }

// Engine score with one colour: half a point per draw, a point per win, in percent.
void AppendScore(std::string& s, std::int32_t wins, std::int32_t draws, std::int64_t games)
{
    Append(s, (static_cast<std::int64_t>(draws) + 2 * static_cast<std::int64_t>(wins)) * 100 /
                  (2 * games));
    s += "%";
}

std::int64_t Sum3(std::int32_t a, std::int32_t b, std::int32_t c)
{
    return static_cast<std::int64_t>(a) + b + c;
}
}  // namespace

bool ReplayTo(const MoveTree& tree, const SearchPath& path, Position& position)
{
    position.SetStart();
    bool legal = true;
    for (int i = 2; i <= Count(path); ++i) {
        const int move = tree.Node(path[static_cast<std::size_t>(i)]).move;
        // A move from a file is made only when it is legal here; from the first one that is
        // not, the board stays and only the turn passes.
        legal = legal && position.IsLegalMove(move);
        if (legal) {
            position.DoMove(move);
        } else {
            position.whiteToMove ^= 1;
            ++position.ply;
        }
    }
    return legal;
}

std::int32_t ItemWeight(const MoveTree& tree, const SearchPath& path)
{
    if (Count(path) == 0) return 0;
    return tree.Weight(ItemNode(path), MadeByWhite(path));
}

std::int32_t ManualWeightFor(const MoveTree& tree, const SearchPath& path, std::int32_t shown)
{
    if (Count(path) == 0) return 0;
    const std::int64_t corrected =
        static_cast<std::int64_t>(tree.Node(ItemNode(path)).manualWeight) + shown -
        ItemWeight(tree, path);
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(corrected, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
}

bool SetItemWeight(MoveTree& tree, const SearchPath& path, std::int32_t shown)
{
    if (Count(path) == 0) return false;
    const std::int32_t manual = ManualWeightFor(tree, path, shown);
    std::int32_t& kept = tree.Node(ItemNode(path)).manualWeight;
    if (manual == kept) return false;
    kept = manual;
    return true;
}

int ItemLikeliness(const MoveTree& tree, const SearchPath& path)
{
    if (Count(path) == 0) return 0;
    const int parentNode = Count(path) >= 2 ? path[static_cast<std::size_t>(Count(path) - 1)] : 0;
    return tree.Likeliness(tree.FirstChild(parentNode), ItemNode(path), MadeByWhite(path));
}

String ItemLabel(const MoveTree& tree, const SearchPath& path)
{
    return ItemLabel(tree, path, nullptr);
}

String ItemLabel(const MoveTree& tree, const SearchPath& path, const NodeInclusion& included)
{
    const int index = ItemNode(path);
    const MoveNode& n = tree.Node(index);
    const bool byWhite = !WhiteToMoveAfter(path);  // Black to move: the move was White's

    std::string s;
    if (index == 0) {
        s += "Start ";
    } else {
        if (byWhite) {
            Append(s, PliesAfter(path) / 2 + 1);
            s += ".";
        }
        s += n.MoveText().c_str();
        s += " ";
    }
    s += "[G:";
    Append(s, n.Games());
    s += "]";
    if (index != 0) {
        s += "[L:";
        Append(s, ItemLikeliness(tree, path));
        s += "%] ";
    }
    const std::int64_t gW = Sum3(n.engineWinsAsWhite, n.engineDrawsAsWhite, n.engineLossesAsWhite);
    const std::int64_t gB = Sum3(n.engineWinsAsBlack, n.engineDrawsAsBlack, n.engineLossesAsBlack);
    if (gW + gB != 0) {
        s += "[E:";
        Append(s, static_cast<std::int64_t>(n.engineWinsAsWhite) + n.engineWinsAsBlack);
        s += ":";
        Append(s, static_cast<std::int64_t>(n.engineDrawsAsWhite) + n.engineDrawsAsBlack);
        s += ":";
        Append(s, static_cast<std::int64_t>(n.engineLossesAsWhite) + n.engineLossesAsBlack);
        s += "][W:";
        if (gW < 1)
            s += "-";
        else
            AppendScore(s, n.engineWinsAsWhite, n.engineDrawsAsWhite, gW);
        if (gB < 1) {
            s += " B:-";
        } else {
            s += " B:";
            AppendScore(s, n.engineWinsAsBlack, n.engineDrawsAsBlack, gB);
        }
        s += "]";
    }
    if (Included(tree, path, byWhite, included)) s += "[I]";
    return String(s.c_str());
}

String ItemInfoTip(const MoveTree& tree, const SearchPath& path)
{
    return ItemInfoTip(tree, path, nullptr);
}

String ItemInfoTip(const MoveTree& tree, const SearchPath& path, const NodeInclusion& included)
{
    const int index = ItemNode(path);
    const MoveNode& n = tree.Node(index);
    std::string s;
    if (index != 0) {
        s += "Move: ";
        s += n.MoveText().c_str();
        s += "\n";
    }
    s += "Games: ";
    Append(s, n.Games());
    s += "\nLikelyness: ";
    Append(s, ItemLikeliness(tree, path));
    s += "%\nWhite: ";
    Append(s, n.whiteWins);
    s += "\nDraws: ";
    Append(s, n.draws);
    s += "\nBlack: ";
    Append(s, n.blackWins);
    s += "\nEngine Wins: {W:";
    Append(s, n.engineWinsAsWhite);
    s += " B:";
    Append(s, n.engineWinsAsBlack);
    s += "}\nEngine Draw: {W:";
    Append(s, n.engineDrawsAsWhite);
    s += " B:";
    Append(s, n.engineDrawsAsBlack);
    s += "}\nEngine Loss: {W:";
    Append(s, n.engineLossesAsWhite);
    s += " B:";
    Append(s, n.engineLossesAsBlack);
    s += "}";
    s += Included(tree, path, !WhiteToMoveAfter(path), included) ? "\nIncluded in qcb"
                                                       : "\nNot included in qcb";
    return String(s.c_str());
}

String StatisticText(const MoveNode& node)
{
    std::string s = "White:";
    Append(s, node.whiteWins);
    s += "  Draws:";
    Append(s, node.draws);
    s += "  Black:";
    Append(s, node.blackWins);
    return String(s.c_str());
}

String ResultsText(const MoveNode& node)
{
    std::string s = "White: {W:";
    Append(s, node.engineWinsAsWhite);
    s += " D:";
    Append(s, node.engineDrawsAsWhite);
    s += " L:";
    Append(s, node.engineLossesAsWhite);
    s += "}  Black: {W:";
    Append(s, node.engineWinsAsBlack);
    s += " D:";
    Append(s, node.engineDrawsAsBlack);
    s += " L:";
    Append(s, node.engineLossesAsBlack);
    s += "}";
    return String(s.c_str());
}

String MovesText(const MoveTree& tree, const SearchPath& path)
{
    // The item at path index i (i >= 2) is ply i - 2 counted from the root.
    std::string s;
    for (int i = 2; i <= Count(path); ++i) {
        const int plies = i - 2;
        if (!s.empty()) s += " ";
        if (plies % 2 == 0) {
            Append(s, plies / 2 + 1);
            s += ". ";
        }
        s += tree.Node(path[static_cast<std::size_t>(i)]).MoveText().c_str();
    }
    return String(s.c_str());
}

String SanLineText(const MoveTree& tree, const SearchPath& path, bool compact)
{
    std::string s;
    Position position;
    bool legal = true;
    for (int i = 2; i <= Count(path); ++i) {
        const int plies = i - 2;
        if (!s.empty()) s += " ";
        if (plies % 2 == 0) {
            Append(s, plies / 2 + 1);
            s += compact ? "." : ". ";
        }
        const MoveNode& node = tree.Node(path[static_cast<std::size_t>(i)]);
        legal = legal && !node.illegal && position.IsLegalMove(node.move);
        if (legal) {
            s += SanText(position, node.move);
            position.DoMove(node.move);
        } else {
            s += node.MoveText().c_str();
        }
    }
    return String(s.c_str());
}

int ItemResults::Score() const
{
    const std::int64_t games = Games();
    if (games <= 0) return -1;
    return static_cast<int>((200 * wins + 100 * draws + games) / (2 * games));
}

ItemResults ResultsOf(const MoveTree& tree, const SearchPath& path)
{
    ItemResults r;
    if (Count(path) < 1) return r;
    const MoveNode& n = tree.Node(ItemNode(path));
    const bool white = Count(path) == 1 || MadeByWhite(path);
    r.wins = white ? n.whiteWins : n.blackWins;
    r.losses = white ? n.blackWins : n.whiteWins;
    r.draws = n.draws;
    // The engine's games as White and as Black, seen from the side of the move.
    const std::int64_t whiteWon = std::int64_t{n.engineWinsAsWhite} + n.engineLossesAsBlack;
    const std::int64_t blackWon = std::int64_t{n.engineWinsAsBlack} + n.engineLossesAsWhite;
    r.engineWins = white ? whiteWon : blackWon;
    r.engineLosses = white ? blackWon : whiteWon;
    r.engineDraws = std::int64_t{n.engineDrawsAsWhite} + n.engineDrawsAsBlack;
    return r;
}

SearchPath OtherPath(const MoveTree& tree, const SearchPath& path)
{
    if (Count(path) < 2) return {};
    const int node = ItemNode(path);
    for (int holder : tree.HoldersOf(node)) {
        if (holder == node) continue;
        SearchPath other = tree.WalkPathOf(holder);
        if (!other.empty() && other != path) return other;
    }
    return {};
}

namespace {
// A word of movetext without what is not a move: a move number in front ("12." or "12...",
// alone or glued to the move) and marks behind ("!", "?"). Empty for a number alone and for
// a result.
std::string MoveWord(const std::string& word)
{
    if (word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*") return {};
    std::size_t begin = 0;
    while (begin < word.size() && word[begin] >= '0' && word[begin] <= '9') ++begin;
    if (begin > 0 && begin < word.size() && word[begin] == '.') {
        while (begin < word.size() && word[begin] == '.') ++begin;
    } else {
        begin = 0; // digits not followed by a dot belong to no number
    }
    std::size_t end = word.size();
    while (end > begin && (word[end - 1] == '!' || word[end - 1] == '?')) --end;
    return word.substr(begin, end - begin);
}
} // namespace

bool FindSanLine(const MoveTree& tree, const std::string& text, SearchPath& path, String& error)
{
    SearchPath found{1, 0};
    Position position;
    std::string line; // the moves read so far, as PGN writes them
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        std::size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        const std::string san = MoveWord(text.substr(at, end - at));
        at = end;
        if (san.empty()) continue;
        int move = 0;
        if (!ReadSanMove(position, san, move, error)) return false;
        const int node = tree.FindInList(tree.FirstChild(found.back()), move);
        if (node == -1) {
            error = ("the book has no move " + san + " after " +
                     (line.empty() ? std::string("the start") : line))
                        .c_str();
            return false;
        }
        const int plies = found[0] - 1;
        if (!line.empty()) line += " ";
        if (plies % 2 == 0) line += std::to_string(plies / 2 + 1) + ". ";
        line += SanText(position, move);
        position.DoMove(move);
        found.push_back(node);
        ++found[0];
    }
    if (found[0] == 1) {
        error = "no move";
        return false;
    }
    path = std::move(found);
    return true;
}

void SortSiblings(std::vector<std::int32_t>& items, std::vector<std::int32_t> keys)
{
    for (std::size_t p = 0; p < items.size(); ++p) {
        std::size_t q = p;
        std::int32_t best = 0;
        for (std::size_t j = p; j < items.size(); ++j) {
            if (keys[j] > best) {
                best = keys[j];
                q = j;
            }
        }
        std::swap(items[p], items[q]);
        std::swap(keys[p], keys[q]);
    }
}

std::vector<std::int32_t> ChildItems(const MoveTree& tree, const SearchPath& parent,
                                     bool orderByGames)
{
    return ChildItems(tree, ItemNode(parent), Count(parent), orderByGames);
}

std::vector<std::int32_t> ChildItems(const MoveTree& tree, int parentNode, int parentCount,
                                     bool orderByGames)
{
    std::vector<std::int32_t> items, keys;
    // The children's likeliness as ItemLikeliness gives it, without a copy of the path for
    // them: the parent's node and the side that moves there are all it needs.
    const int first = tree.FirstChild(parentNode);
    const bool white = std::max(parentCount - 1, 0) % 2 == 0;
    for (int n = first; n != -1; n = tree.NextSibling(n)) {
        items.push_back(n);
        keys.push_back(orderByGames ? tree.Node(n).Games() : tree.Likeliness(first, n, white));
    }
    SortSiblings(items, std::move(keys));
    return items;
}

bool PathFits(const MoveTree& tree, const SearchPath& path)
{
    if (path.empty() || path[0] < 1 || static_cast<std::size_t>(path[0]) >= path.size() ||
        path[1] != 0)
        return false;
    for (int i = 2; i <= path[0]; ++i) {
        const int above = path[static_cast<std::size_t>(i - 1)];
        const int node = path[static_cast<std::size_t>(i)];
        if (node <= 0 || node >= tree.NodeCount()) return false;
        if (above != 0 && !tree.Node(above).owner) return false;
        int n = tree.FirstChild(above);
        while (n != -1 && n != node) n = tree.NextSibling(n);
        if (n == -1) return false;
    }
    return true;
}
