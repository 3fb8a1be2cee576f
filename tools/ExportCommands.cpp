// quarnbook export, fen, find and probe: the book's outputs and searches. probe reads Polyglot
// books too.

#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "book/BookFormat.h"
#include "book/CompressedBook.h"
#include "book/MoveTree.h"
#include "book/Polyglot.h"
#include "book/PolyglotKey.h"
#include "book/Presentation.h"
#include "book/QcbReader.h"
#include "chess/Move.h"
#include "chess/Position.h"
#include "chess/SanText.h"
#include "tools/Command.h"

namespace {
struct ExportArguments {
    std::string book, output, author, name, version;
    int depth = 0;
    bool quiet = false;
};

int RunExport(const ExportArguments& a)
{
    if (!NotTheBook("export", "the output", a.output, a.book)) return 1;
    MoveTree tree;
    if (!LoadBook("export", a.book, tree)) return 1;
    OutputFile output;
    if (!output.Open("export", a.output)) return 1;
    int count = 0;
    if (!tree.Export(output.Path().c_str(), a.author.c_str(), a.name.c_str(), a.version.c_str(),
                     a.depth, &count))
        return Fail("export", "could not write " + a.output);
    if (!output.Finish("export")) return 1;
    if (!a.quiet) PrintWritten(a.output, std::to_string(count) + " records written", tree);
    return 0;
}

struct FenArguments {
    std::string book, output;
    int depth = 20, minGames = 100;
};

int RunFen(const FenArguments& a)
{
    if (!NotTheBook("fen", "the output", a.output, a.book)) return 1;
    MoveTree tree;
    if (!LoadBook("fen", a.book, tree)) return 1;
    OutputFile output;
    if (!output.Open("fen", a.output)) return 1;
    if (!tree.GenerateFEN(a.depth, a.minGames, output.Path().c_str()))
        return Fail("fen", "could not write " + a.output);
    return output.Finish("fen") ? 0 : 1;
}

struct FindArguments {
    std::string book, fen;
    bool lost = false, manual = false, fenGiven = false;
};

int RunFind(const FindArguments& a)
{
    if (a.lost + a.manual + a.fenGiven != 1)
        return Fail("find", "needs BOOK and one of --lost, --manual, --fen FEN", 2);

    MoveTree tree;
    if (!LoadBook("find", a.book, tree)) return 1;
    SearchPath path;
    MoveTree::InitPath(path);
    int found = 0;
    if (a.fenGiven) {
        // As Find FEN does, a text the board refuses is still searched for (as far as it was
        // read); when nothing is found, the refusal is the likely reason and is told.
        Position target;
        const char* why = "";
        const bool accepted = target.SetFEN(a.fen.c_str(), &why);
        if (tree.FindFEN(path, a.fen.c_str())) {
            std::printf("%s\n", MovesText(tree, path).c_str());
            ++found;
        } else if (!accepted) {
            return Fail("find", "'" + a.fen + "' is not a position in FEN: " + why);
        }
    } else {
        // The find-next command repeated from the root: it ends where the view would wrap.
        while (a.lost ? tree.FindNextLost(path) : tree.FindNextManual(path)) {
            std::printf("%s\n", MovesText(tree, path).c_str());
            ++found;
        }
    }
    return found > 0 ? 0 : 1;
}

struct ProbeArguments {
    std::string qcb;
    std::vector<std::string> moves;
    std::string format;  // "qcb", "bin" or empty: told by the content
};

// A move code of a Polyglot book as squares: e1h1, e7e8q.
std::string PolyglotCodeText(std::uint16_t code)
{
    std::string text{FileLetter((code >> 6) & 7), RankDigit((code >> 9) & 7), FileLetter(code & 7),
                     RankDigit((code >> 3) & 7)};
    const int promotion = (code >> 12) & 7;
    if (promotion != 0) text += promotion <= 4 ? "nbrq"[promotion - 1] : '?';
    return text;
}

int ProbePolyglot(const ProbeArguments& a)
{
    PolyglotFile book;
    String error;
    if (!ReadPolyglot(a.qcb.c_str(), book, error)) return Fail("probe", a.qcb + ": " + error.c_str());
    const String damage = PolyglotDamage(book);
    if (!damage.IsEmpty())
        return Fail("probe", a.qcb + ": not a sound Polyglot book: " + damage.c_str());
    // A Polyglot book knows positions, not lines: any moves lead to a position to look up.
    Position position;
    for (const std::string& san : a.moves) {
        int move = 0;
        if (!ReadSanMove(position, san, move, error)) return Fail("probe", error.c_str());
        position.DoMove(move);
    }
    const std::uint64_t key = PolyglotKey(position);
    const PolyglotRange range = FindPolyglotKey(book.entries, key);
    std::printf("Entries: %zu\nKey: %016llx\n", book.entries.size(),
                static_cast<unsigned long long>(key));
    long long sum = 0;
    for (std::size_t i = range.first; i < range.last; ++i) sum += book.entries[i].weight;
    for (std::size_t i = range.first; i < range.last; ++i) {
        const PolyglotEntry& entry = book.entries[i];
        const int move = DecodePolyglotMove(position, entry.move);
        const std::string text = move != NoMove ? MoveText(move).c_str() : PolyglotCodeText(entry.move);
        std::printf("%s weight %u %lld%%%s\n", text.c_str(), entry.weight,
                    sum == 0 ? 0 : entry.weight * 100LL / sum,
                    move != NoMove ? "" : " (not a legal move here)");
    }
    return 0;
}

int RunProbe(const ProbeArguments& a)
{
    BookFormat format = a.format == "qcb" ? BookFormat::Qcb : BookFormat::Polyglot;
    String error;
    // Without --format the content tells.
    if (a.format.empty() && !DetectBookFormat(a.qcb.c_str(), format, error))
        return Fail("probe", a.qcb + ": " + error.c_str());
    if (format == BookFormat::Polyglot) return ProbePolyglot(a);

    QcbBook book;
    if (!ReadQcb(a.qcb.c_str(), book, error))
        return Fail("probe", a.qcb + ": " + error.c_str());
    for (const String& note : book.notes)
        std::fputs(ForStream(stderr, std::string("quarnbook probe: note: ") + note.c_str() + "\n")
                       .c_str(),
                   stderr);
    Position position;
    int list = book.entries.empty() ? -1 : 0;
    for (const std::string& san : a.moves) {
        int move = 0;
        if (!ReadSanMove(position, san, move, error)) return Fail("probe", error.c_str());
        // The book does not store promotion pieces: match by squares.
        int entry = list;
        while (entry != -1) {
            const int stored = book.entries[static_cast<std::size_t>(entry)].move;
            if ((stored & 0xffff) == (move & 0xffff)) break;
            entry = book.entries[static_cast<std::size_t>(entry)].nextSibling;
        }
        if (entry == -1) return Fail("probe", "the book has no move " + san + " here");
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

CommandRun SetUpExport(CLI::App& command)
{
    auto a = std::make_shared<ExportArguments>();
    AddArgument(command, "BOOK", a->book, "the book");
    AddArgument(command, "QCB", a->output, "the compressed book to write; -: standard output");
    AddValue(command, "--author", "A", a->author, "the author in the header");
    AddValue(command, "--name", "N", a->name, "the book's name in the header");
    AddValue(command, "--version", "V", a->version, "the book's version in the header");
    AddNumber(command, "--depth", "D", a->depth, 0, INT_MAX,
              "keep D + 1 half-moves; 0: the whole tree (0)");
    AddQuiet(command, a->quiet);
    return [a] { return RunExport(*a); };
}

CommandRun SetUpFen(CLI::App& command)
{
    auto a = std::make_shared<FenArguments>();
    AddArgument(command, "BOOK", a->book, "the book");
    AddArgument(command, "FILE", a->output, "the FEN list to write; -: standard output");
    AddNumber(command, "--depth", "D", a->depth, 0, INT_MAX,
              "the half-moves from the start (20)");
    AddNumber(command, "--min-games", "N", a->minGames, 0, INT_MAX,
              "positions reached by at least N games (100)");
    return [a] { return RunFen(*a); };
}

CommandRun SetUpFind(CLI::App& command)
{
    auto a = std::make_shared<FindArguments>();
    AddArgument(command, "BOOK", a->book, "the book");
    command.add_flag("--lost", a->lost, "moves the engine lost with, left without answer");
    command.add_flag("--manual", a->manual, "moves whose weight was set by hand");
    AddValue(command, "--fen", "FEN", a->fen, "the position (one argument)")
        ->each([a](const std::string&) { a->fenGiven = true; });
    return [a] { return RunFind(*a); };
}

CommandRun SetUpProbe(CLI::App& command)
{
    auto a = std::make_shared<ProbeArguments>();
    AddArgument(command, "FILE", a->qcb, "the compressed book or Polyglot book");
    AddArguments(command, "SAN", a->moves, "moves from the start position");
    AddChoice(command, "--format", a->format, {"qcb", "bin"}, "the file's format (its content)");
    return [a] { return RunProbe(*a); };
}

const CommandRegistrar exportCommand{
    CommandGroup::Output, "export", "BOOK QCB [--author A] [--name N] [--version V] [--depth D]",
    "write the compressed book for the engine", SetUpExport,
    "Keeps the moves with weight, and those leading to moves with weight, each with\n"
    "its level 0..7. Prints the number of records written."};
const CommandRegistrar fenCommand{
    CommandGroup::Output, "fen", "BOOK FILE [--depth 20] [--min-games 100]",
    "write the FEN list of the positions at one depth", SetUpFen,
    "Writes one FEN line for every position exactly D half-moves from the start\n"
    "that at least N games reached."};
const CommandRegistrar findCommand{
    CommandGroup::Output, "find", "BOOK --lost | --manual | --fen FEN",
    "list lost positions, manual weights or a position's node", SetUpFind,
    "Prints each match as its moves from the start (an empty line for the start\n"
    "position). Exit status 1 when nothing matches."};
const CommandRegistrar probeCommand{
    CommandGroup::Output, "probe", "FILE [SAN...] [--format qcb|bin]",
    "show the moves of a compressed book or a Polyglot book", SetUpProbe,
    "Shows the header of a compressed book, its record count and the moves it\n"
    "offers after the given moves (default: the start position), each with its\n"
    "level and the share that level has among the others. For a Polyglot book\n"
    "(told by the content, or by --format): its entry count, the key of the\n"
    "position and its moves, each with its weight and share. A damaged or\n"
    "unsorted Polyglot book is refused with the reason."};
}  // namespace
