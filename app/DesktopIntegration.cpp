#include "app/DesktopIntegration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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
} // namespace

QStringList RegisterWithDesktop(const QString& executable)
{
    QStringList written;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) return written;
    const auto known = [](const QString& relative) {
        return !QStandardPaths::locate(QStandardPaths::GenericDataLocation, relative).isEmpty();
    };

    if (!known(QStringLiteral("applications/quarnbib.desktop"))) {
        QByteArray entry = Resource(QStringLiteral("quarnbib.desktop"));
        // Started from a build folder, the program is not on PATH: name it by its path.
        if (QStandardPaths::findExecutable(QStringLiteral("quarnbib")).isEmpty() &&
            !executable.isEmpty()) {
            QString quoted = executable;
            quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                .replace(QLatin1Char('"'), QStringLiteral("\\\""));
            entry.replace("Exec=quarnbib %f", ("Exec=\"" + quoted + "\" %f").toUtf8());
        }
        const QString path = data + QStringLiteral("/applications/quarnbib.desktop");
        if (WriteIfMissing(path, entry)) {
            written << path;
            Refresh(QStringLiteral("update-desktop-database"),
                    {data + QStringLiteral("/applications")});
        }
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
