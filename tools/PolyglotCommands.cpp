// quarnbook export-polyglot / import-polyglot: Polyglot books (.bin), the format other engines
// and GUIs read. probe reads them too (ExportCommands.cpp).

#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "book/MoveTree.h"
#include "book/Polyglot.h"
#include "core/FileLock.h"
#include "core/String.h"
#include "core/TextFile.h"
#include "tools/Command.h"

namespace {
// Carries moves between the program's own book and a Polyglot file, one command for each
// direction. Export loads the book, lets ExportPolyglot write the entries to an OutputFile and
// prints the count once that file is finished. Import locks the book, loads it if it exists, adds
// the moves to the tree and saves it back. Each set-up function binds the options to a shared
// struct that its returned callback hands to the matching run function.
struct ExportPolyglotArguments {
    std::string book, output, weights = "book";
    // Zero is a setting of its own in depth, the whole tree; otherwise a depth of 9 keeps 10
    // half-moves.
    int depth = 0, minGames = 0;
    bool onlyWhite = false, onlyBlack = false;
};

int RunExportPolyglot(const ExportPolyglotArguments& a)
{
    const char* cmd = "export-polyglot";
    PolyglotOptions options;
    options.depth = a.depth;
    options.minGames = a.minGames;
    // White is tested first and would win if both flags were set; the option set-up makes them
    // exclude each other. Neither flag means both sides.
    options.sides = a.onlyWhite   ? PolyglotSides::White
                    : a.onlyBlack ? PolyglotSides::Black
                                  : PolyglotSides::Both;
    // Checked before any file is touched, so an unknown name costs no loading and ends with the
    // usage status.
    if (!PolyglotWeightsFromName(a.weights.c_str(), options.weights))
        return Fail(cmd, "unknown weighting " + a.weights, ExitUsage);
    // Must come before the output is opened, or the export could write over the book it is about
    // to read.
    if (!NotTheBook(cmd, "the output", a.output, a.book)) return ExitFailed;
    MoveTree tree;
    if (!LoadBook(cmd, a.book, tree)) return ExitFailed;
    OutputFile output;
    // Opened only once the book has loaded, so a book that cannot be read leaves the output alone.
    if (!output.Open(cmd, a.output)) return ExitFailed;
    String error;
    std::size_t count = 0;
    // The entries go to the path the OutputFile gives, not to a.output, which may be "-" for
    // standard output.
    if (!ExportPolyglot(tree, output.Path().c_str(), options, error, &count))
        return Fail(cmd, error.c_str());
    // The success message waits for this step: a failure here ends the command without reporting
    // entries as written.
    if (!output.Finish(cmd)) return ExitFailed;
    PrintWritten(a.output, std::to_string(count) + " entries written", tree);
    return ExitDone;
}

struct ImportPolyglotArguments {
    std::string book, input;
    int depth = 0;
};

// Changes the tree in memory only; each failure before Save returns with the book file as it was.
int RunImportPolyglot(const ImportPolyglotArguments& a)
{
    const char* cmd = "import-polyglot";
    if (!NotTheBook(cmd, "the Polyglot book", a.input, a.book)) return ExitFailed;
    FileLock lock;
    // Taken before the existence check and the load, so that one lock covers reading, adding and
    // saving.
    if (!LockBook(cmd, a.book, lock)) return ExitFailed;
    MoveTree tree;
    // A missing book starts as an empty tree, but one that exists and fails to load ends the
    // command, so it is not replaced by a book holding just the imported moves.
    if (FileExists(a.book) && !LoadBook(cmd, a.book, tree)) return ExitFailed;
    PolyglotImportCounts counts;
    String damage, error;
    if (!ImportPolyglotFile(tree, a.input.c_str(), a.depth, counts, damage, error))
        return Fail(cmd, error.c_str());
    // Damage is kept apart from error: it is told as a note, and what was read is still saved.
    if (!damage.IsEmpty())
        std::fprintf(stderr, "quarnbook %s: note: %s: %s\n", cmd, a.input.c_str(), damage.c_str());
    if (!tree.Save(a.book.c_str(), error, ReplaceOptions{false, true}))
        return Fail(cmd, error.c_str());
    std::printf("%s\n", PolyglotImportSummary(counts).c_str());
    return ExitDone;
}

CommandRun SetUpExportPolyglot(CLI::App& command)
{
    auto a = std::make_shared<ExportPolyglotArguments>();
    AddArgument(command, "BOOK", a->book, "the book");
    AddArgument(command, "BIN", a->output, "the Polyglot book to write; -: standard output");
    AddNumber(command, "--depth", "D", a->depth, 0, INT_MAX,
              "keep D + 1 half-moves; 0: the whole tree (0)");
    AddNumber(command, "--min-games", "N", a->minGames, 0, INT_MAX,
              "moves at least N games went through (0)");
    // The option is kept so that the next flag can name it in excludes; giving both flags is then
    // refused while parsing.
    auto* white = command.add_flag("--only-white", a->onlyWhite, "White's moves only");
    command.add_flag("--only-black", a->onlyBlack, "Black's moves only")->excludes(white);
    // Choices are taken from PolyglotWeightNames itself, so the list offered here follows that
    // table.
    AddChoice(command, "--weights", a->weights,
              std::vector<std::string>(std::begin(PolyglotWeightNames), std::end(PolyglotWeightNames)),
              "where the weights come from (book)");
    return [a] { return RunExportPolyglot(*a); };
}

CommandRun SetUpImportPolyglot(CLI::App& command)
{
    // The callback holds a share of the struct, which keeps the addresses bound below valid until
    // the command runs.
    auto a = std::make_shared<ImportPolyglotArguments>();
    AddArgument(command, "BOOK", a->book, "the book (made when missing)");
    AddArgument(command, "BIN", a->input, "the Polyglot book to read");
    AddNumber(command, "--depth", "D", a->depth, 0, INT_MAX,
              "take D + 1 half-moves; 0: all (0)");
    return [a] { return RunImportPolyglot(*a); };
}

const CommandRegistrar exportPolyglotCommand{
    CommandGroup::Output, "export-polyglot",
    "BOOK BIN [--depth D] [--min-games N] [--only-white|--only-black] [--weights W]",
    "write a Polyglot book (.bin) for other engines", SetUpExportPolyglot,
    "One set of entries for every position of the book, its moves by falling weight.\n"
    "--weights book (the default): the moves the compressed book keeps, each with its\n"
    "weight in the book (the weight its level comes from), scaled per position when\n"
    "one exceeds 65535. games: the games through each move. polyglot: 2 x wins +\n"
    "draws of the side that moved, as polyglot make-book weighs, scaled over the\n"
    "whole book when one exceeds 65535; moves of weight 0 are left out. uniform: 1\n"
    "for each move polyglot takes. Games count ordinary and engine games.\n"
    "Prints the number of entries written."};
const CommandRegistrar importPolyglotCommand{
    CommandGroup::Import, "import-polyglot", "BOOK BIN [--depth D]",
    "add the moves of a Polyglot book (.bin) to a book", SetUpImportPolyglot,
    std::string("Walks from the start position through every move the Polyglot book holds and\n"
                "adds each legal one as a hand move whose manual weight is its weight there,\n"
                "with no games; a move the book has already keeps its weight. Positions\n"
                "reached by several move orders share one list of moves, as always. Entries\n"
                "whose moves are not legal, and those of positions not reached, are counted.\n") +
        BookLockHelp};
}  // namespace
