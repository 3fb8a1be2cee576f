#pragma once

// What the application tests share: one QApplication for the whole binary (made by
// AppTestMain.cpp), the registry of test classes, a guard that fails a test on any Qt warning,
// and the way modal dialogs are driven.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QtGlobal>

class QDialog;
class QFileDialog;
class QWidget;

// Test classes register themselves: QB_APP_TEST(MainFrameTest) after the class.
using AppTestFactory = std::function<std::unique_ptr<QObject>()>;
struct AppTestRegistrar {
    AppTestRegistrar(const char* name, AppTestFactory factory);
};
std::vector<std::pair<std::string, AppTestFactory>>& AppTests();
#define QB_APP_TEST(Class)                                                                         \
    static const AppTestRegistrar registrar##Class                                                 \
    {                                                                                              \
#Class, [] { return std::make_unique<Class>(); }                                           \
    }

// Fails the running test on every Qt warning, except the offscreen platform's notes that it
// cannot do what a window manager does. Call InstallWarningGuard in initTestCase (Qt Test
// installs its own handler when the class starts) and CheckNoWarnings in cleanup.
void InstallWarningGuard();
void CheckNoWarnings();
// Warnings seen since the last check, and forgets them.
QStringList TakeWarnings();

// Acts on the next modal window that opens (a dialog, a message box, a file dialog): arm it
// before the call that runs the dialog. The action runs inside the dialog's own event loop
// and must close the dialog. Returns a flag that becomes true once the action has run.
std::shared_ptr<bool> WhenModal(std::function<void(QWidget*)> action);

// The text of the message box that is open now (for use inside a WhenModal action), and
// presses its button of the given text (OK when none is given); where it has none, the test
// fails and the window is closed.
QString MessageText(QWidget* box);
void PressButton(QWidget* box, const QString& text = QStringLiteral("OK"));

// Accepts the next file dialog with fileName; check, when given, looks at the dialog first
// (its filters, its suffix, the name it offers).
std::shared_ptr<bool> ChooseInFileDialog(const QString& fileName,
                                         std::function<void(QFileDialog*)> check = nullptr);

// Presses OK of the open dialog, expecting the message box with message; the dialog must stay
// open.
void PressOkExpecting(QDialog& dialog, const QString& message);

// Drags the local files of urls onto target and drops them there, as a file manager does.
// Returns whether target took them: it accepted the drag and then the drop.
bool DropFiles(QWidget* target, const QList<QUrl>& urls);

// The bytes of a file (empty when it cannot be read), and a file written with bytes (a
// warning, which fails the test, when it cannot be).
QByteArray ReadAll(const QString& fileName);
void WriteAll(const QString& fileName, const QByteArray& bytes);

// The child of parent with that object name and type. Where there is none, the result is
// null and a warning fails the test (InstallWarningGuard).
template <typename T> T* Child(const QObject* parent, const char* name)
{
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    if (!child) qWarning("no control %s", name);
    return child;
}

// Makes window the application's active window, as a window manager does when the user
// clicks it, but at once and with no window manager: nothing waits for the X server, whose
// focus events come in their own time (and without a window manager a closed message box
// leaves no window active). Call it right before the keys it is for, with no event loop
// running between, so that no late focus event of the server undoes it.
void MakeActive(QWidget* window);

// A folder of scratch files for one test.
class Scratch {
public:
    Scratch();
    QString File(const QString& name) const;

private:
    QTemporaryDir m_dir;
};

// The settings of the tests live in Qt's test folders; this empties them.
void ClearSettings();
