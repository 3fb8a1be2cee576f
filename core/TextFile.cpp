#include "core/TextFile.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/FileSystem.h"

namespace {
// Callers read the reason from errno after a failure (core/FileFailure.h): it is left set.
void ReportOpenFailure(int error)
{
    std::fprintf(stderr, "Failed to open file: %s\n", std::strerror(error));
    errno = error;
}

std::string ModeText(int kind, int mode)
{
    std::string text;
    if (mode == 1)
        text = "r";
    else if (mode == 2)
        text = "w";
    else if (mode == 3)
        text = "r+";
    else if (mode >= 4 && mode <= 7)
        text = "w+";
    if (kind == 0)
        text += "t";
    else if (kind == 1)
        text += "b";
    return text;
}

// The temporary files of the replacing writes in progress, where a signal handler can find
// them: a slot is claimed (state 1), filled, then published (state 2); the handler removes
// the files of published slots. Fixed storage, because the handler may not allocate.
struct PendingFile {
    std::atomic<int> state{0};
    char name[4096];
};
PendingFile g_pending[32];
// Replacing writes open in this process: while there is one, SIGXFSZ makes a write fail
// (EFBIG) rather than end the process, so that the failed write is cleaned up like any other.
std::atomic<int> g_openWrites{0};

// The signals whose default action ends the process, and which a handler can catch.
const int EndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE, SIGALRM,
                             SIGUSR1, SIGUSR2, SIGXCPU, SIGABRT, SIGXFSZ};

extern "C" void RemovePendingFiles(int signal)
{
    const int savedErrno = errno;
    if (signal == SIGXFSZ && g_openWrites.load() > 0) {
        errno = savedErrno;
        return; // the write that exceeded the limit now fails with EFBIG
    }
    RemovePendingReplacements();
    // Blocked until this handler returns; then the default action ends the process, so the
    // caller sees the signal as if nothing had caught it.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    errno = savedErrno;
}

// Installed once, for the signals that still have their default action: a signal the
// program ignores or handles itself is left to it.
void InstallSignalHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int signal : EndingSignals) {
            struct sigaction current {};
            if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
                (current.sa_flags & SA_SIGINFO) != 0)
                continue;
            struct sigaction action {};
            action.sa_handler = RemovePendingFiles;
            sigemptyset(&action.sa_mask);
            sigaction(signal, &action, nullptr);
        }
    });
}

// Blocks the ending signals on this thread for its lifetime, so that a temporary file is
// never created without being published.
class SignalBlock {
public:
    SignalBlock()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : EndingSignals) sigaddset(&set, signal);
        pthread_sigmask(SIG_BLOCK, &set, &m_old);
    }
    ~SignalBlock() { pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t m_old;
};

int PublishPending(const std::string& name)
{
    std::string absolute = name;
    if (absolute.empty() || absolute[0] != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd) == nullptr) return -1;
        absolute = std::string(cwd) + "/" + absolute;
    }
    if (absolute.size() >= sizeof g_pending[0].name) return -1;
    for (int i = 0; i < static_cast<int>(std::size(g_pending)); ++i) {
        PendingFile& pending = g_pending[i];
        int expected = 0;
        if (!pending.state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(pending.name, absolute.c_str(), absolute.size() + 1);
        pending.state.store(2);
        return i;
    }
    return -1; // too many at once: such a file is still removed by its owner, not by a signal
}

void Unpublish(int slot)
{
    if (slot >= 0) g_pending[slot].state.store(0);
}

// The temporary files of one target: its name, or for a long one (where the name and the
// pattern would exceed the folder's name length) its first bytes, cut at a character, with a
// hash of the whole name; then the mark of this writer's files and mkstemp's six characters.
constexpr std::size_t LongestStemName = 32;
constexpr std::size_t KeptOfLongName = 24;
constexpr const char* TemporaryMark = ".qbtmp-";

std::string TemporaryStem(const std::string& baseName)
{
    if (baseName.size() <= LongestStemName) return baseName;
    std::size_t cut = KeptOfLongName;
    while (cut > 0 && (static_cast<unsigned char>(baseName[cut]) & 0xc0) == 0x80) --cut;
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (const char c : baseName) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(hash));
    return baseName.substr(0, cut) + "~" + hex;
}

// real split into the folder part (with its slash, "" for none) and the stem of its files.
void TemporaryParts(const std::string& real, std::string& folder, std::string& stem)
{
    const std::size_t slash = real.find_last_of('/');
    folder = slash == std::string::npos ? "" : real.substr(0, slash + 1);
    stem = TemporaryStem(slash == std::string::npos ? real : real.substr(slash + 1));
}

bool IsTemporaryOf(const char* entry, const std::string& stem)
{
    const std::string prefix = stem + TemporaryMark;
    if (std::strncmp(entry, prefix.c_str(), prefix.size()) != 0) return false;
    const char* rest = entry + prefix.size();
    int letters = 0;
    for (; rest[letters] != 0; ++letters)
        if (letters == 6 || !std::isalnum(static_cast<unsigned char>(rest[letters]))) return false;
    return letters == 6;
}

// The writer's lock on its temporary file: an open file description lock, which conflicts
// with any other open of the file (in this process too) and goes when the last descriptor of
// its open goes, also when the process is killed.
bool LockTemporary(int fd)
{
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

// Removes the temporary files of real's name that no live writer holds.
void RemoveStaleTemporaries(const std::string& real)
{
    std::string folder, stem;
    TemporaryParts(real, folder, stem);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryOf(entry->d_name, stem)) continue;
        // Read access, or write access for a write-only file; the lock taken fits the access.
        bool readable = true;
        int fd = ::openat(dirFd, entry->d_name,
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == EACCES) {
            readable = false;
            fd = ::openat(dirFd, entry->d_name,
                          O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        }
        if (fd < 0) continue;
        struct stat opened, named;
        struct flock whole {};
        whole.l_type = readable ? F_RDLCK : F_WRLCK;
        whole.l_whence = SEEK_SET;
        // Only a regular file that is still the one at the name, and that nobody holds.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
            ::fcntl(fd, F_OFD_SETLK, &whole) == 0 &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            (void)::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

mode_t CurrentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}
} // namespace

void RemovePendingReplacements()
{
    for (PendingFile& pending : g_pending)
        if (pending.state.load() == 2) ::unlink(pending.name);
}

TextFile::TextFile() = default;

TextFile::~TextFile()
{
    Close();
}

bool TextFile::Open(const String& name, int kind, int mode)
{
    Close();
    m_name = name;
    m_previous = Previous::None;
    std::string modeText = ModeText(kind, mode);
    // The C library reads no text/binary distinction on this platform; "t" is dropped so that
    // an otherwise valid mode is not refused. An empty mode still fails, as it must.
    if (!modeText.empty() && modeText.back() == 't') modeText.pop_back();
    if (modeText.empty() || (modeText[0] != 'r' && modeText[0] != 'w')) {
        ReportOpenFailure(EINVAL);
        return false;
    }
    m_file = std::fopen(name.c_str(), modeText.c_str());
    if (!m_file) {
        ReportOpenFailure(errno);
        return false;
    }
    return true;
}

bool TextFile::OpenRegular(const String& name, String& problem)
{
    Close();
    m_name = name;
    m_previous = Previous::None;
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        problem = std::strerror(errno);
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        problem = std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        problem = NotRegularFileMode(info.st_mode).c_str();
        ::close(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    m_file = ::fdopen(fd, "rb");
    if (!m_file) {
        problem = std::strerror(errno);
        ::close(fd);
        return false;
    }
    return true;
}

bool TextFile::OpenReplacing(const String& name, int kind)
{
    return OpenReplacing(name, kind, ReplaceOptions{});
}

bool TextFile::OpenReplacing(const String& name, int kind, const ReplaceOptions& options)
{
    (void)kind; // text and binary streams are the same here
    Close();
    m_name = name;
    m_previous = Previous::None;
    m_besideError = 0;
    const std::string real = FollowLinks(name.c_str());
    m_realName = real.c_str();

    struct stat info;
    const bool exists = ::stat(real.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        ReportOpenFailure(errno);
        return false;
    }
    if (exists && S_ISDIR(info.st_mode)) {
        ReportOpenFailure(EISDIR);
        return false;
    }
    auto attach = [this](int fd, Target target, const char* mode) {
        m_file = ::fdopen(fd, mode);
        if (!m_file) {
            const int error = errno;
            ::close(fd);
            ReportOpenFailure(error);
            return false;
        }
        m_target = target;
        ++g_openWrites;
        InstallSignalHandlers();
        return true;
    };
    if (exists && !S_ISREG(info.st_mode)) {
        // A device or a FIFO: renaming a file over it would replace it with a regular file.
        const int fd = ::open(real.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            ReportOpenFailure(errno);
            return false;
        }
        return attach(fd, Target::Direct, "wb");
    }
    if (exists) {
        m_previous = Previous::Unchanged;
        // A file its user may not write is not replaced behind its back.
        if (::faccessat(AT_FDCWD, real.c_str(), W_OK, AT_EACCESS) != 0) {
            ReportOpenFailure(errno);
            return false;
        }
    }
    if (options.locked) RemoveStaleTemporaries(real);

    InstallSignalHandlers();
    std::string folder, stem;
    TemporaryParts(real, folder, stem);
    std::string pattern = folder + stem + TemporaryMark + "XXXXXX";
    int fd;
    {
        const SignalBlock block;
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0) {
            m_tempSlot = PublishPending(pattern);
            // Where the system keeps no such locks (some network file systems), the file is
            // held by nobody and is not told from a killed writer's: a later write may remove
            // it. A locked write of the same target excludes that.
            m_tempLock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            if (m_tempLock >= 0 && !LockTemporary(m_tempLock)) {
                ::close(m_tempLock);
                m_tempLock = -1;
            }
        }
    }
    if (fd < 0) {
        const int error = errno;
        // No file can be made beside the target, yet the target itself may be written: that is
        // done only when asked for, since a failed write then damages the only copy.
        if (exists && options.inPlace) {
            const int direct = ::open(real.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (direct >= 0) return attach(direct, Target::InPlace, "wb");
        }
        if (exists) m_besideError = error;
        ReportOpenFailure(error);
        return false;
    }
    m_tempName = pattern.c_str();
    if (exists) {
        // The replacement is the same file to its users: owner and group where the system
        // allows them, and the permission bits.
        if (::fchown(fd, info.st_uid, info.st_gid) != 0)
            (void)!::fchown(fd, static_cast<uid_t>(-1), info.st_gid);
        (void)::fchmod(fd, info.st_mode & 0777);
    } else {
        // mkstemp creates the file for its owner only; give it the usual permissions.
        (void)::fchmod(fd, 0666 & ~CurrentUmask());
    }
    if (!attach(fd, Target::Temporary, "w+b")) {
        const int error = errno;
        ::unlink(pattern.c_str());
        errno = error;
        ReleaseTemporary();
        return false;
    }
    return true;
}

void TextFile::ReleaseTemporary()
{
    Unpublish(m_tempSlot);
    m_tempSlot = -1;
    m_tempName = "";
    if (m_tempLock >= 0) ::close(m_tempLock);
    m_tempLock = -1;
}

void TextFile::WriteFailed(int error)
{
    if (m_writeFailed) return;
    m_writeFailed = true;
    m_writeError = error != 0 ? error : EIO;
    if (!m_reported)
        std::fprintf(stderr, "Failed to write file: %s\n", std::strerror(m_writeError));
    m_reported = true;
}

bool TextFile::Commit()
{
    if (!m_file) return false;
    const Target target = m_target;
    if (!m_writeFailed && std::fflush(m_file) != 0) WriteFailed(errno);
    if (!m_writeFailed && std::ferror(m_file)) WriteFailed(EIO);
    const int fd = fileno(m_file);
    if (!m_writeFailed && target == Target::InPlace) {
        const off_t end = ::ftello(m_file);
        if (end < 0 || ::ftruncate(fd, end) != 0) WriteFailed(errno);
    }
    if (!m_writeFailed && (target == Target::Temporary || target == Target::InPlace) &&
        ::fsync(fd) != 0)
        WriteFailed(errno);
    if (std::fclose(m_file) != 0) WriteFailed(errno);
    m_file = nullptr;
    if (target != Target::Plain) --g_openWrites;
    if (target == Target::Temporary) {
        if (!m_writeFailed && std::rename(m_tempName.c_str(), m_realName.c_str()) != 0)
            WriteFailed(errno);
        if (m_writeFailed) ::unlink(m_tempName.c_str());
        ReleaseTemporary();
    }
    const bool ok = !m_writeFailed;
    const int error = m_writeError;
    if (!ok && target == Target::InPlace) m_previous = Previous::Overwritten;
    m_target = Target::Plain;
    m_writeFailed = false;
    m_writeError = 0;
    m_reported = false;
    if (!ok) errno = error;
    return ok;
}

void TextFile::Close()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
        if (m_target != Target::Plain) --g_openWrites;
        if (m_target == Target::InPlace) m_previous = Previous::Overwritten;
    }
    if (!m_tempName.IsEmpty()) {
        ::unlink(m_tempName.c_str());
        ReleaseTemporary();
    }
    m_target = Target::Plain;
    m_writeFailed = false;
    m_writeError = 0;
    m_reported = false;
}

void TextFile::WriteLine(const String& text)
{
    if (!m_file) return;
    if (std::fputs(text.c_str(), m_file) == EOF || std::fputc('\n', m_file) == EOF)
        WriteFailed(errno);
}

int TextFile::Write(const void* data, int size, int count)
{
    if (!m_file || size <= 0 || count <= 0) return 0;
    std::size_t n =
        std::fwrite(data, static_cast<std::size_t>(size), static_cast<std::size_t>(count), m_file);
    if (n != static_cast<std::size_t>(count)) WriteFailed(errno);
    return static_cast<int>(n);
}

int TextFile::Read(void* data, int size, int count)
{
    if (!m_file || size <= 0 || count <= 0) return 0;
    return static_cast<int>(
        std::fread(data, static_cast<std::size_t>(size), static_cast<std::size_t>(count), m_file));
}

long TextFile::ReadAt(void* data, std::size_t size, long offset) const
{
    if (!m_file || offset < 0) return -1;
    for (;;) {
        const ssize_t got = ::pread(fileno(m_file), data, size, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<long>(got);
        if (errno != EINTR) return -1;
    }
}

bool TextFile::AtEnd() const
{
    return !m_file || std::feof(m_file);
}

long TextFile::Size() const
{
    if (!m_file) return -1;
    struct stat info;
    if (fstat(fileno(m_file), &info) != 0) return -1;
    return static_cast<long>(info.st_size);
}
