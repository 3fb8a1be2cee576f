#pragma once

#include <functional>
#include <string>

// An advisory lock (flock) on a book between the processes that change it: held from before
// the book is read until after it is saved, it keeps two such processes from each saving
// their own changes and losing the other's. Readers take no lock; a save replaces the file
// in one rename, so they see the old book or the new one.
//
// The lock is taken on the file the name leads to (links followed) or, while no file stands
// there, on its folder. A save renames a new file over the locked one, so after the wait the
// name is looked at again, and the lock taken anew when it leads to another file now.
class FileLock {
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    // Takes the lock for name. Each time another process holds it, calls waiting (if set),
    // then waits for it. Returns false, with the system's reason in error, when neither the
    // file nor its folder can be opened or locked.
    [[nodiscard]] bool Lock(const char* name, const std::function<void()>& waiting,
                            std::string& error);
    void Unlock();
    bool Locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
