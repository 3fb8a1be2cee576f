/*
 * Runs the command named by the first argument and supplies what the commands share: help, failure
 * messages, number parsing, book loading and locking, and escaping for terminals. Commands enter a
 * common registry through CommandRegistrar objects, which static initialisation constructs before
 * main looks a name up. The value a command returns becomes the exit status; a missing or unknown
 * command gives 2.
 */
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/Command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "book/MoveTree.h"
#include "core/FileLock.h"

namespace {
// The vector is local so that it is constructed on first use. Registrars in other source files may
// run before this file's own statics are initialised, and would otherwise push into an
// unconstructed vector.
std::vector<CommandInfo>& Registry()
{
    static std::vector<CommandInfo> commands;
    return commands;
}

void PrintUsage(std::FILE* out)
{
    std::fprintf(out, "usage: quarnbook COMMAND [ARGS...]\n\nCommands:\n");
    for (const CommandInfo& c : Commands()) std::fprintf(out, "  %-9s %s\n", c.name, c.summary);
    std::fprintf(out, "\nquarnbook COMMAND --help shows the arguments of a command.\n");
}
}  // namespace

CommandRegistrar::CommandRegistrar(const char* name, const char* usage, const char* summary,
                                   CommandFunction run)
{
    Registry().push_back({name, usage, summary, run});
}

const std::vector<CommandInfo>& Commands() { return Registry(); }

// Help wins wherever it stands, even in the place of an option's value: "import --engine -h"
// prints the help. On true the caller should return without doing its work.
bool WantsHelp(const std::vector<std::string>& args, const char* name, const char* details,
               const char* more)
{
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            for (const CommandInfo& c : Commands()) {
                if (std::strcmp(c.name, name) == 0) {
                    std::printf("usage: quarnbook %s %s\n\n%s\n", c.name, c.usage, c.summary);
                    if (details && *details) std::printf("\n%s\n", details);
                    if (more && *more) std::printf("\n%s\n", more);
                }
            }
            return true;
        }
    }
    return false;
}

int Fail(const char* name, const std::string& message, int status)
{
    std::fprintf(stderr, "quarnbook %s: %s\n", name, message.c_str());
    return status;
}

// Writes value only on success. Leading white space and a sign are accepted; "7x" fails because
// end stops at the x, and "x" because nothing was converted.
bool ParseInt(const std::string& text, int& value)
{
    if (text.empty()) return false;
    // strtol sets errno on overflow but does not clear it, so an old error would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != 0 || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

// A false return has already been reported, so the caller need not print again.
bool LoadBook(const char* command, const std::string& fileName, MoveTree& tree)
{
    // Anything else that stands there, and any other reason, is named by the loader ("Is a
    // directory", "Permission denied", ...).
    struct stat info;
    if (::stat(fileName.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        Fail(command, "cannot open " + fileName + ": no such book file");
        return false;
    }
    String error;
    if (!tree.Load(fileName.c_str(), error)) {
        Fail(command, error.c_str());
        return false;
    }
    return true;
}

// Bytes that could control a terminal, or are not valid UTF-8, become \xNN. After a bad sequence
// only its first byte is escaped and scanning resumes at the next, so C3 followed by "A" gives
// \xc3A.
std::string TerminalText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    auto escape = [&out](unsigned char byte) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", byte);
        out += hex;
    };
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            // A lone carriage return would let later text overwrite the line, so it passes only
            // before a newline.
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
        // The mask drops the length bits of the lead byte: E2 82 AC gives 2, then 0x82, then
        // 0x20AC.
        std::uint32_t code = length == 4 ? c & 0x07u : length == 3 ? c & 0x0fu : c & 0x1fu;
        // Lead bytes from F5 up got length 3 above, so they are refused here; the bound keeps the
        // loop inside text.
        bool valid = length != 0 && c < 0xf5 && i + length <= n;
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xc0) == 0x80;
            code = code << 6 | (next & 0x3fu);
        }
        // Refuses overlong forms: E0 80 AF decodes to 0x2F, below the 0x800 a three-byte sequence
        // must reach.
        const std::uint32_t least = length == 4 ? 0x10000 : length == 3 ? 0x800 : 0x80;
        valid = valid && code >= least && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        if (!valid) {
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

std::string ForStream(std::FILE* stream, const std::string& text)
{
    return ::isatty(fileno(stream)) ? TerminalText(text) : text;
}

const char* const BookLockHelp =
    "While another quarnbook command changes the same book, this one waits for it to\n"
    "finish (and says so on stderr), so that no change is lost.";

// The lock object is the caller's, so it outlives this call. However often waiting is called, its
// message is printed once.
bool LockBook(const char* command, const std::string& fileName, FileLock& lock)
{
    std::string error;
    bool said = false;
    auto waiting = [&] {
        if (!said)
            std::fprintf(stderr, "quarnbook %s: waiting for '%s': another command is changing it\n",
                         command, fileName.c_str());
        said = true;
    };
    if (lock.Lock(fileName.c_str(), waiting, error)) return true;
    Fail(command, "cannot lock '" + fileName + "': " + error);
    return false;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(stdout);
        return 0;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const CommandInfo& c : Commands())
        if (name == c.name) return c.run(args);
    std::fprintf(stderr, "quarnbook: unknown command '%s' (quarnbook --help lists them)\n",
                 name.c_str());
    return 2;
}
