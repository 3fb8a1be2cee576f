// quarnbook new / info / options / add: the book document from the command line. The
// texts are the model's (book/Presentation.h), so the command line and the application say
// the same words.

#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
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

struct NewArguments {
    std::string book;
    bool force = false;
    bool inPlace = false;
};

int RunNew(const NewArguments& a)
{
    const std::string& file = a.book;
    const bool force = a.force;
    FileLock lock;
    if (!LockBook("new", file, lock)) return 1;
    std::error_code ec;
    if (!force && std::filesystem::exists(file, ec))
        return Fail("new", file + " exists already (use --force to replace it)");
    MoveTree tree;
    int status = 0;
    if (!SaveBook("new", file, tree, a.inPlace, status)) return status;
    return 0;
}

int RunInfo(const std::string& book)
{
    MoveTree tree;
    if (!LoadBook("info", book, tree)) return 1;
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

struct OptionsArguments {
    std::string book;
    std::vector<std::string> assignments;
    bool inPlace = false;
    bool quiet = false;
};

int RunOptions(const OptionsArguments& arguments)
{
    const std::string& book = arguments.book;
    MoveTree tree;
    int status = 0;
    FileLock lock;
    if (!arguments.assignments.empty() && !LockBook("options", book, lock)) return 1;
    if (!LoadBook("options", book, tree)) return 1;
    if (arguments.assignments.empty()) {
        PrintOptions(tree.options);
        return 0;
    }
    BookOptions options = tree.options;
    for (const std::string& a : arguments.assignments) {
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
    if (!SaveBook("options", book, tree, arguments.inPlace, status)) return status;
    if (!arguments.quiet) PrintOptions(tree.options);
    return 0;
}

struct AddLineArguments {
    std::string book;
    std::vector<std::string> moves;
    int weight = 10;
    bool inPlace = false;
    bool quiet = false;
};

int RunAdd(const AddLineArguments& a)
{
    const std::string& file = a.book;
    const int weight = a.weight;
    const std::vector<std::string>& sans = a.moves;
    MoveTree tree;
    int status = 0;
    FileLock lock;
    if (!LockBook("add", file, lock)) return 1;
    if (!LoadBook("add", file, tree)) return 1;

    String error;
    // Told once the book is saved: a move is added only when the save keeps it.
    std::string told;
    const bool read =
        AddSanLine(tree, sans, weight, error, [&](const SearchPath& item, int, bool added) {
            told += std::string(ItemLabel(tree, item).c_str()) + (added ? " (added)\n" : " (known)\n");
        });
    if (!read) return Fail("add", error.c_str());
    if (!SaveBook("add", file, tree, a.inPlace, status)) return status;
    if (!a.quiet) std::fputs(told.c_str(), stdout);
    return 0;
}

CommandRun SetUpNew(CLI::App& command)
{
    auto a = std::make_shared<NewArguments>();
    AddArgument(command, "BOOK", a->book, "the book file to write");
    command.add_flag("--force", a->force, "replace a file that is there");
    command.add_flag("--in-place", a->inPlace, "write the book itself if need be");
    return [a] { return RunNew(*a); };
}

CommandRun SetUpInfo(CLI::App& command)
{
    auto book = std::make_shared<std::string>();
    AddArgument(command, "BOOK", *book, "the book");
    return [book] { return RunInfo(*book); };
}

CommandRun SetUpOptions(CLI::App& command)
{
    auto a = std::make_shared<OptionsArguments>();
    AddArgument(command, "BOOK", a->book, "the book");
    AddArguments(command, "NAME=VALUE", a->assignments, "an option to set");
    command.add_flag("--in-place", a->inPlace, "write the book itself if need be");
    AddQuiet(command, a->quiet);
    return [a] { return RunOptions(*a); };
}

CommandRun SetUpAdd(CLI::App& command)
{
    auto a = std::make_shared<AddLineArguments>();
    AddArgument(command, "BOOK", a->book, "the book");
    AddArguments(command, "SAN", a->moves, "the moves from the start position");
    AddNumber(command, "--weight", "W", a->weight, INT_MIN, INT_MAX,
              "the manual weight of the moves added (10)");
    command.add_flag("--in-place", a->inPlace, "write the book itself if need be");
    AddQuiet(command, a->quiet);
    return [a] { return RunAdd(*a); };
}

const CommandRegistrar newCommand{
    CommandGroup::Books, "new", "BOOK [--force] [--in-place]", "write an empty book", SetUpNew,
    std::string("Writes a book holding the start position alone, with the default options.\n"
                "A file that is there already is replaced only with --force.\n\n") +
        InPlaceHelp + "\n\n" + BookLockHelp};
const CommandRegistrar infoCommand{
    CommandGroup::Books, "info", "BOOK", "node count, options and root counters of a book",
    SetUpInfo,
    "Prints the node count, the ten book options and the counters of the start\n"
    "position; and the moves that are not legal in their positions, when the book\n"
    "holds any, and the nodes whose counters stopped at their largest value."};
const CommandRegistrar optionsCommand{
    CommandGroup::Books, "options", "BOOK [NAME=VALUE]... [--in-place]",
    "show or set the book options",
    SetUpOptions,
    std::string("Without assignments prints the options. NAME=VALUE sets one (names as\n"
                "printed); values are checked against the ranges of the Book options dialog,\n"
                "and the book is saved only when every assignment is accepted.\n\n") +
        InPlaceHelp + "\n\n" + BookLockHelp};
const CommandRegistrar addCommand{
    CommandGroup::Books, "add", "BOOK [--weight W] [--in-place] SAN...",
    "add a line of moves from the start position", SetUpAdd,
    std::string("Plays the moves from the start position. Each move not yet in the book is\n"
                "added with the manual weight W, as Add Child Move does; moves already there\n"
                "keep their weight. Nothing is saved if a move is not legal; the moves are\n"
                "listed once the book is saved.\n\n") +
        InPlaceHelp + "\n\n" + BookLockHelp};

}  // namespace
