#include "core/FileSystem.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string FollowLinks(const char* name)
{
    std::string path = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) +
                                 1);
        ssize_t length;
        // A link can change between lstat and readlink; grow until the whole target fits.
        while ((length = ::readlink(path.c_str(), target.data(), target.size())) ==
               static_cast<ssize_t>(target.size()))
            target.resize(2 * target.size());
        if (length < 0) return path;
        std::string next(target.data(), static_cast<std::size_t>(length));
        if (next.empty()) return path;
        if (next[0] != '/') {
            const std::size_t slash = path.find_last_of('/');
            if (slash != std::string::npos) next = path.substr(0, slash + 1) + next;
        }
        path = next;
    }
    return path; // a loop of links: opening it fails with ELOOP, as it should
}

bool SameFile(const char* a, const char* b)
{
    struct stat first, second;
    if (::stat(a, &first) != 0 || ::stat(b, &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string NotRegularFileMode(unsigned mode)
{
    if (S_ISREG(mode)) return "";
    if (S_ISDIR(mode)) return "Is a directory";
    if (S_ISFIFO(mode)) return "Is a FIFO (named pipe), not a regular file";
    if (S_ISCHR(mode)) return "Is a character device, not a regular file";
    if (S_ISBLK(mode)) return "Is a block device, not a regular file";
    if (S_ISSOCK(mode)) return "Is a socket, not a regular file";
    return "Is not a regular file";
}

std::string NotRegularFile(const char* name)
{
    struct stat info;
    if (::stat(name, &info) != 0) return "";
    return NotRegularFileMode(info.st_mode);
}

int ReplaceableError(const char* name)
{
    const std::string real = FollowLinks(name);
    struct stat info;
    if (::stat(real.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return EISDIR;
        // A regular file that may be written is replaced beside it (see BesideError);
        // anything else that may be written is written into.
        return ::faccessat(AT_FDCWD, real.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
    }
    if (errno != ENOENT) return errno;
    // Nothing there yet: the folder must take a new file.
    return ::faccessat(AT_FDCWD, FolderOf(real).c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int BesideError(const char* name)
{
    const std::string real = FollowLinks(name);
    struct stat info;
    if (::stat(real.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return ::faccessat(AT_FDCWD, FolderOf(real).c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

std::string SameFileRefusal(const char* what, const std::string& output, const char* input,
                            const std::string& inputName)
{
    if (!SameFile(output.c_str(), inputName.c_str())) return "";
    return std::string(what) + " '" + output + "' is the same file as " + input + " '" +
           inputName + "'; nothing was changed";
}

std::string NotAFolderPart(const char* name)
{
    const std::string path = name;
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (path[slash - 1] == '/') continue; // "a//b" names a once
        const std::string part = path.substr(0, slash);
        struct stat info;
        if (::stat(part.c_str(), &info) != 0) return "";
        if (!S_ISDIR(info.st_mode)) return part;
    }
    return "";
}
