// quarnbib: the book builder's desktop application.

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include "app/QuarnBibApp.h"

namespace {
// Qt warns at start when the session gives no runtime folder (a bare X server, a container):
// give it a private one, as a session would.
void EnsureRuntimeDir()
{
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) return;
    const QString dir = QDir::tempPath() + QStringLiteral("/runtime-%1").arg(getuid());
    if (!QFileInfo::exists(dir)) (void)::mkdir(dir.toLocal8Bit().constData(), 0700);
    QFileInfo info(dir);
    if (info.isDir() && info.ownerId() == getuid()) {
        (void)::chmod(dir.toLocal8Bit().constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", dir.toLocal8Bit());
    }
}

// The offscreen platform (screenshots, runs without a display) says on every window that it
// cannot do what only a window manager does; nothing is wrong, so those lines are dropped.
QtMessageHandler previousHandler = nullptr;
void FilterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    if (previousHandler) previousHandler(type, context, message);
}
}  // namespace

int main(int argc, char** argv)
{
    EnsureRuntimeDir();
    previousHandler = qInstallMessageHandler(FilterMessages);
    QApplication application(argc, argv);
    QuarnBibApp::SetNames();
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    QuarnBibApp app;
    if (!app.InitInstance(arguments)) return 1;
    return QApplication::exec();
}
