#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/Command.h"

#include <sys/stat.h>

#include "book/MoveTree.h"
#include "core/FileLock.h"

namespace {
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

bool ParseInt(const std::string& text, int& value)
{
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != 0 || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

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

const char* const BookLockHelp =
    "While another quarnbook command changes the same book, this one waits for it to\n"
    "finish (and says so on stderr), so that no change is lost.";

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
