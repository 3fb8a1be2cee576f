#pragma once

#include <cstdio>

#include "core/String.h"

// Owner of one buffered file stream and the name it was opened with.
//
// Open builds the mode text from mode (1 "r", 2 "w", 3 "r+", 4..7 "w+", else nothing) and
// kind (0 "t", 1 "b", else nothing). A file that cannot be opened is reported on stderr as
// "Failed to open file: <reason>"; while no stream is open, writes and reads do nothing.
//
// OpenReplacing writes into a temporary file beside the target instead; Commit flushes it to
// disk and renames it over the target, so a failed or abandoned write never destroys the
// file that was there before. Closing or destroying an uncommitted replacement removes it.
class TextFile {
public:
    TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    virtual ~TextFile();

    // Returns false (and reports on stderr) when the file cannot be opened.
    [[nodiscard]] bool Open(const String& name, int kind, int mode);
    // Opens a temporary file beside name for writing ("w+" and kind). Returns false (and
    // reports on stderr) when it cannot be created.
    [[nodiscard]] bool OpenReplacing(const String& name, int kind);
    // Finishes an OpenReplacing write: flush, sync, close, rename over the target. Returns
    // false (and reports on stderr) when any step failed; the old target is then untouched.
    // For a plain Open it closes the file and reports whether everything was written.
    [[nodiscard]] bool Commit();
    void Close();

    void WriteLine(const String& text);
    int Write(const void* data, int size, int count);
    int Read(void* data, int size, int count);
    bool AtEnd() const;

    bool IsOpen() const { return m_file != nullptr; }
    const String& Name() const { return m_name; }
    // Size in bytes of the open file, or -1.
    long Size() const;

private:
    std::FILE* m_file = nullptr;
    String m_name;
    String m_tempName;  // non-empty while an OpenReplacing write is in progress
    bool m_writeFailed = false;
};
