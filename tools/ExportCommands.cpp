// quarnbook export, fen, find and probe: the book's outputs and searches.

#include <cstdio>
#include <string>
#include <vector>

#include "book/CompressedBook.h"
#include "book/MoveTree.h"
#include "book/Presentation.h"
#include "book/QcbReader.h"
#include "chess/Move.h"
#include "chess/Position.h"
#include "core/FileSystem.h"
#include "core/TextError.h"
#include "tools/Command.h"

namespace {
// Positional arguments and "--name value" options of one command.
struct Arguments {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> flags;
};

// Splits args; valued lists the options that take a value, flagNames those that take none.
// Returns false (after reporting) on an unknown option or a missing value.
bool SplitArguments(const char* command, const std::vector<std::string>& args,
                    const std::vector<std::string>& valued,
                    const std::vector<std::string>& flagNames, Arguments& out)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() < 2 || a.compare(0, 2, "--") != 0) {
            out.positional.push_back(a);
            continue;
        }
        bool known = false;
        for (const std::string& name : flagNames) {
            if (a == name) {
                out.flags.push_back(a);
                known = true;
            }
        }
        for (const std::string& name : valued) {
            if (a == name) {
                if (i + 1 >= args.size()) {
                    Fail(command, a + " needs a value");
                    return false;
                }
                out.options.emplace_back(a, args[++i]);
                known = true;
            }
        }
        if (!known) {
            Fail(command, "unknown option " + a);
            return false;
        }
    }
    return true;
}

const std::string* Option(const Arguments& arguments, const std::string& name)
{
    const std::string* value = nullptr;
    for (const auto& option : arguments.options)
        if (option.first == name) value = &option.second;  // the last one counts
    return value;
}

// Reads an integer option of 0 or more into value (left as it is when the option is absent).
bool IntOption(const char* command, const Arguments& arguments, const std::string& name, int& value)
{
    const std::string* text = Option(arguments, name);
    int read = 0;
    if (text && (!ParseInt(*text, read) || read < 0)) {
        Fail(command, name + " needs a whole number of 0 or more, not '" + *text + "'");
        return false;
    }
    if (text) value = read;
    return true;
}

// Writing the output over the book it is made from would destroy the book. Returns false
// after reporting when both names lead to one file.
bool OutputIsNotBook(const char* command, const std::string& output, const std::string& book)
{
    const std::string refusal = SameFileRefusal("the output", output, "the book", book);
    if (refusal.empty()) return true;
    Fail(command, refusal);
    return false;
}

int RunExport(const std::vector<std::string>& args)
{
    if (WantsHelp(args, "export",
                  "Keeps the moves with weight, and those leading to moves with weight, each with "
                  "its level 0..7.\n--depth D limits the book to D + 1 half-moves; 0 (the "
                  "default) keeps the whole tree. Prints the number of records written."))
        return 0;
    Arguments arguments;
    if (!SplitArguments("export", args, {"--author", "--name", "--version", "--depth"}, {},
                        arguments))
        return 2;
    if (arguments.positional.size() != 2) return Fail("export", "needs BOOK and QCB", 2);
    int depth = 0;
    if (!IntOption("export", arguments, "--depth", depth)) return 2;
    auto text = [&arguments](const char* name) {
        const std::string* value = Option(arguments, name);
        return String(value ? value->c_str() : "");
    };

    if (!OutputIsNotBook("export", arguments.positional[1], arguments.positional[0])) return 1;
    MoveTree tree;
    if (!LoadBook("export", arguments.positional[0], tree)) return 1;
    int count = 0;
    if (!tree.Export(arguments.positional[1].c_str(), text("--author"), text("--name"),
                     text("--version"), depth, &count))
        return Fail("export", "could not write " + arguments.positional[1]);
    std::printf("%d records written\n", count);
    const IllegalMoves illegal = tree.CountIllegalMoves();
    if (illegal.nodes > 0)
        std::printf("left out: %d moves not legal in their positions, with %d nodes below them\n",
                    illegal.nodes, illegal.below);
    return 0;
}

int RunFen(const std::vector<std::string>& args)
{
    if (WantsHelp(args, "fen",
                  "Writes one FEN line for every position exactly --depth half-moves (default "
                  "20) from the start that at least --min-games games (default 100) reached."))
        return 0;
    Arguments arguments;
    if (!SplitArguments("fen", args, {"--depth", "--min-games"}, {}, arguments)) return 2;
    if (arguments.positional.size() != 2) return Fail("fen", "needs BOOK and FILE", 2);
    int depth = 20, minGames = 100;
    if (!IntOption("fen", arguments, "--depth", depth) ||
        !IntOption("fen", arguments, "--min-games", minGames))
        return 2;
    if (!OutputIsNotBook("fen", arguments.positional[1], arguments.positional[0])) return 1;
    MoveTree tree;
    if (!LoadBook("fen", arguments.positional[0], tree)) return 1;
    if (!tree.GenerateFEN(depth, minGames, arguments.positional[1].c_str()))
        return Fail("fen", "could not write " + arguments.positional[1]);
    return 0;
}

int RunFind(const std::vector<std::string>& args)
{
    if (WantsHelp(args, "find",
                  "--lost: every move with which the engine lost while its position offers no "
                  "weighted move; --manual: every move whose weight was set by hand; --fen FEN: "
                  "the node of that position. Each match is printed as its moves from the "
                  "start (an empty line for the start position). No match: exit status 1."))
        return 0;
    Arguments arguments;
    if (!SplitArguments("find", args, {"--fen"}, {"--lost", "--manual"}, arguments)) return 2;
    const std::string* fen = Option(arguments, "--fen");
    const std::size_t searches = arguments.flags.size() + (fen ? 1 : 0);
    if (arguments.positional.size() != 1 || searches != 1)
        return Fail("find", "needs BOOK and one of --lost, --manual, --fen FEN", 2);

    MoveTree tree;
    if (!LoadBook("find", arguments.positional[0], tree)) return 1;
    SearchPath path;
    MoveTree::InitPath(path);
    int found = 0;
    if (fen) {
        // As Find FEN does, a text the board refuses is still searched for (as far as it was
        // read); when nothing is found, the refusal is the likely reason and is told.
        Position target;
        const char* why = "";
        const bool accepted = target.SetFEN(fen->c_str(), &why);
        if (tree.FindFEN(path, fen->c_str())) {
            std::printf("%s\n", MovesText(tree, path).c_str());
            ++found;
        } else if (!accepted) {
            return Fail("find", "'" + *fen + "' is not a position in FEN: " + why);
        }
    } else {
        const bool lost = arguments.flags[0] == "--lost";
        // The find-next command repeated from the root: it ends where the view would wrap.
        while (lost ? tree.FindNextLost(path) : tree.FindNextManual(path)) {
            std::printf("%s\n", MovesText(tree, path).c_str());
            ++found;
        }
    }
    return found > 0 ? 0 : 1;
}

int RunProbe(const std::vector<std::string>& args)
{
    if (WantsHelp(args, "probe",
                  "Reads a compressed book back and shows its header, its record count and the "
                  "moves it offers after the given SAN moves (default: the start position), each "
                  "with its level and the share that level has among its siblings."))
        return 0;
    if (args.empty()) return Fail("probe", "needs QCB", 2);
    QcbBook book;
    String error;
    if (!ReadQcb(args[0].c_str(), book, error))
        return Fail("probe", args[0] + ": " + error.c_str());
    for (const String& note : book.notes)
        std::fprintf(stderr, "quarnbook probe: note: %s\n", note.c_str());
    Position position;
    int list = book.entries.empty() ? -1 : 0;
    for (std::size_t i = 1; i < args.size(); ++i) {
        int move = 0;
        try {
            move = position.ReadSAN(args[i].c_str());
        } catch (const TextError& e) {
            return Fail("probe", args[i] + ": " + e.text);
        }
        // The book does not store promotion pieces: match by squares.
        int entry = list;
        while (entry != -1) {
            const int stored = book.entries[static_cast<std::size_t>(entry)].move;
            if ((stored & 0xffff) == (move & 0xffff)) break;
            entry = book.entries[static_cast<std::size_t>(entry)].nextSibling;
        }
        if (entry == -1) return Fail("probe", "the book has no move " + args[i] + " here");
        list = book.entries[static_cast<std::size_t>(entry)].firstReply;
        position.DoMove(move);
    }

    std::printf("Author: %s\nName: %s\nVersion: %s\nRecords: %zu\n", book.header.author.c_str(),
                book.header.name.c_str(), book.header.version.c_str(), book.entries.size());

    int sum = 0;
    for (int e = list; e != -1; e = book.entries[static_cast<std::size_t>(e)].nextSibling)
        sum += QcbRecordLevel(book.entries[static_cast<std::size_t>(e)].record);
    for (int e = list; e != -1; e = book.entries[static_cast<std::size_t>(e)].nextSibling) {
        const QcbEntry& entry = book.entries[static_cast<std::size_t>(e)];
        const int level = QcbRecordLevel(entry.record);
        std::printf("%s level %d %d%%\n", MoveText(entry.move).c_str(), level,
                    sum == 0 ? 0 : level * 100 / sum);
    }
    return 0;
}

const CommandRegistrar exportCommand{"export",
                                     "BOOK QCB [--author A] [--name N] [--version V] [--depth D]",
                                     "write the compressed book for the engine", RunExport};
const CommandRegistrar fenCommand{"fen", "BOOK FILE [--depth 20] [--min-games 100]",
                                  "write the FEN list of the positions at one depth", RunFen};
const CommandRegistrar findCommand{"find", "BOOK --lost | --manual | --fen FEN",
                                   "list lost positions, manual weights or a position's node",
                                   RunFind};
const CommandRegistrar probeCommand{"probe", "QCB [SAN...]",
                                    "read a compressed book back and show its moves", RunProbe};
}  // namespace
