#include "app/DesktopIntegration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include "app/AppIcons.h"

namespace {
// Writes contents to path unless the file exists; true when it was written.
bool WriteIfMissing(const QString& path, const QByteArray& contents)
{
    if (contents.isEmpty() || QFileInfo::exists(path)) return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const bool written = file.write(contents) == contents.size() && file.flush();
    file.close();
    if (!written) file.remove();
    return written;
}

QByteArray Resource(const QString& name)
{
    EnsureAppResources();
    QFile file(QStringLiteral(":/quarnbib/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a cache tool in the background when it is installed; its outcome does not matter.
void Refresh(const QString& tool, const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) return;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    (void)process.startDetached();
}

// The entry as it is written for this program: a program not on PATH (started from a build
// folder) is named by its path.
QByteArray EntryFor(const QString& executable)
{
    QByteArray entry = Resource(QStringLiteral("quarnbib.desktop"));
    if (QStandardPaths::findExecutable(QStringLiteral("quarnbib")).isEmpty() &&
        !executable.isEmpty()) {
        QString quoted = executable;
        quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('"'), QStringLiteral("\\\""));
        entry.replace("Exec=quarnbib %f", ("Exec=\"" + quoted + "\" %f").toUtf8());
    }
    return entry;
}

// The entry without its Exec line: what tells an entry this program wrote from one the user
// made or changed by hand.
QByteArray WithoutExec(const QByteArray& entry)
{
    QList<QByteArray> lines = entry.split('\n');
    lines.removeIf([](const QByteArray& line) { return line.startsWith("Exec="); });
    return lines.join('\n');
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes contents to path in place of the file there; true when it was written.
bool Rewrite(const QString& path, const QByteArray& contents)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    return file.write(contents) == contents.size() && file.commit();
}
} // namespace

QStringList RegisterWithDesktop(const QString& executable)
{
    QStringList written;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) return written;
    const auto known = [](const QString& relative) {
        return !QStandardPaths::locate(QStandardPaths::GenericDataLocation, relative).isEmpty();
    };

    const QByteArray entry = EntryFor(executable);
    const QString entryPath = data + QStringLiteral("/applications/quarnbib.desktop");
    const QByteArray old = Contents(entryPath);
    // An entry an earlier start wrote names the program that ran then, which may have moved
    // or gone since: it is brought up to this one. One made or changed by hand stays.
    const bool stale = !old.isEmpty() && old != entry && WithoutExec(old) == WithoutExec(entry);
    if (stale ? Rewrite(entryPath, entry)
              : !known(QStringLiteral("applications/quarnbib.desktop")) &&
                    WriteIfMissing(entryPath, entry)) {
        written << entryPath;
        Refresh(QStringLiteral("update-desktop-database"),
                {data + QStringLiteral("/applications")});
    }
    if (!known(QStringLiteral("mime/packages/quarnbib.xml"))) {
        const QString path = data + QStringLiteral("/mime/packages/quarnbib.xml");
        if (WriteIfMissing(path, Resource(QStringLiteral("quarnbib-mime.xml")))) {
            written << path;
            Refresh(QStringLiteral("update-mime-database"), {data + QStringLiteral("/mime")});
        }
    }
    for (const char* size : {"48", "256"}) {
        const QString relative =
            QStringLiteral("icons/hicolor/%1x%1/apps/quarnbib.png").arg(QLatin1String(size));
        if (known(relative)) continue;
        const QString path = data + QLatin1Char('/') + relative;
        if (WriteIfMissing(path,
                           Resource(QStringLiteral("quarnbib-%1.png").arg(QLatin1String(size)))))
            written << path;
    }
    return written;
}
