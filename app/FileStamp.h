#pragma once

// What tells a file apart from the one that stood at its name before: its identity (device
// and inode), its size and its time of last change. A program that saves a book writes a new
// file and renames it over the old one, which changes the identity; one that writes in place
// changes the size or the time.

#include <cstdint>

#include <QByteArray>
#include <QString>

struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;

    // The stamp of the file at path (links followed); exists is false when there is none.
    static FileStamp Of(const QString& path);
    // The same for a name in the file system's own bytes.
    static FileStamp Of(const QByteArray& name);

    bool operator==(const FileStamp& other) const = default;
};
