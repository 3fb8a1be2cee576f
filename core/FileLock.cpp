#include "core/FileLock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/FileSystem.h"

FileLock::~FileLock()
{
    Unlock();
}

void FileLock::Unlock()
{
    if (m_fd >= 0) ::close(m_fd); // closing the last descriptor releases the lock
    m_fd = -1;
}

bool FileLock::Lock(const char* name, const std::function<void()>& waiting, std::string& error)
{
    Unlock();
    for (;;) {
        const std::string real = FollowLinks(name);
        // O_NONBLOCK: opening a FIFO must not wait for a writer.
        int fd = ::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        const bool missing = fd < 0 && errno == ENOENT;
        // A file that may be written but not read is locked through its folder.
        const bool unreadable = fd < 0 && errno == EACCES;
        if (missing || unreadable)
            fd = ::open(FolderOf(real).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) {
                error = std::strerror(errno);
                ::close(fd);
                return false;
            }
            if (waiting) waiting();
            while (::flock(fd, LOCK_EX) != 0) {
                if (errno != EINTR) {
                    error = std::strerror(errno);
                    ::close(fd);
                    return false;
                }
            }
        }
        // While we waited, the holder may have saved: a new file now stands at the name.
        bool current = FollowLinks(name) == real;
        struct stat now;
        if (current && missing) {
            current = ::stat(real.c_str(), &now) != 0 && errno == ENOENT;
        } else if (current && !unreadable) {
            struct stat held;
            current = ::fstat(fd, &held) == 0 && ::stat(real.c_str(), &now) == 0 &&
                      held.st_dev == now.st_dev && held.st_ino == now.st_ino;
        }
        if (current) {
            m_fd = fd;
            return true;
        }
        ::close(fd);
    }
}
