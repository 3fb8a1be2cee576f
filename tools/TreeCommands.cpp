// quarnbook show / weight / delete / pgn / stats: the jobs of the book's tree view, from a
// line of moves or a position on. The labels, weights and likeliness are the model's
// (book/Presentation.h), as the window shows them.

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "book/MoveTree.h"
#include "book/Presentation.h"
#include "chess/Move.h"
#include "chess/Position.h"
#include "chess/SanText.h"
#include "core/FileFailure.h"
#include "core/FileLock.h"
#include "core/String.h"
#include "core/TextError.h"
#include "core/TextFile.h"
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

// How a reference names a line: by its moves when it is short, otherwise by its last moves
// and its ply, so that a reference stays short however deep the line.
std::string PlyReference(const std::vector<std::string>& sans)
{
    constexpr std::size_t Named = 16, Shown = 4;
    if (sans.empty()) return "the start position";
    if (sans.size() <= Named) return LineText(sans);
    std::string text = "...";
    for (std::size_t i = sans.size() - Shown; i < sans.size(); ++i) {
        text += ' ';
        if (i % 2 == 0 || i == sans.size() - Shown)
            text += std::to_string(i / 2 + 1) + (i % 2 == 0 ? "." : "...");
        text += sans[i];
    }
    return text + " (ply " + std::to_string(sans.size()) + ")";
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

// --- weight -----------------------------------------------------------------------------------

struct WeightArguments {
    std::string book;
    std::vector<std::string> moves;
    int set = 0, shown = 0;
    bool clear = false, inPlace = false;
    CLI::Option* setOption = nullptr;
    CLI::Option* shownOption = nullptr;
};

int RunWeight(const WeightArguments& a)
{
    const char* cmd = "weight";
    const bool set = a.setOption->count() > 0, shown = a.shownOption->count() > 0;
    if (set + shown + a.clear != 1)
        return Fail(cmd, "needs one of --set W, --shown W, --clear", ExitUsage);
    FileLock lock;
    if (!LockBook(cmd, a.book, lock)) return ExitFailed;
    MoveTree tree;
    if (!LoadBook(cmd, a.book, tree)) return ExitFailed;
    Place place;
    int status = 0;
    if (!FindPlace(cmd, tree, a.moves, "", place, status)) return status;
    std::int32_t& manual = tree.Node(place.path.back()).manualWeight;
    const std::int32_t before = manual;
    if (set) manual = a.set;
    if (a.clear) manual = 0;
    if (shown) (void)SetItemWeight(tree, place.path, a.shown);  // false: nothing to change
    if (manual != before && !SaveBook(cmd, a.book, tree, a.inPlace, status)) return status;
    std::printf("%s  Weight: %d  Likeliness: %d%%  Manual: %d\n", LineText(place.line).c_str(),
                ItemWeight(tree, place.path), ItemLikeliness(tree, place.path), manual);
    return ExitDone;
}

CommandRun SetUpWeight(CLI::App& command)
{
    auto a = std::make_shared<WeightArguments>();
    AddArgument(command, "BOOK", a->book, "the book");
    AddArguments(command, "SAN", a->moves, "the line whose last move gets the weight", true);
    a->setOption = AddNumber(command, "--set", "W", a->set, INT_MIN, INT_MAX,
                             "set the manual weight to W");
    a->shownOption = AddNumber(command, "--shown", "W", a->shown, INT_MIN, INT_MAX,
                               "make the move show weight W, as the window's\nWeight field does");
    command.add_flag("--clear", a->clear, "clear the manual weight");
    command.add_flag("--in-place", a->inPlace, "write the book itself if need be");
    return [a] { return RunWeight(*a); };
}

// --- delete -----------------------------------------------------------------------------------

struct DeleteArguments {
    std::string book;
    std::vector<std::string> moves;
    bool quiet = false, inPlace = false;
};

int RunDelete(const DeleteArguments& a)
{
    const char* cmd = "delete";
    FileLock lock;
    if (!LockBook(cmd, a.book, lock)) return ExitFailed;
    MoveTree tree;
    if (!LoadBook(cmd, a.book, tree)) return ExitFailed;
    Place place;
    int status = 0;
    if (!FindPlace(cmd, tree, a.moves, "", place, status)) return status;
    const int deleted = tree.DeleteMove(place.path);
    if (!SaveBook(cmd, a.book, tree, a.inPlace, status)) return status;
    if (!a.quiet)
        std::printf("deleted %s: %d nodes, %d left\n", LineText(place.line).c_str(), deleted,
                    tree.NodeCount());
    return ExitDone;
}

CommandRun SetUpDelete(CLI::App& command)
{
    auto a = std::make_shared<DeleteArguments>();
    AddArgument(command, "BOOK", a->book, "the book");
    AddArguments(command, "SAN", a->moves, "the line whose last move goes", true);
    AddQuiet(command, a->quiet);
    command.add_flag("--in-place", a->inPlace, "write the book itself if need be");
    return [a] { return RunDelete(*a); };
}

// --- pgn --------------------------------------------------------------------------------------

struct PgnArguments {
    std::string book, output;
    std::vector<std::string> moves;
    int depth = 0, minGames = 0;
    bool counted = false, variations = false, quiet = false;
};

// The words of a PGN game's text, broken into lines of at most 79 characters.
class MoveTextLines {
public:
    explicit MoveTextLines(std::function<void(const std::string&)> out) : m_out(std::move(out)) {}
    void Put(const std::string& word)
    {
        if (!m_row.empty() && m_row.size() + 1 + word.size() > 79) {
            m_out(m_row + "\n");
            m_row.clear();
        }
        if (!m_row.empty() && m_row.back() != '(' && word != ")") m_row += ' ';
        m_row += word;
    }
    // A move with its number (Black's too: every move has a comment) and its counters.
    void Move(int ply, const std::string& san, const MoveNode& n)
    {
        Put(std::to_string(ply / 2 + 1) + (ply % 2 == 0 ? "." : "..."));
        Put(san);
        Put("{G:" + std::to_string(n.Games()));
        Put("W:" + std::to_string(n.whiteWins));
        Put("D:" + std::to_string(n.draws));
        Put("B:" + std::to_string(n.blackWins) + "}");
    }
    void End() { m_out(m_row + "\n\n"); m_row.clear(); }

private:
    std::function<void(const std::string&)> m_out;
    std::string m_row;
};

void PutTags(const std::function<void(const std::string&)>& out, const char* result)
{
    out(std::string("[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
                    "[White \"?\"]\n[Black \"?\"]\n[Result \"") +
        result + "\"]\n\n");
}

// The result most games of a move had; * for none (a game without a result is not imported).
const char* MostResult(const MoveNode& n)
{
    return n.Games() == 0                                    ? "*"
           : n.draws >= n.whiteWins && n.draws >= n.blackWins ? "1/2-1/2"
           : n.whiteWins >= n.blackWins                       ? "1-0"
                                                              : "0-1";
}

// Writes the book's lines as one game: at each position the move most games took is the main
// line and the others are variations, each list written once (a transposition's variation
// ends with a comment saying where its list was written). Tasks on an explicit stack stand
// for the calls a recursive writer would make.
long long WriteVariations(const MoveTree& tree, const PgnArguments& a, const Place& start,
                          const std::function<void(const std::string&)>& out)
{
    MoveTextLines text(out);
    PutTags(out, MostResult(tree.Node(start.path.back())));
    for (std::size_t i = 0; i < start.line.size(); ++i)
        text.Move(static_cast<int>(i), start.line[i],
                  tree.Node(start.path[static_cast<std::size_t>(i) + 2]));
    enum class Kind { Move, Expand, Open, Close };
    struct Task {
        Kind kind;
        int node;
        Position position;  // Move: before the move; Expand: after it
        int ply;            // Move: the move's; Expand: the plies made
    };
    const auto startPlies = static_cast<int>(start.line.size());
    auto childrenOf = [&](int node) {
        std::vector<int> children;
        for (int c = tree.FirstChild(node); c != -1; c = tree.NextSibling(c))
            if (!tree.Node(c).illegal && tree.Node(c).Games() >= a.minGames) children.push_back(c);
        std::stable_sort(children.begin(), children.end(), [&tree](int x, int y) {
            return tree.Node(x).Games() > tree.Node(y).Games();
        });
        return children;
    };
    // List head -> the node that writes it and its line. The variations come before the main
    // line goes on in the text, but where a variation meets a position of the main line, the
    // main line is to go on: so a first walk, the main move first at every position, names
    // the node that writes each list.
    struct Claim {
        int node;
        std::string line;
    };
    std::unordered_map<int, Claim> written;
    {
        struct Frame {
            int node;
            Position after;      // the position after the node's move
            std::size_t plies;   // moves from the start to it
            std::string san;     // its move (none for the place the game starts at)
        };
        std::vector<std::string> line = start.line;
        std::vector<Frame> stack{{start.path.back(), start.position, line.size(), ""}};
        while (!stack.empty()) {
            Frame f = std::move(stack.back());
            stack.pop_back();
            if (!f.san.empty()) {
                line.resize(f.plies - 1);
                line.push_back(f.san);
            }
            const MoveNode& n = tree.Node(f.node);
            if (n.firstChild == -1 || written.count(n.firstChild)) continue;
            if (a.depth > 0 && static_cast<int>(f.plies) - startPlies >= a.depth) continue;
            written.emplace(n.firstChild, Claim{f.node, PlyReference(line)});
            const std::vector<int> children = childrenOf(f.node);
            for (auto c = children.rbegin(); c != children.rend(); ++c) {
                Position after = f.after;
                const int move = tree.Node(*c).move;
                const std::string san = SanText(after, move);
                after.DoMove(move);
                stack.push_back({*c, after, f.plies + 1, san});
            }
        }
    }
    std::vector<Task> tasks;
    tasks.push_back({Kind::Expand, start.path.back(), start.position, startPlies});
    long long moves = 0;
    while (!tasks.empty()) {
        Task task = std::move(tasks.back());
        tasks.pop_back();
        if (task.kind == Kind::Open) {
            text.Put("(");
            continue;
        }
        if (task.kind == Kind::Close) {
            text.Put(")");
            continue;
        }
        const MoveNode& n = tree.Node(task.node);
        if (task.kind == Kind::Move) {
            text.Move(task.ply, SanText(task.position, n.move), n);
            ++moves;
            continue;
        }
        // Expand: the moves after the node, unless the depth is reached or its list was
        // written before.
        if (n.firstChild == -1 || (a.depth > 0 && task.ply - startPlies >= a.depth)) continue;
        const auto claim = written.find(n.firstChild);
        if (claim == written.end()) continue;
        if (claim->second.node != task.node) {
            text.Put("{= transposition, see");
            text.Put(claim->second.line + "}");
            continue;
        }
        const std::vector<int> children = childrenOf(task.node);
        if (children.empty()) continue;
        // In writing order: the main move, each other move as a variation with what follows
        // it, then what follows the main move. Pushed the other way round.
        auto after = [&](int c) {
            Position p = task.position;
            p.DoMove(tree.Node(c).move);
            return p;
        };
        const int main = children.front();
        tasks.push_back({Kind::Expand, main, after(main), task.ply + 1});
        for (std::size_t i = children.size() - 1; i >= 1; --i) {
            const int c = children[i];
            tasks.push_back({Kind::Close, c, Position(), 0});
            tasks.push_back({Kind::Expand, c, after(c), task.ply + 1});
            tasks.push_back({Kind::Move, c, task.position, task.ply});
            tasks.push_back({Kind::Open, c, Position(), 0});
        }
        tasks.push_back({Kind::Move, main, task.position, task.ply});
    }
    text.Put(MostResult(tree.Node(start.path.back())));
    text.End();
    return moves;
}

// Writes the book's lines as PGN games, one a leaf: a move with nothing below it (in the
// depth and the games asked for), or a move into a list written before (a transposition,
// whose game ends with a comment saying where that list was written). With counted, a game
// is written once for every game that ended at its last move, with that game's result (the
// games through a move, less those through the moves written below it), so that importing
// the file gives the plain counters of the lines written again. The walk holds its levels on
// an explicit stack.
class GameWriter {
public:
    using Output = std::function<void(const std::string&)>;
    GameWriter(const MoveTree& tree, const PgnArguments& a, Output out)
        : m_tree(tree), m_a(a), m_out(std::move(out))
    {
    }

    long long Write(const Place& start)
    {
        struct Level {
            std::vector<int> children;
            std::size_t next = 0;
            int oldCastling = 0, oldEpFile = -1;
        };
        m_line = start.line;
        m_nodes.assign(start.path.begin() + 1, start.path.end());
        m_position = start.position;
        std::vector<Level> open;
        auto childrenOf = [this](int node) {
            std::vector<int> children;
            for (int c = m_tree.FirstChild(node); c != -1; c = m_tree.NextSibling(c))
                if (!m_tree.Node(c).illegal && m_tree.Node(c).Games() >= m_a.minGames)
                    children.push_back(c);
            return children;
        };
        const auto startPlies = static_cast<int>(m_line.size());
        auto expand = [&](int node) -> bool {
            const int plies = static_cast<int>(m_line.size()) - startPlies;
            if (m_a.depth > 0 && plies >= m_a.depth) return false;
            const MoveNode& n = m_tree.Node(node);
            if (n.firstChild == -1) return false;
            const auto seen = m_written.find(n.firstChild);
            if (seen != m_written.end()) {
                m_reference = seen->second;
                return false;
            }
            m_written.emplace(n.firstChild, m_line.empty() ? std::string("the start position")
                                                           : LineText(m_line));
            return true;
        };
        const int first = m_nodes.back();
        m_reference.clear();
        std::vector<int> children = expand(first) ? childrenOf(first) : std::vector<int>{};
        Ended(first, children);
        if (!children.empty()) open.push_back({std::move(children), 0, 0, -1});
        while (!open.empty()) {
            Level& level = open.back();
            if (level.next == level.children.size()) {
                const Level done = std::move(level);
                open.pop_back();
                if (!open.empty()) Up(done.oldCastling, done.oldEpFile);
                continue;
            }
            const int child = level.children[level.next++];
            const MoveNode& n = m_tree.Node(child);
            Level next{{}, 0, m_position.castling, m_position.epFile};
            m_line.push_back(SanText(m_position, n.move));
            m_position.DoMove(n.move);
            m_nodes.push_back(child);
            m_reference.clear();
            next.children = expand(child) ? childrenOf(child) : std::vector<int>{};
            Ended(child, next.children);
            if (!next.children.empty()) {
                open.push_back(std::move(next));
                continue;
            }
            Up(next.oldCastling, next.oldEpFile);
        }
        return m_games;
    }

private:
    void Up(int oldCastling, int oldEpFile)
    {
        m_position.UndoMove(m_tree.Node(m_nodes.back()).move, oldCastling, oldEpFile);
        m_nodes.pop_back();
        m_line.pop_back();
    }

    // The games that end at node, whose moves below it (written) are children.
    void Ended(int node, const std::vector<int>& children)
    {
        if (node == 0 && m_line.empty() && children.empty() && !m_a.counted) return;
        const MoveNode& n = m_tree.Node(node);
        if (!m_a.counted) {
            const char* result = MostResult(n);
            if (children.empty()) Game(result);
            return;
        }
        std::int64_t white = n.whiteWins, draws = n.draws, black = n.blackWins;
        for (int c : children) {
            white -= m_tree.Node(c).whiteWins;
            draws -= m_tree.Node(c).draws;
            black -= m_tree.Node(c).blackWins;
        }
        for (std::int64_t i = 0; i < white; ++i) Game("1-0");
        for (std::int64_t i = 0; i < draws; ++i) Game("1/2-1/2");
        for (std::int64_t i = 0; i < black; ++i) Game("0-1");
    }

    void Game(const char* result)
    {
        ++m_games;
        PutTags(m_out, result);
        MoveTextLines text(m_out);
        for (std::size_t i = 0; i < m_line.size(); ++i)
            text.Move(static_cast<int>(i), m_line[i], m_tree.Node(m_nodes[i + 1]));
        if (!m_reference.empty()) {
            text.Put("{= transposition, see");
            text.Put(m_reference + "}");
        }
        text.Put(result);
        text.End();
    }

    const MoveTree& m_tree;
    const PgnArguments& m_a;
    Output m_out;
    std::vector<std::string> m_line;  // the moves from the start in SAN
    std::vector<int> m_nodes;         // the nodes of the line, the root first
    Position m_position;
    std::unordered_map<int, std::string> m_written;  // list head -> the line it was written at
    std::string m_reference;  // where the list of the last move was written, if it was
    long long m_games = 0;
};

int RunPgn(const PgnArguments& a)
{
    const char* cmd = "pgn";
    if (!NotTheBook(cmd, "the output", a.output, a.book)) return ExitFailed;
    MoveTree tree;
    if (!LoadBook(cmd, a.book, tree)) return ExitFailed;
    Place place;
    int status = 0;
    if (!FindPlace(cmd, tree, a.moves, "", place, status)) return status;
    long long games = 0;
    auto write = [&](const std::function<void(const std::string&)>& out) {
        if (a.variations) {
            (void)WriteVariations(tree, a, place, out);
            return 1LL;
        }
        return GameWriter(tree, a, out).Write(place);
    };
    if (IsStandardStream(a.output)) {
        games = write([](const std::string& text) {
            std::fwrite(text.data(), 1, text.size(), stdout);
        });
    } else {
        // Written beside the file and renamed over it, as every output is.
        TextFile file;
        errno = 0;
        if (!file.OpenReplacing(a.output.c_str(), 0))
            return Fail(cmd, FileFailure("cannot write ", a.output.c_str()).c_str());
        games = write([&file](const std::string& text) {
            (void)file.Write(text.data(), 1, static_cast<int>(text.size()));
        });
        errno = 0;
        if (!file.Commit()) return Fail(cmd, FileFailure("cannot write ", a.output.c_str()).c_str());
    }
    if (!a.quiet) std::fprintf(stderr, "%lld games written\n", games);
    return ExitDone;
}

CommandRun SetUpPgn(CLI::App& command)
{
    auto a = std::make_shared<PgnArguments>();
    AddArgument(command, "BOOK", a->book, "the book");
    AddArguments(command, "SAN", a->moves, "only the lines after these moves");
    AddNumber(command, "--depth", "D", a->depth, 0, INT_MAX,
              "at most D half-moves after them; 0: all (0)");
    AddNumber(command, "--min-games", "N", a->minGames, 0, INT_MAX,
              "only moves with at least N games (0)");
    command.add_flag("--counted", a->counted, "each game as often as the counters say");
    command.add_flag("--variations", a->variations, "one game, the other moves as variations")
        ->excludes("--counted");
    AddValue(command, "-o", "FILE.pgn", a->output, "the games to write; -: standard output")
        ->required();
    AddQuiet(command, a->quiet);
    return [a] { return RunPgn(*a); };
}

const CommandRegistrar pgnCommand{
    CommandGroup::Output, "pgn",
    "BOOK [SAN...] [--depth D] [--min-games N] [--counted | --variations] -o FILE.pgn",
    "write the book's lines as PGN games", SetUpPgn,
    "Writes a game for every line of the book (from the start, or after the moves\n"
    "given) to its last move, each move with its counters as a comment: {G:12 W:5\n"
    "D:4 B:3}, the games, White's wins, the draws and Black's wins. A line that\n"
    "reaches a position written before ends there with a comment saying where. A\n"
    "game's result is the one most games of its last move had (none: *, which import\n"
    "passes over).\n"
    "With --counted every game is written as often as games ended at its last move,\n"
    "with their results, so that importing the file (--load-depth 0\n"
    "--min-game-depth 0) gives the counters again where no transposition joins\n"
    "the lines. With --variations the book is one game: at each position the move\n"
    "most games took, the others as variations. Prints the number of games written\n"
    "on stderr."};

// --- stats ------------------------------------------------------------------------------------

int RunStats(const std::string& book)
{
    const char* cmd = "stats";
    MoveTree tree;
    if (!LoadBook(cmd, book, tree)) return ExitFailed;
    // The walk from the root through owners meets every node once; a transposition node
    // holds a position that an owner holds too.
    std::vector<long long> atDepth;  // nodes by their half-moves from the start
    long long owners = 0, manual = 0;
    struct Frame {
        int node;
        int depth;
    };
    std::vector<Frame> stack;
    for (int n = tree.FirstChild(0); n != -1; n = tree.NextSibling(n)) stack.push_back({n, 1});
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        const MoveNode& n = tree.Node(f.node);
        if (atDepth.size() <= static_cast<std::size_t>(f.depth))
            atDepth.resize(static_cast<std::size_t>(f.depth) + 1, 0);
        ++atDepth[static_cast<std::size_t>(f.depth)];
        if (n.manualWeight != 0) ++manual;
        if (!n.owner) continue;
        ++owners;
        for (int c = n.firstChild; c != -1; c = tree.NextSibling(c)) stack.push_back({c, f.depth + 1});
    }
    const IllegalMoves illegal = tree.CountIllegalMoves();
    std::printf("nodes=%d\npositions=%lld\ntranspositions=%lld\nmanualWeights=%lld\n",
                tree.NodeCount(), owners + 1, tree.NodeCount() - 1 - owners, manual);
    std::printf("illegalMoves=%d (with %d nodes below them)\n", illegal.nodes, illegal.below);
    std::printf("\nNodes by half-moves from the start:\n");
    // One line a depth up to 40, then a line for each doubling of the depth.
    for (std::size_t d = 1; d < atDepth.size();) {
        const std::size_t last = d <= 40 ? d : std::min(atDepth.size() - 1, 2 * d - 1);
        long long sum = 0;
        for (std::size_t k = d; k <= last; ++k) sum += atDepth[k];
        if (last == d)
            std::printf("  %zu: %lld\n", d, sum);
        else
            std::printf("  %zu-%zu: %lld\n", d, last, sum);
        d = last + 1;
    }
    std::printf("\nThe compressed book (export --depth D: D + 1 half-moves):\n");
    std::vector<std::uint16_t> records;
    const int all = tree.WriteRecords(records, 0);
    for (int d = 1; d < 40 && static_cast<std::size_t>(d + 1) < atDepth.size(); ++d) {
        const int count = tree.WriteRecords(records, d);
        std::printf("  --depth %d: %d records, %d bytes of moves\n", d, count, 2 * count);
    }
    std::printf("  all: %d records, %d bytes of moves\n", all, 2 * all);
    return ExitDone;
}

CommandRun SetUpStats(CLI::App& command)
{
    auto book = std::make_shared<std::string>();
    AddArgument(command, "BOOK", *book, "the book");
    return [book] { return RunStats(*book); };
}

const CommandRegistrar statsCommand{
    CommandGroup::Books, "stats", "BOOK", "the book's sizes: nodes, positions, depths", SetUpStats,
    "Prints the node count, the positions, the nodes that reach a position by\n"
    "another move order (transpositions), the moves with a manual weight, the moves\n"
    "kept that are not legal where they stand, the nodes at each depth and the size\n"
    "of the compressed book export would write at each depth."};

const CommandRegistrar weightCommand{
    CommandGroup::Books, "weight", "BOOK SAN... (--set W | --shown W | --clear) [--in-place]",
    "set, correct or clear the weight of a move", SetUpWeight,
    std::string(
        "Changes the manual weight of the last move of the line: --set W makes it W,\n"
        "--clear makes it 0, and --shown W corrects it so that the move shows the\n"
        "weight W, as typing W into the window's Weight field does. Prints the move's\n"
        "weight, likeliness and manual weight then.\n\n") +
        InPlaceHelp + "\n\n" + BookLockHelp};
const CommandRegistrar deleteCommand{
    CommandGroup::Books, "delete", "BOOK SAN... [--quiet] [--in-place]",
    "delete a move and what only it leads to", SetUpDelete,
    std::string(
        "Deletes the last move of the line from its position, for every line that\n"
        "reaches the position, with every move that no other line then reaches. Moves\n"
        "that a transposition reaches stay, with their counters; the counters of the\n"
        "moves before it stay too.\n\n") +
        InPlaceHelp + "\n\n" + BookLockHelp};

}  // namespace
