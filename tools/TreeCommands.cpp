// quarnbook show / weight / delete / pgn / stats: the jobs of the book's tree view, from a
// line of moves or a position on. The labels, weights and likeliness are the model's
// (book/Presentation.h), as the window shows them.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "book/MoveTree.h"
#include "book/Presentation.h"
#include "chess/Move.h"
#include "chess/Position.h"
#include "chess/SanText.h"
#include "core/FileLock.h"
#include "core/String.h"
#include "core/TextError.h"
#include "tools/Command.h"

namespace {

// A move as the user types it: "1.e4", "12...Nf6" and "e4" are the move e4; "1." and "12..."
// alone are none (empty).
std::string WithoutNumber(const std::string& token)
{
    std::size_t i = 0;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
    if (i == 0 || i == token.size() || token[i] != '.') return token;
    while (i < token.size() && token[i] == '.') ++i;
    return token.substr(i);
}

// "1.e4 e5 2.Nf3": moves in SAN from the start, as the user types them.
std::string LineText(const std::vector<std::string>& sans)
{
    std::string text;
    for (std::size_t i = 0; i < sans.size(); ++i) {
        if (i) text += ' ';
        if (i % 2 == 0) text += std::to_string(i / 2 + 1) + ".";
        text += sans[i];
    }
    return text;
}

// The place a tree command starts from: the item at the end of a line of moves from the start
// position, or the node of a position.
struct Place {
    SearchPath path{1, 0};
    Position position;                 // after the item's move
    std::vector<std::string> line;     // the moves from the start in SAN
    bool known = true;                 // false below a move that is not legal where it stands
};

// Follows sans from the start through the book. False after reporting when a move cannot be
// read or the book does not hold it there.
bool PlaceOfLine(const char* command, const MoveTree& tree, const std::vector<std::string>& sans,
                 Place& place)
{
    place.position.SetStart();
    for (const std::string& token : sans) {
        const std::string san = WithoutNumber(token);
        if (san.empty()) continue;
        int move = 0;
        try {
            move = place.position.ReadSAN(san.c_str());
        } catch (const TextError& e) {
            Fail(command, token + ": " + e.text + " (after " +
                              (place.line.empty() ? "the start" : LineText(place.line)) + ")");
            return false;
        }
        const int node = tree.FindInList(tree.FirstChild(place.path.back()), move);
        if (node == -1) {
            Fail(command, "the book has no move " + san + " after " +
                              (place.line.empty() ? "the start" : LineText(place.line)));
            return false;
        }
        place.line.push_back(SanText(place.position, move));
        place.position.DoMove(move);
        place.path.push_back(node);
        ++place.path[0];
    }
    return true;
}

// The node of the position given in FEN, as Find FEN finds it. False after reporting when the
// book does not hold it.
bool PlaceOfFen(const char* command, MoveTree& tree, const std::string& fen, Place& place)
{
    SearchPath path;
    MoveTree::InitPath(path);
    if (!tree.FindFEN(path, fen.c_str())) {
        Position target;
        const char* why = "";
        if (!target.SetFEN(fen.c_str(), &why))
            Fail(command, "'" + fen + "' is not a position in FEN: " + why);
        else
            Fail(command, "the book does not hold the position " + fen);
        return false;
    }
    place.path = path;
    place.position.SetStart();
    for (int i = 2; i <= path[0]; ++i) {
        const int move = tree.Node(path[static_cast<std::size_t>(i)]).move;
        place.line.push_back(SanText(place.position, move));
        place.position.DoMove(move);
    }
    return true;
}

// The place of a command that takes either moves or --fen.
bool FindPlace(const char* command, MoveTree& tree, const std::vector<std::string>& sans,
               const std::string& fen, Place& place, int& status)
{
    if (!sans.empty() && !fen.empty()) {
        status = Fail(command, "give either moves or --fen, not both", ExitUsage);
        return false;
    }
    const bool found = fen.empty() ? PlaceOfLine(command, tree, sans, place)
                                   : PlaceOfFen(command, tree, fen, place);
    if (!found) status = ExitFailed;
    return found;
}

// --- show ------------------------------------------------------------------------------------

struct ShowArguments {
    std::string book, fen;
    std::vector<std::string> moves;
    int depth = 2;
    std::string order = "games";
    bool san = false, tips = false;
};

// Levels indented; deeper items stay at this indent and say their ply.
constexpr int IndentLevels = 12;
// A line of at most this many moves is named by its moves where a transposition refers to
// it, a longer one by its line of the output (so that a reference costs little).
constexpr std::size_t NamedPlies = 16;

// Prints the tree below the start item depth levels deep, in the view's order. A child list
// shared by transpositions is printed where the walk first opens it; wherever the walk meets
// it again the item says where it stands instead ("= transposition, see 1.d4 Nf6 2.c4"),
// so the output grows with the positions shown, not with the lines leading to them. The
// levels being walked are held on an explicit stack: a book can be deeper than the call
// stack allows.
class TreePrinter {
public:
    TreePrinter(const MoveTree& tree, const ShowArguments& a) : m_tree(tree), m_a(a) {}

    void Print(Place& start)
    {
        m_path = start.path;
        m_line = start.line;
        m_position = start.position;
        struct Level {
            std::vector<int> children;
            std::size_t next = 0;
            int oldCastling = 0, oldEpFile = -1;
            bool known = true;  // the position before the level's moves is known
        };
        std::vector<Level> open;
        if (PrintItem(0) && m_a.depth > 0)
            open.push_back({ChildItems(m_tree, m_path, m_a.order == "games"), 0, 0, -1,
                            start.known});
        while (!open.empty()) {
            Level& level = open.back();
            if (level.next == level.children.size()) {
                const Level done = std::move(level);
                open.pop_back();
                // The level of the start item's moves ends the walk; any other ends the list
                // of a move made on the way down.
                if (!open.empty()) Up(done.known, done.oldCastling, done.oldEpFile);
                continue;
            }
            const int child = level.children[level.next++];
            const bool known = level.known;
            const MoveNode& n = m_tree.Node(child);
            // A move that is not legal where it stands has no position below it.
            const bool legal = known && !n.illegal && m_position.IsLegalMove(n.move);
            Level next{{}, 0, m_position.castling, m_position.epFile, legal};
            m_line.push_back(legal ? SanText(m_position, n.move) : MoveText(n.move).c_str());
            if (legal) m_position.DoMove(n.move);
            m_path.push_back(child);
            ++m_path[0];
            const int shown = static_cast<int>(open.size());
            if (PrintItem(shown) && shown < m_a.depth) {
                next.children = ChildItems(m_tree, m_path, m_a.order == "games");
                open.push_back(std::move(next));
                continue;
            }
            Up(legal, next.oldCastling, next.oldEpFile);
        }
    }

private:
    // Takes the last move of the path back.
    void Up(bool made, int oldCastling, int oldEpFile)
    {
        if (made) m_position.UndoMove(m_tree.Node(m_path.back()).move, oldCastling, oldEpFile);
        m_path.pop_back();
        --m_path[0];
        m_line.pop_back();
    }

    // Prints the item of the path at level; true when its children are to follow (its list
    // was not printed before).
    bool PrintItem(int level)
    {
        const int node = m_path.back();
        const MoveNode& n = m_tree.Node(node);
        std::string label = ItemLabel(m_tree, m_path).c_str();
        if (m_a.san && node != 0) {
            const std::string from = MoveText(n.move).c_str();
            const std::size_t at = label.find(from);
            if (at != std::string::npos) label.replace(at, from.size(), m_line.back());
        }
        if (m_a.tips && node != 0 && n.Games() > 0) {
            // The score of the side that made the move: a point a win, half a point a draw.
            const bool white = m_path[0] % 2 == 0;
            const std::int64_t wins = white ? n.whiteWins : n.blackWins;
            const std::int64_t games = n.Games();
            label += " Score: " + std::to_string((2 * wins + n.draws) * 100 / (2 * games)) + "%";
        }
        bool expand = true;
        if (n.firstChild != -1) {
            const auto seen = m_printed.find(n.firstChild);
            if (seen != m_printed.end()) {
                label += " = transposition, see " + seen->second;
                expand = false;
            } else if (level < m_a.depth) {
                m_printed.emplace(n.firstChild, Reference());
            }
        }
        ++m_lines;
        const int indent = 2 * std::min(level, IndentLevels);
        std::string text(static_cast<std::size_t>(indent), ' ');
        if (level > IndentLevels) text += "(ply " + std::to_string(m_path[0] - 1) + ") ";
        text += label;
        std::printf("%s\n", text.c_str());
        if (m_a.tips) {
            const std::string tip = ItemInfoTip(m_tree, m_path).c_str();
            std::size_t start = 0;
            while (start <= tip.size()) {
                std::size_t end = tip.find('\n', start);
                if (end == std::string::npos) end = tip.size();
                std::printf("%*s%s\n", indent + 4, "", tip.substr(start, end - start).c_str());
                ++m_lines;
                start = end + 1;
            }
        }
        return expand;
    }

    // How a later reference names the item just printed.
    std::string Reference() const
    {
        if (m_line.empty()) return "the start position";
        if (m_line.size() <= NamedPlies) return LineText(m_line);
        return "line " + std::to_string(m_lines + 1) + " (ply " + std::to_string(m_line.size()) +
               ")";
    }

    const MoveTree& m_tree;
    const ShowArguments& m_a;
    SearchPath m_path;
    std::vector<std::string> m_line;
    Position m_position;
    std::unordered_map<int, std::string> m_printed;  // list head -> where it was printed
    long long m_lines = 0;
};

int RunShow(const ShowArguments& a)
{
    MoveTree tree;
    if (!LoadBook("show", a.book, tree)) return ExitFailed;
    Place place;
    int status = 0;
    if (!FindPlace("show", tree, a.moves, a.fen, place, status)) return status;
    TreePrinter(tree, a).Print(place);
    return ExitDone;
}

CommandRun SetUpShow(CLI::App& command)
{
    auto a = std::make_shared<ShowArguments>();
    AddArgument(command, "BOOK", a->book, "the book");
    AddArguments(command, "SAN", a->moves, "start after these moves (1.e4 e5 or e4 e5)");
    AddValue(command, "--fen", "FEN", a->fen, "start at this position (one argument)");
    AddNumber(command, "--depth", "D", a->depth, 0, INT_MAX, "levels of moves shown (2)");
    command.add_flag("--san", a->san, "moves in SAN (1.e4 c5 2.Nf3), not e2e4");
    AddChoice(command, "--order", a->order, {"games", "likeliness"},
              "the order of the moves of a position (games)");
    command.add_flag("--tips", a->tips, "the mover's score, and each move's tip below");
    return [a] { return RunShow(*a); };
}

const CommandRegistrar showCommand{
    CommandGroup::Books, "show",
    "BOOK [SAN...] [--fen FEN] [--depth D] [--san] [--order games|likeliness] [--tips]",
    "print the book as the tree view shows it", SetUpShow,
    "Prints the tree as the tree view shows it expanded D moves deep, from the start\n"
    "position, from the end of the moves given or from the --fen position: one label\n"
    "a line, two spaces of indent a level, the moves of a position ordered by games\n"
    "or by likeliness. Past 12 levels the indent stays and each line starts with its\n"
    "ply. The moves of a position reached again by another move order are shown\n"
    "once; where it is met again the line says \"= transposition, see\" and where.\n"
    "--tips adds the score of the side that made the move (a point a win, half a\n"
    "point a draw) and prints each move's tip below it, indented four more spaces."};

}  // namespace
