// The main of the application tests: one QApplication for all test classes (creating and
// destroying it more than once in a process is not supported well), on the offscreen platform
// unless QT_QPA_PLATFORM names another (xvfb-run with xcb runs them on a real X server; a
// ctest ENVIRONMENT entry would override that, so the choice is made here).
//
//   app_tests                 every class
//   app_tests CLASS [ARGS]    one class, with Qt Test's arguments

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "app/QuarnBibApp.h"
#include "tests/app/AppTestSupport.h"

namespace {
int RunTests(int argc, char** argv);
}

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        const QByteArray dir =
            QDir::tempPath().toLocal8Bit() + "/runtime-qb-tests-" + QByteArray::number(getuid());
        (void)::mkdir(dir.constData(), 0700);
        (void)::chmod(dir.constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", dir);
    }
    // Settings and desktop files go to Qt's test folders, never the user's own. Those lie
    // below the home folder, so each test process gets a home of its own: ctest runs the
    // classes in parallel, and they must not see each other's recent files or registrations.
    char home[] = "/tmp/qb-app-tests-XXXXXX";
    if (::mkdtemp(home) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    qputenv("HOME", home);
    QStandardPaths::setTestModeEnabled(true);
    // A test function that hangs is ended by Qt Test's watchdog, with the stacks of every
    // thread when gdb is at hand, well before ctest's timeout kills the class unexplained.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "120000");
    const int status = RunTests(argc, argv);
    QDir(QString::fromLocal8Bit(home)).removeRecursively();
    return status;
}

namespace {
int RunTests(int argc, char** argv)
{
    QApplication application(argc, argv);
    QuarnBibApp::SetNames();
    application.setAttribute(Qt::AA_Use96Dpi, true);

    const char* only = argc > 1 && argv[1][0] != '-' ? argv[1] : nullptr;
    QStringList arguments{QString::fromLocal8Bit(argv[0])};
    for (int i = only ? 2 : 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    int failures = 0;
    bool found = false;
    for (auto& [name, factory] : AppTests()) {
        if (only && name != only) continue;
        found = true;
        const std::unique_ptr<QObject> test = factory();
        failures += QTest::qExec(test.get(), arguments);
    }
    if (only && !found) {
        std::fprintf(stderr, "no test class %s\n", only);
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
} // namespace
