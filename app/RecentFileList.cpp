#include "app/RecentFileList.h"

#include <QFileInfo>
#include <QSettings>

namespace {
const char* const Group = "Recent File List";

QString Key(int i)
{
    return QStringLiteral("File%1").arg(i + 1);
}

QString Normalised(const QString& fileName)
{
    return QFileInfo(fileName).absoluteFilePath();
}
} // namespace

void RecentFileList::Load()
{
    m_files.clear();
    QSettings settings;
    settings.beginGroup(Group);
    for (int i = 0; i < MaxFiles; ++i) {
        const QString name = settings.value(Key(i)).toString();
        if (!name.isEmpty() && !m_files.contains(name)) m_files.append(name);
    }
}

void RecentFileList::Add(const QString& fileName)
{
    const QString name = Normalised(fileName);
    m_files.removeAll(name);
    m_files.prepend(name);
    while (m_files.size() > MaxFiles) m_files.removeLast();
    Store();
}

void RecentFileList::Remove(const QString& fileName)
{
    m_files.removeAll(Normalised(fileName));
    m_files.removeAll(fileName);
    Store();
}

void RecentFileList::Store() const
{
    QSettings settings;
    settings.beginGroup(Group);
    for (int i = 0; i < MaxFiles; ++i) {
        if (i < m_files.size())
            settings.setValue(Key(i), m_files[i]);
        else
            settings.remove(Key(i));
    }
}
