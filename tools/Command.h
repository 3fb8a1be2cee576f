#pragma once

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

// Each command of quarnbook registers itself at namespace scope in its own source file. Its
// set-up function declares the command's arguments on the CLI11 subcommand it is given (with
// the helpers below, which keep the placeholders and the messages of every command alike)
// and returns what runs the command once the arguments have been read:
//
//   struct ShowArguments { std::string book; int depth = 2; bool tips = false; };
//
//   CommandRun SetUpShow(CLI::App& command)
//   {
//       auto a = std::make_shared<ShowArguments>();
//       AddArgument(command, "BOOK", a->book, "the book");
//       AddNumber(command, "--depth", "D", a->depth, 0, INT_MAX, "levels shown (2)");
//       command.add_flag("--tips", a->tips, "each move's tip below it");
//       return [a] { return RunShow(*a); };
//   }
//
//   const CommandRegistrar showCommand{CommandGroup::Books, "show", "BOOK [--depth D] [--tips]",
//                                      "print the book as the tree view shows it", SetUpShow,
//                                      "A paragraph or two for --help, lines of at most 80."};
//
// Wrong usage (an unknown option, a missing argument, a bad number) never reaches the run
// function: it is reported as "quarnbook show: ..." with exit status 2. The run function
// returns the exit status: 0 done, 1 the work failed (after one line on stderr from Fail),
// 2 wrong usage that only the command itself can see.

// The exit statuses of every command.
constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

using CommandRun = std::function<int()>;
using CommandSetup = CommandRun (*)(CLI::App& command);

// The headings of quarnbook --help, in this order.
enum class CommandGroup { Chess, Books, Import, Output };

struct CommandInfo {
    CommandGroup group;
    const char* name;
    const char* usage;    // arguments, e.g. "BOOK [--depth D]"
    const char* summary;  // one line, starting in lower case
    CommandSetup setup;
    std::string details;  // paragraphs for --help; may be empty
};

struct CommandRegistrar {
    CommandRegistrar(CommandGroup group, const char* name, const char* usage, const char* summary,
                     CommandSetup setup, std::string details = "");
};

const std::vector<CommandInfo>& Commands();

// Argument helpers for set-up functions. Each returns the option so that more can be said
// of it (->excludes(...), ...). Help texts are short: the column they stand in starts at 24.

// A positional argument the command needs (shown as NAME).
CLI::Option* AddArgument(CLI::App& command, const char* name, std::string& value,
                         const char* help);
// Positional arguments, all that are left (shown as NAME...); required: at least one.
CLI::Option* AddArguments(CLI::App& command, const char* name, std::vector<std::string>& values,
                          const char* help, bool required = false);
// An option with a text value, shown as "--name PLACEHOLDER"; given twice, the last counts.
CLI::Option* AddValue(CLI::App& command, const char* name, const char* placeholder,
                      std::string& value, const char* help);
// The same, repeatable: every value in the order given.
CLI::Option* AddValues(CLI::App& command, const char* name, const char* placeholder,
                       std::vector<std::string>& values, const char* help);
// An option with a whole number from min to max; anything else is refused as
// "--name needs a whole number of 0 or more, not 'x'" (or "from min to max", or nothing
// for the whole range of int).
CLI::Option* AddNumber(CLI::App& command, const char* name, const char* placeholder, int& value,
                       int min, int max, const char* help);
// An option taking one of the words of choices, shown as "--name a|b|c"; anything else is
// refused as "--name takes a, b or c, not 'x'".
CLI::Option* AddChoice(CLI::App& command, const char* name, std::string& value,
                       const std::vector<std::string>& choices, const char* help);

// -q/--quiet: no progress line and no summary lines ("12 records written").
CLI::Option* AddQuiet(CLI::App& command, bool& quiet);

// "-" names standard input where a PGN file is read, and standard output where a file is
// written.
bool IsStandardStream(const std::string& name);

// An output that may be "-". The model's writers write named files (written beside and
// renamed over), so standard output gets a temporary file, copied to it once complete.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // removes the temporary file

    // Prepares name for a writer; false after reporting why not.
    [[nodiscard]] bool Open(const char* command, const std::string& name);
    // The name to give the writer.
    const std::string& Path() const { return m_path; }
    // For "-", copies what the writer wrote to standard output; nothing for a file. False
    // after reporting a failed copy.
    [[nodiscard]] bool Finish(const char* command);

private:
    std::string m_path;
    bool m_temporary = false;
};

// Prints "quarnbook NAME: message" on stderr and returns 1 (or the given status).
int Fail(const char* name, const std::string& message, int status = ExitFailed);
// Parses a whole decimal integer; false when text is not one.
bool ParseInt(const std::string& text, int& value);

// Text from the user's files made harmless for a terminal: control characters (except line
// ends and tabs), DEL, the C1 controls and bytes that are not UTF-8 are shown as \xNN, so
// that no escape sequence in a PGN tag reaches the terminal. Everything else is kept.
std::string TerminalText(const std::string& text);
// The text as it should go to the stream: escaped when the stream is a terminal.
std::string ForStream(std::FILE* stream, const std::string& text);

// True when something stands at name (links followed): a book to load before it is added to.
bool FileExists(const std::string& name);
// Writing the one of two names would destroy the other when both lead to one file. Returns
// false after reporting (SameFileRefusal: "<what> 'FILE' is the same file as the book
// 'BOOK'; nothing was changed") when file and book are one file.
bool NotTheBook(const char* command, const char* what, const std::string& file,
                const std::string& book);

class MoveTree;
// Loads a book for a command; false after reporting why on stderr (the tree is unchanged).
bool LoadBook(const char* command, const std::string& fileName, MoveTree& tree);

// The summary of a book written for an engine from tree: the line written ("12 records
// written"), then the moves left out as not legal where they stand, when there are any. On
// stdout, or on stderr beside a book written to standard output (output "-").
void PrintWritten(const std::string& output, const std::string& written, const MoveTree& tree);

class FileLock;
// Locks the book a command changes, from before it is read until the command ends; while
// another command holds it, says so on stderr and waits. False after reporting why not.
bool LockBook(const char* command, const std::string& fileName, FileLock& lock);
// The sentence the help of every command that changes a book ends with (append it to the
// details: std::string(Details) + BookLockHelp).
extern const char* const BookLockHelp;
// Saves the book a command changed; false after reporting why not (status: 1). Every
// command that saves holds the book's lock (LockBook); inPlace is its --in-place.
bool SaveBook(const char* command, const std::string& fileName, const MoveTree& tree,
              bool inPlace, int& status);
// The paragraph on how a book is saved, for the commands with --in-place.
extern const char* const InPlaceHelp;
