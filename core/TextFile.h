#pragma once

#include <cstddef>
#include <cstdio>

#include "core/String.h"

// Owner of one buffered file stream and the name it was opened with.
//
// Open builds the mode text from mode (1 "r", 2 "w", 3 "r+", 4..7 "w+", else nothing) and
// kind (0 "t", 1 "b", else nothing). A file that cannot be opened is reported on stderr as
// "Failed to open file: <reason>"; while no stream is open, writes and reads do nothing.
//
// OpenReplacing writes a file so that a failed or abandoned write never destroys the file
// that was there before, and so that the file keeps what it is:
// - symbolic links are followed: the file they lead to gets the new content, the links stay;
// - a regular target is written into a temporary file beside it, which takes the target's
//   permission bits (and owner and group, where the system allows), and Commit renames it
//   over the target; closing or destroying an uncommitted replacement removes it, and so does
//   a terminating signal (SIGINT, SIGTERM, SIGHUP, ...) that arrives while it exists;
// - a target that is no regular file (a device such as /dev/null, a FIFO) is written into
//   directly: there is nothing to rename over it;
// - a directory, and a target the user may not write, are refused, as cp refuses them;
// - when no temporary file can be made beside a regular target (a folder its user may not
//   write, a full disk), the write is refused and BesideError tells why; only when the caller
//   asks for it (ReplaceOptions::inPlace) is the target then written in place (and cut to the
//   new length by Commit): only such a write can damage it when it fails, and PreviousFile
//   says so.
// The temporary file is named after the target, shortly enough for any target name:
// "b.book.qbtmp-XXXXXX", or for a name of more than 32 bytes its first bytes, "~" and a hash
// of the whole name. While it is written, the writer holds a lock on it (an open file
// description lock), which the system releases when the writer ends, however it ends; so a
// later write of the same target that holds the target's FileLock can tell the files that
// killed writers left behind from those still being written, and removes them.
// While such a write is open, SIGXFSZ (a file size limit) makes the write fail with "File too
// large" instead of ending the process.
// The first failure of a write is reported once on stderr as "Failed to write file: <reason>".
// How OpenReplacing may go about its write.
struct ReplaceOptions {
    // Where no temporary file can be made beside the target, write the target itself (the
    // user asked for it, knowing that a failed write then leaves it incomplete).
    bool inPlace = false;
    // The caller holds the target's FileLock, so no other write of the target that takes the
    // lock is under way: temporary files of the target's name that no live writer holds are
    // left from a killed one, and are removed before the write.
    bool locked = false;
};

// Removes the temporary files of the replacing writes in progress, as a terminating signal
// does for a program that leaves that signal to the writers. A program that catches such a
// signal itself and then ends by it calls this first. Safe to call from a signal handler.
void RemovePendingReplacements();

class TextFile {
public:
    // What a failed replacing write did to the file that stood at its target.
    enum class Previous {
        None,       // there was none (or no regular file: a device, a FIFO)
        Unchanged,  // it is as it was
        Overwritten // it was being written in place and may now be incomplete
    };

    TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    virtual ~TextFile();

    // Returns false (and reports on stderr) when the file cannot be opened.
    [[nodiscard]] bool Open(const String& name, int kind, int mode);
    // Opens name for reading ("rb") only when it is a regular file; never waits on a FIFO.
    // Returns false, with the reason in problem ("No such file or directory", "Is a
    // directory", ...), and reports nothing on stderr.
    [[nodiscard]] bool OpenRegular(const String& name, String& problem);
    // Opens name for a replacing write ("w+" and kind). Returns false (and reports on stderr)
    // when it cannot be written; the old target is then untouched.
    [[nodiscard]] bool OpenReplacing(const String& name, int kind);
    [[nodiscard]] bool OpenReplacing(const String& name, int kind, const ReplaceOptions& options);
    // Finishes an OpenReplacing write: flush, sync, close, rename over the target. Returns
    // false (and reports on stderr) when any step failed; PreviousFile then tells what became
    // of the old target. For a plain Open it closes the file and reports whether everything
    // was written.
    [[nodiscard]] bool Commit();
    void Close();

    void WriteLine(const String& text);
    int Write(const void* data, int size, int count);
    int Read(void* data, int size, int count);
    // Reads up to size bytes at offset, without moving the stream, so that several threads
    // may read one file at once. Returns the bytes read (fewer near the end), 0 at the end,
    // -1 on an error or when no file is open.
    long ReadAt(void* data, std::size_t size, long offset) const;
    bool AtEnd() const;

    bool IsOpen() const { return m_file != nullptr; }
    const String& Name() const { return m_name; }
    // Size in bytes of the open file, or -1.
    long Size() const;
    // After OpenReplacing, Commit or Close of a replacing write.
    Previous PreviousFile() const { return m_previous; }
    // After a failed OpenReplacing: the system's error number when the target is a regular
    // file and no temporary file could be made beside it (and no write in place was asked
    // for); 0 when the open failed for another reason, or did not fail.
    int BesideError() const { return m_besideError; }

private:
    enum class Target { Plain, Temporary, InPlace, Direct };

    void WriteFailed(int error);
    // Forgets the temporary file (removed or renamed by the caller) and drops its lock.
    void ReleaseTemporary();

    std::FILE* m_file = nullptr;
    String m_name;
    Target m_target = Target::Plain;
    String m_realName; // the replaced file, links followed
    String m_tempName; // non-empty while a temporary file exists
    int m_tempSlot = -1;
    int m_tempLock = -1; // holds the temporary file's lock until it is renamed or removed
    int m_besideError = 0;
    bool m_writeFailed = false;
    int m_writeError = 0;
    bool m_reported = false;
    Previous m_previous = Previous::None;
};
