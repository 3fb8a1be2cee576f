// quarnbook new / info / options / add / show: the book document from the command line. The
// texts are the model's (book/Presentation.h), so the command line and the application say
// the same words.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "book/BookOptions.h"
#include "book/HandMoves.h"
#include "book/MoveTree.h"
#include "book/Presentation.h"
#include "core/FileLock.h"
#include "core/String.h"
#include "core/TextFile.h"
#include "tools/Command.h"

namespace {

void PrintOptions(const BookOptions& options)
{
    for (const BookOptionField& f : BookOptionFields)
        std::printf("%s=%d\n", f.name, options.*f.field);
}

// Every command that saves holds the book's lock (LockBook).
bool SaveBook(const char* command, const std::string& fileName, const MoveTree& tree, int& status)
{
    String error;
    if (!tree.Save(fileName.c_str(), error, ReplaceOptions{false, true})) {
        status = Fail(command, error.c_str());
        return false;
    }
    return true;
}

int RunNew(const std::vector<std::string>& args)
{
    if (WantsHelp(args, "new",
                  "Writes a book holding the root alone, with the default options. An existing\n"
                  "file is not replaced unless --force is given.",
                  BookLockHelp))
        return 0;
    std::string file;
    bool force = false;
    for (const std::string& a : args) {
        if (a == "--force")
            force = true;
        else if (file.empty())
            file = a;
        else
            return Fail("new", "one book file expected, got also " + a, 2);
    }
    if (file.empty()) return Fail("new", "no book file given", 2);
    FileLock lock;
    if (!LockBook("new", file, lock)) return 1;
    std::error_code ec;
    if (!force && std::filesystem::exists(file, ec))
        return Fail("new", file + " exists already (use --force to replace it)");
    MoveTree tree;
    int status = 0;
    if (!SaveBook("new", file, tree, status)) return status;
    return 0;
}

int RunInfo(const std::vector<std::string>& args)
{
    if (WantsHelp(args, "info",
                  "Prints the node count, the ten book options and the root's counters; and the\n"
                  "moves that are not legal in their positions, when the book holds any, and the\n"
                  "nodes whose counters stopped at their largest value."))
        return 0;
    if (args.size() != 1) return Fail("info", "one book file expected", 2);
    MoveTree tree;
    if (!LoadBook("info", args[0], tree)) return 1;
    std::printf("nodes=%d\n", tree.NodeCount());
    // Moves that are not legal where they stand (a book from another writer, or a damaged
    // one) are kept, but no export writes them or anything below them.
    const IllegalMoves illegal = tree.CountIllegalMoves();
    if (illegal.nodes > 0)
        std::printf("illegalMoves=%d (with %d nodes below them)\n", illegal.nodes, illegal.below);
    PrintOptions(tree.options);
    std::printf("Statistic: %s\n", StatisticText(tree.Node(0)).c_str());
    std::printf("Results: %s\n", ResultsText(tree.Node(0)).c_str());
    // A counter at its largest value counts no more games: it says "at least".
    if (const int saturated = tree.CountSaturatedNodes())
        std::printf("saturated=%d (nodes with a counter at %d, which counts no more games)\n",
                    saturated, CounterMax);
    return 0;
}

int RunOptions(const std::vector<std::string>& args)
{
    if (WantsHelp(args, "options",
                  "Without assignments prints the options. NAME=VALUE sets one (names as\n"
                  "printed); values are checked against the ranges of the Book options dialog,\n"
                  "and the book is saved only when every assignment is accepted.",
                  BookLockHelp))
        return 0;
    if (args.empty()) return Fail("options", "no book file given", 2);
    MoveTree tree;
    int status = 0;
    FileLock lock;
    if (args.size() > 1 && !LockBook("options", args[0], lock)) return 1;
    if (!LoadBook("options", args[0], tree)) return 1;
    if (args.size() == 1) {
        PrintOptions(tree.options);
        return 0;
    }
    BookOptions options = tree.options;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const std::size_t eq = a.find('=');
        const std::string name = a.substr(0, eq);
        const BookOptionField* field = FindBookOption(name.c_str());
        if (eq == std::string::npos && field != nullptr)
            return Fail("options",
                        name + " needs =VALUE (as in " + name + "=" +
                            std::to_string(options.*field->field) + ")",
                        2);
        if (eq == std::string::npos || field == nullptr)
            return Fail("options",
                        "unknown option '" + name + "' (quarnbook options BOOK lists them)", 2);
        if (const auto refused = SetBookOption(options, *field, a.substr(eq + 1).c_str()))
            return Fail("options", name + ": " + refused->c_str());
    }
    tree.options = options;
    if (!SaveBook("options", args[0], tree, status)) return status;
    PrintOptions(tree.options);
    return 0;
}

int RunAdd(const std::vector<std::string>& args)
{
    if (WantsHelp(args, "add",
                  "Plays the SAN moves from the start position. Each move not yet in the book is\n"
                  "added with the manual weight W (default 10), as Add Child Move does; moves\n"
                  "already there keep their weight. Nothing is saved if a move is not legal.",
                  BookLockHelp))
        return 0;
    std::string file;
    int weight = 10;
    std::vector<std::string> sans;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--weight") {
            if (i + 1 == args.size() || !ParseInt(args[i + 1], weight))
                return Fail("add", "--weight needs an integer", 2);
            ++i;
        } else if (file.empty()) {
            file = args[i];
        } else {
            sans.push_back(args[i]);
        }
    }
    if (file.empty()) return Fail("add", "no book file given", 2);
    MoveTree tree;
    int status = 0;
    FileLock lock;
    if (!LockBook("add", file, lock)) return 1;
    if (!LoadBook("add", file, tree)) return 1;

    String error;
    const bool read =
        AddSanLine(tree, sans, weight, error, [&tree](const SearchPath& item, int, bool added) {
            std::printf("%s %s\n", ItemLabel(tree, item).c_str(), added ? "(added)" : "(known)");
        });
    if (!read) return Fail("add", error.c_str());
    if (!SaveBook("add", file, tree, status)) return status;
    return 0;
}

void PrintItem(const MoveTree& tree, const SearchPath& path, int level, bool tips)
{
    const std::string indent(static_cast<std::size_t>(2 * level), ' ');
    std::printf("%s%s\n", indent.c_str(), ItemLabel(tree, path).c_str());
    if (!tips) return;
    const std::string tip = ItemInfoTip(tree, path).c_str();
    std::size_t start = 0;
    while (start <= tip.size()) {
        std::size_t end = tip.find('\n', start);
        if (end == std::string::npos) end = tip.size();
        std::printf("%s    %s\n", indent.c_str(), tip.substr(start, end - start).c_str());
        start = end + 1;
    }
}

// Prints the item of path and, depth levels deep, everything below it in display order. The
// levels being walked are held on an explicit stack: a book can be deeper than the call stack.
void ShowItem(const MoveTree& tree, SearchPath& path, int depth, bool byGames, bool tips)
{
    struct Level {
        std::vector<int> children;
        std::size_t next = 0;
    };
    std::vector<Level> open;
    PrintItem(tree, path, 0, tips);
    if (depth > 0) open.push_back({ChildItems(tree, path, byGames)});
    while (!open.empty()) {
        Level& level = open.back();
        if (level.next == level.children.size()) {
            open.pop_back();
            if (!open.empty()) {
                path.pop_back();
                --path[0];
            }
            continue;
        }
        const int child = level.children[level.next++];
        path.push_back(child);
        ++path[0];
        const int shown = static_cast<int>(open.size());
        PrintItem(tree, path, shown, tips);
        if (shown < depth) {
            open.push_back({ChildItems(tree, path, byGames)});
        } else {
            path.pop_back();
            --path[0];
        }
    }
}

int RunShow(const std::vector<std::string>& args)
{
    if (WantsHelp(args, "show",
                  "Prints the tree as the tree view shows it expanded D moves deep (default 2):\n"
                  "one item label per line, two spaces of indent per level, siblings ordered by\n"
                  "games (default) or by likeliness. --tips prints each item's info tip below\n"
                  "its label, indented four more spaces."))
        return 0;
    std::string file;
    int depth = 2;
    bool byGames = true, tips = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--depth") {
            if (i + 1 == args.size() || !ParseInt(args[i + 1], depth) || depth < 0)
                return Fail("show", "--depth needs a number of 0 or more", 2);
            ++i;
        } else if (a == "--order") {
            if (i + 1 == args.size() || (args[i + 1] != "games" && args[i + 1] != "likeliness"))
                return Fail("show", "--order needs games or likeliness", 2);
            byGames = args[++i] == "games";
        } else if (a == "--tips") {
            tips = true;
        } else if (file.empty()) {
            file = a;
        } else {
            return Fail("show", "unexpected argument " + a, 2);
        }
    }
    if (file.empty()) return Fail("show", "no book file given", 2);
    MoveTree tree;
    if (!LoadBook("show", file, tree)) return 1;
    SearchPath path{1, 0};
    ShowItem(tree, path, depth, byGames, tips);
    return 0;
}

const CommandRegistrar newReg{"new", "BOOK [--force]", "write an empty book", RunNew};
const CommandRegistrar infoReg{"info", "BOOK", "node count, options and root counters of a book",
                               RunInfo};
const CommandRegistrar optionsReg{"options", "BOOK [NAME=VALUE]...",
                                  "show or set the book options", RunOptions};
const CommandRegistrar addReg{"add", "BOOK [--weight W] SAN...",
                              "add a line of moves from the start position", RunAdd};
const CommandRegistrar showReg{"show", "BOOK [--depth D] [--order games|likeliness] [--tips]",
                               "print the book as the tree view shows it", RunShow};

}  // namespace
