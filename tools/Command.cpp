// The helpers every command shares: argument declarations, messages, loading and locking a
// book, and text made safe for a terminal.

#include "tools/Command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "book/MoveTree.h"
#include "core/FileLock.h"
#include "core/FileSystem.h"
#include "core/String.h"
#include "core/TextFile.h"

namespace {
// Collects the commands in one list and gives them the pieces they share. Registrars fill the list
// during static initialization. A set-up function then binds CLI options to its own variables
// through the Add helpers, which write to those variables only when the arguments are parsed. The
// run functions use the rest: LoadBook, SaveBook and LockBook report their own failures through
// Fail, so a caller only has to return a status. OutputFile needs Open, then the writer, then
// Finish, and its destructor removes the temporary file. Text bound for a terminal passes through
// ForStream.
std::vector<CommandInfo>& Registry()
{
    // Created on the first call, so a registrar in another source file can push into it whatever
    // order the files are initialized in.
    static std::vector<CommandInfo> commands;
    return commands;
}
}  // namespace

CommandRegistrar::CommandRegistrar(CommandGroup group, const char* name, const char* usage,
                                   const char* summary, CommandSetup setup, std::string details)
{
    // name, usage and summary are kept as bare pointers and must outlive the list, as string
    // literals do; only details is owned.
    Registry().push_back({group, name, usage, summary, setup, std::move(details)});
}

// Entries stand in registration order. Across source files that order is unspecified, so it must
// not be relied on.
const std::vector<CommandInfo>& Commands() { return Registry(); }

// The option keeps a reference to value and fills it at parse time, so value must outlive the
// set-up function that calls this.
CLI::Option* AddArgument(CLI::App& command, const char* name, std::string& value,
                         const char* help)
{
    return command.add_option(name, value, help)->required();
}

CLI::Option* AddArguments(CLI::App& command, const char* name, std::vector<std::string>& values,
                          const char* help, bool required)
{
    CLI::Option* option = command.add_option(name, values, help);
    option->option_text("...");
    if (required) option->required();
    return option;
}

// TakeLast is what lets an option be repeated: CLI11 by default reports an error when a
// single-value option is given twice.
CLI::Option* AddValue(CLI::App& command, const char* name, const char* placeholder,
                      std::string& value, const char* help)
{
    return command.add_option(name, value, help)
        ->option_text(placeholder)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

CLI::Option* AddValues(CLI::App& command, const char* name, const char* placeholder,
                       std::vector<std::string>& values, const char* help)
{
    // One value each time it is given (--player A --player B), never the words after it,
    // nor a "--" after it, which still ends the options.
    return command.add_option(name, values, help)
        ->option_text(placeholder)
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

CLI::Option* AddNumber(CLI::App& command, const char* name, const char* placeholder, int& value,
                       int min, int max, const char* help)
{
    // The tail of the error message: 0 and INT_MAX give " of 0 or more", 1 and 9 give " from 1 to
    // 9", and the whole range of int gives nothing.
    const std::string range = min == INT_MIN && max == INT_MAX ? ""
                              : max == INT_MAX ? " of " + std::to_string(min) + " or more"
                                               : " from " + std::to_string(min) + " to " +
                                                     std::to_string(max);
    const std::string optionName = name;
    // Runs at parse time, after AddNumber has returned, so all but the target is captured by copy.
    // value is assigned only after both checks, so a refused number leaves the default in place.
    auto read = [&value, min, max, range, optionName](const std::string& text) {
        int number = 0;
        if (!ParseInt(text, number) || number < min || number > max)
            throw CLI::ValidationError(optionName + " needs a whole number" + range + ", not '" +
                                       text + "'");
        value = number;
    };
    return command.add_option_function<std::string>(name, read, help)
        ->option_text(placeholder)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

CLI::Option* AddChoice(CLI::App& command, const char* name, std::string& value,
                       const std::vector<std::string>& choices, const char* help)
{
    std::string shown, listed;
    // Builds two spellings in one pass: a, b, c become "a|b|c" for the help and "a, b or c" for
    // the error.
    for (std::size_t i = 0; i < choices.size(); ++i) {
        shown += (i ? "|" : "") + choices[i];
        listed += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
    }
    const std::string optionName = name;
    // choices is copied because a caller may pass a braced list, which is gone by the time the
    // arguments are parsed.
    auto read = [&value, choices, listed, optionName](const std::string& text) {
        if (std::find(choices.begin(), choices.end(), text) == choices.end())
            throw CLI::ValidationError(optionName + " takes " + listed + ", not '" + text + "'");
        value = text;
    };
    return command.add_option_function<std::string>(name, read, help)
        ->option_text(shown)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

CLI::Option* AddQuiet(CLI::App& command, bool& quiet)
{
    return command.add_flag("-q,--quiet", quiet, "no progress and no summary lines");
}

bool IsStandardStream(const std::string& name) { return name == "-"; }

OutputFile::~OutputFile()
{
    // Covers each early return of a command as well as the normal end. A file the user named is
    // never removed, since m_temporary is set only once mkstemp has made a file.
    if (m_temporary) ::unlink(m_path.c_str());
}

bool OutputFile::Open(const char* command, const std::string& name)
{
    m_path = name;
    if (!IsStandardStream(name)) return true;
    // An empty TMPDIR counts as unset; otherwise the file would land in the root folder.
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/quarnbook-XXXXXX";
    // mkstemp replaces the X's in place, hence the writable string, and creates the file, which
    // reserves the name. The descriptor is not needed, as writers open the file by its path.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        Fail(command, "cannot make a temporary file for standard output in '" +
                          pattern.substr(0, pattern.rfind('/')) + "': " + std::strerror(errno));
        return false;
    }
    ::close(fd);
    m_path = pattern;
    m_temporary = true;
    return true;
}

bool OutputFile::Finish(const char* command)
{
    if (!m_temporary) return true;
    std::FILE* in = std::fopen(m_path.c_str(), "rb");
    if (!in) {
        Fail(command, "cannot read back '" + m_path + "': " + std::strerror(errno));
        return false;
    }
    char buffer[1 << 16];
    std::size_t n;
    bool written = true;
    // Copies in pieces of 64 KiB and stops at the first short write.
    while (written && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        written = std::fwrite(buffer, 1, n, stdout) == n;
    // Has to be asked before fclose. fread returns 0 both at the end and on an error, and only
    // this tells a cut-off copy from a complete one.
    const bool read = !std::ferror(in);
    std::fclose(in);
    // The flush brings out errors still hidden in the stdout buffer, such as a full disk, while
    // they can still change the exit status.
    if (written && std::fflush(stdout) == 0 && read) return true;
    Fail(command, std::string(read ? "writing standard output failed: "
                                   : "reading back the temporary output failed: ") +
                      std::strerror(errno));
    return false;
}

// Returns the status so that a run function can report and leave in one statement: return
// Fail(...).
int Fail(const char* name, const std::string& message, int status)
{
    // The message may hold file names and names from the user's files: a terminal gets them
    // escaped, as it gets the text of a PGN file.
    std::fputs(ForStream(stderr, std::string("quarnbook ") + name + ": " + message + "\n").c_str(),
               stderr);
    return status;
}

bool ParseInt(const std::string& text, int& value)
{
    if (text.empty()) return false;
    // strtol sets errno on overflow but never resets it, so an older error would make a good
    // number fail.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // With no digits end stays at the start, so "abc" fails the same test as the tail of "12x".
    // Where long is wider than int, 5000000000 passes strtol and is caught by the INT_MAX test.
    if (errno != 0 || *end != 0 || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

// A folder counts as existing too, and a name that stat cannot reach for any reason counts as
// absent.
bool FileExists(const std::string& name)
{
    struct stat st;
    return ::stat(name.c_str(), &st) == 0;
}

bool NotTheBook(const char* command, const char* what, const std::string& file,
                const std::string& book)
{
    const std::string refusal = SameFileRefusal(what, file, "the book", book);
    if (refusal.empty()) return true;
    Fail(command, refusal);
    return false;
}

void PrintWritten(const std::string& output, const std::string& written, const MoveTree& tree)
{
    // When the book itself goes to stdout, a summary there would end up among its bytes.
    std::FILE* summary = IsStandardStream(output) ? stderr : stdout;
    std::fprintf(summary, "%s\n", written.c_str());
    const IllegalMoves illegal = tree.CountIllegalMoves();
    if (illegal.nodes > 0)
        std::fprintf(summary,
                     "left out: %d moves not legal in their positions, with %d nodes below them\n",
                     illegal.nodes, illegal.below);
}

bool LoadBook(const char* command, const std::string& fileName, MoveTree& tree)
{
    // Anything else that stands there, and any other reason, is named by the loader ("Is a
    // directory", "Permission denied", ...).
    struct stat info;
    // Only a missing name or a path leading through a non-folder is worded here; other stat errors
    // fall through to Load.
    if (::stat(fileName.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        const std::string file = NotAFolderPart(fileName.c_str());
        Fail(command, "cannot open " + fileName + ": " +
                          (file.empty() ? "no such book file" : "'" + file + "' is not a folder"));
        return false;
    }
    String error;
    if (!tree.Load(fileName.c_str(), error)) {
        Fail(command, error.c_str());
        return false;
    }
    return true;
}

std::string TerminalText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    auto escape = [&out](unsigned char byte) {
        // Room for the backslash, the x, two digits and the terminating zero.
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", byte);
        out += hex;
    };
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            // A carriage return is kept only before a newline. Alone it would move the cursor back
            // and let later text overwrite the line.
            const bool lineEnd = c == '\n' || (c == '\r' && i + 1 < n && text[i + 1] == '\n');
            if ((c < 0x20 && c != '\t' && !lineEnd) || c == 0x7f)
                escape(c);
            else
                out += static_cast<char>(c);
            ++i;
            continue;
        }
        // One UTF-8 sequence: its length from the lead byte, then continuation bytes.
        const std::size_t length = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
        // Keeps the payload bits of the lead byte; each continuation byte adds six. C3 A9 gives 3,
        // then 3 << 6 | 0x29 = 0xE9.
        std::uint32_t code = length == 4 ? c & 0x07u : length == 3 ? c & 0x0fu : c & 0x1fu;
        // Bytes F5 to FF were given length 3 above and are ruled out here. The length test keeps
        // the loop from reading past the end when a sequence is cut off.
        bool valid = length != 0 && c < 0xf5 && i + length <= n;
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xc0) == 0x80;
            code = code << 6 | (next & 0x3fu);
        }
        // The smallest code that needs this many bytes. E0 80 AF decodes to 0x2F, below 0x800, and
        // is refused as an overlong form; surrogates and codes above 0x10FFFF go the same way.
        const std::uint32_t least = length == 4 ? 0x10000 : length == 3 ? 0x800 : 0x80;
        valid = valid && code >= least && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        if (!valid) {
            // Only the lead byte is consumed, so good text after a broken sequence survives: E2 41
            // becomes \xe2 and then A.
            escape(c);
            ++i;
            continue;
        }
        if (code <= 0x9f) { // the C1 controls: a terminal may take them as escape sequences
            for (std::size_t k = 0; k < length; ++k)
                escape(static_cast<unsigned char>(text[i + k]));
        } else {
            out.append(text, i, length);
        }
        i += length;
    }
    return out;
}

// Only a terminal gets escapes; a pipe or a file receives the bytes unchanged, so names there stay
// usable by other programs.
std::string ForStream(std::FILE* stream, const std::string& text)
{
    return ::isatty(fileno(stream)) ? TerminalText(text) : text;
}

// A constant pointer to a literal is set before any constructor runs, so a registrar in another
// file can append this text to its details.
const char* const BookLockHelp =
    "While another quarnbook command changes the same book, this one waits for it to\n"
    "finish (and says so on stderr), so that no change is lost.";

// status is written only on failure; a caller has to give it a value for the successful case.
bool SaveBook(const char* command, const std::string& fileName, const MoveTree& tree,
              bool inPlace, int& status)
{
    String error;
    if (!tree.Save(fileName.c_str(), error, ReplaceOptions{inPlace, true})) {
        status = Fail(command, error.c_str());
        return false;
    }
    return true;
}

const char* const InPlaceHelp =
    "A save writes a new file beside the book and renames it over the book, so that\n"
    "a failed or interrupted save keeps the old book. Where no file can be made\n"
    "beside it (a folder you may not write), the save is refused; --in-place then\n"
    "writes the book itself, which a failed save leaves damaged.";

bool LockBook(const char* command, const std::string& fileName, FileLock& lock)
{
    std::string error;
    bool said = false;
    // May be called repeatedly during one wait; said keeps the message to one line. Capturing by
    // reference works because Lock is called while these locals still exist.
    auto waiting = [&] {
        if (!said)
            std::fputs(ForStream(stderr, std::string("quarnbook ") + command + ": waiting for '" +
                                             fileName + "': another command is changing it\n")
                           .c_str(),
                       stderr);
        said = true;
    };
    if (lock.Lock(fileName.c_str(), waiting, error)) return true;
    Fail(command, "cannot lock '" + fileName + "': " + error);
    return false;
}

