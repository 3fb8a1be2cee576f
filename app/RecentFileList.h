#pragma once

// The list of recently used books, newest first, kept in the settings under "Recent File
// List" as File1..File10 (the application's QSettings: organisation "Quarn", application
// "Quarn Book Builder").

#include <QString>
#include <QStringList>

class RecentFileList {
public:
    static constexpr int MaxFiles = 10;

    // Reads the list from the settings.
    void Load();
    const QStringList& Files() const { return m_files; }
    // Puts the file first (once: an entry of the same absolute path moves up), drops what falls
    // beyond MaxFiles, and writes the list.
    void Add(const QString& fileName);
    // Takes the file out and writes the list.
    void Remove(const QString& fileName);

private:
    void Store() const;

    QStringList m_files;
};
