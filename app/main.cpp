// quarnbib: the book builder's desktop application.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPalette>

#include <sys/stat.h>
#include <unistd.h>

#include "app/MainFrame.h"
#include "app/QuarnBibApp.h"
#include "app/QuarnBibDoc.h"
#include "app/QuarnBibView.h"
#include "book/MoveTree.h"
#include "book/Presentation.h"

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
// A dark palette, as a dark desktop theme gives one (for the README's second picture).
QPalette DarkPalette()
{
    QPalette dark;
    const QColor window(45, 45, 48), text(225, 225, 225);
    for (auto role : {QPalette::Window, QPalette::Button}) dark.setColor(role, window);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, text);
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    dark.setColor(QPalette::AlternateBase, QColor(40, 40, 43));
    dark.setColor(QPalette::Mid, QColor(85, 85, 90));
    dark.setColor(QPalette::Highlight, QColor(42, 92, 150));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Link, QColor(110, 170, 255));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    return dark;
}
} // namespace

int main(int argc, char** argv)
{
    // --help and --version print and end before anything needs a display.
    if (const auto info = QuarnBibApp::InfoText(std::vector<std::string>(argv + 1, argv + argc))) {
        if (std::fputs(info->c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
        std::fprintf(stderr, "quarnbib: writing the standard output failed: %s\n",
                     std::strerror(errno));
        return 1;
    }
    EnsureRuntimeDir();
    previousHandler = qInstallMessageHandler(FilterMessages);
    QApplication application(argc, argv);
    QuarnBibApp::SetNames();
    // The arguments as the command line gave them (Qt has taken its own out of argv): a book's
    // name in the file system's bytes, which need not be UTF-8.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i) arguments << QByteArray(argv[i]);
    // --screenshot FILE.png [--dark]: draws the window once into FILE.png and ends (for the
    // README), in a dark palette with --dark.
    QString screenshot;
    if (arguments.size() >= 2 && arguments.first() == "--screenshot") {
        screenshot = QFile::decodeName(arguments[1]);
        arguments.erase(arguments.begin(), arguments.begin() + 2);
        if (!arguments.isEmpty() && arguments.first() == "--dark") {
            arguments.removeFirst();
            QApplication::setPalette(DarkPalette());
        }
    }
    QuarnBibApp app;
    if (!app.InitInstance(arguments, screenshot.isEmpty())) return 1;
    if (!screenshot.isEmpty()) {
        MainFrame* frame = app.Frame();
        frame->resize(1000, 700);
        // Open the main line two moves deep, as a user would before looking around.
        const MoveTree& tree = app.Document()->Tree();
        SearchPath path{1, 0};
        for (int level = 0; level < 2; ++level) {
            const std::vector<std::int32_t> children = ChildItems(tree, path, true);
            if (children.empty()) break;
            path.push_back(children.front());
            ++path[0];
        }
        frame->View()->SelectPath(path);
        QApplication::processEvents();
        return frame->grab().save(screenshot) ? 0 : 1;
    }
    return QApplication::exec();
}
