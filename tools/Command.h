#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Subcommands of quarnbook register themselves with a CommandRegistrar at namespace scope in
// their own source file:
//
//   const CommandRegistrar reg{"legal", "[FEN]", "every legal move of a position", RunLegal};
//
// A command gets its arguments without the command name, answers --help itself (see
// WantsHelp), and returns the exit status: 0 on success, non-zero after one line on stderr.
using CommandFunction = int (*)(const std::vector<std::string>& args);

struct CommandInfo {
    const char* name;
    const char* usage;    // arguments, e.g. "BOOK [--depth D]"
    const char* summary;  // one line
    CommandFunction run;
};

struct CommandRegistrar {
    CommandRegistrar(const char* name, const char* usage, const char* summary, CommandFunction run);
};

const std::vector<CommandInfo>& Commands();

// True when args hold --help or -h; then the usage of the command has been printed, with
// details and more as paragraphs below it.
bool WantsHelp(const std::vector<std::string>& args, const char* name, const char* details = "",
               const char* more = "");
// Prints "quarnbook NAME: message" on stderr and returns 1 (or the given status).
int Fail(const char* name, const std::string& message, int status = 1);
// Parses a whole decimal integer; false when text is not one.
bool ParseInt(const std::string& text, int& value);

// Text from the user's files made harmless for a terminal: control characters (except line
// ends and tabs), DEL, the C1 controls and bytes that are not UTF-8 are shown as \xNN, so
// that no escape sequence in a PGN tag reaches the terminal. Everything else is kept.
std::string TerminalText(const std::string& text);
// The text as it should go to the stream: escaped when the stream is a terminal.
std::string ForStream(std::FILE* stream, const std::string& text);

class MoveTree;
// Loads a book for a command; false after reporting why on stderr (the tree is unchanged).
bool LoadBook(const char* command, const std::string& fileName, MoveTree& tree);

class FileLock;
// Locks the book a command changes, from before it is read until the command ends; while
// another command holds it, says so on stderr and waits. False after reporting why not.
bool LockBook(const char* command, const std::string& fileName, FileLock& lock);
// The sentence the help of every command that changes a book ends with.
extern const char* const BookLockHelp;
