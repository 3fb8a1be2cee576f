/*
 * Holds the registry of test classes, collects Qt's warnings until a test's cleanup fails on them,
 * and drives modal dialogs, whose event loop keeps the test from going on. WhenModal arms a zero
 * timer before the dialog opens; inside the dialog's loop Poll finds the window, sets the shared
 * flag and runs the action, and the message box and file dialog helpers build on that. Helpers
 * that meet something unexpected mostly call qWarning, which fails the test only if
 * InstallWarningGuard has run before.
 */
#include "tests/app/AppTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QTimer>
#include <QtTest>

AppTestRegistrar::AppTestRegistrar(const char* name, AppTestFactory factory)
{
    AppTests().emplace_back(name, std::move(factory));
}

// The vector is made on the first call, so registrars in other source files can use it during
// static initialization, whatever the order of the files.
std::vector<std::pair<std::string, AppTestFactory>>& AppTests()
{
    static std::vector<std::pair<std::string, AppTestFactory>> tests;
    return tests;
}

namespace {
QtMessageHandler testHandler = nullptr;
QStringList warnings;

// Messages about what the plugin does not support are dropped; others go on to the previous
// handler, including those recorded as warnings.
void Guard(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    if (type == QtWarningMsg || type == QtCriticalMsg) warnings.append(message);
    if (testHandler) testHandler(type, context, message);
}

// Polls for a modal window other than the one that was active when armed. Zero timers only:
// the dialog is up as soon as its event loop runs them.
void Poll(QWidget* before, std::function<void(QWidget*)> action, std::shared_ptr<bool> done,
          int left)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != before && modal->isVisible()) {
        *done = true;
        // The flag is already set here, so it tells that the window was found, even while the
        // action still runs.
        action(modal);
        return;
    }
    if (left == 0) return; // the caller's QVERIFY(*done) reports it
    QTimer::singleShot(0, [=] { Poll(before, action, done, left - 1); });
}
} // namespace

void InstallWarningGuard()
{
    warnings.clear();
    // Call this once per class: a second call would store Guard as its own successor, and a
    // message would then recurse without end.
    testHandler = qInstallMessageHandler(Guard);
}

QStringList TakeWarnings()
{
    QStringList taken = warnings;
    warnings.clear();
    return taken;
}

void CheckNoWarnings()
{
    const QStringList seen = TakeWarnings();
    if (!seen.isEmpty())
        QFAIL(qPrintable(QStringLiteral("Qt warned: ") + seen.join(QLatin1String(" | "))));
}

std::shared_ptr<bool> WhenModal(std::function<void(QWidget*)> action)
{
    auto done = std::make_shared<bool>(false);
    // Remembered so that a box opened from a dialog is not mistaken for that dialog, which is
    // modal already.
    QWidget* before = QApplication::activeModalWidget();
    QTimer::singleShot(0, [=] { Poll(before, action, done, 100000); });
    return done;
}

QString MessageText(QWidget* box)
{
    if (auto* message = qobject_cast<QMessageBox*>(box)) return message->text();
    return {};
}

void PressButton(QWidget* box, const QString& text)
{
    for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
        if (button->text().remove(QLatin1Char('&')) == text && button->isVisible()) {
            // The click may close the window, so the search ends here and touches no further
            // button.
            button->click();
            return;
        }
    }
    qWarning("no button %s", qPrintable(text));
    // The test fails by the warning; closed, the window does not hold it until its timeout.
    if (auto* dialog = qobject_cast<QDialog*>(box))
        dialog->reject();
    else
        box->close();
}

std::shared_ptr<bool> ChooseInFileDialog(const QString& fileName,
                                         std::function<void(QFileDialog*)> check)
{
    return WhenModal([fileName, check](QWidget* w) {
        auto* files = qobject_cast<QFileDialog*>(w);
        if (!files) {
            qWarning("no file dialog but %s", w->metaObject()->className());
            w->close();
            return;
        }
        if (check) check(files);
        files->selectFile(fileName);
        // accept is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(files, "accept");
    });
}

void PressOkExpecting(QDialog& dialog, const QString& message)
{
    QString seen;
    // Capturing by reference works because the press below returns only after the box has closed.
    auto reported = WhenModal([&](QWidget* box) {
        seen = MessageText(box);
        PressButton(box);
    });
    PressButton(&dialog);
    QVERIFY(*reported);
    QCOMPARE(seen, message);
    QVERIFY(dialog.isVisible());
}

bool DropFiles(QWidget* target, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qWarning("cannot write %s", qPrintable(fileName));
}

void MakeActive(QWidget* window)
{
    // What the platform does when it reports a window activated (deprecated from Qt 6.5 on,
    // where QApplicationPrivate does it).
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(window);
    QT_WARNING_POP
    if (!window->isActiveWindow()) qWarning("the window did not become active");
}

Scratch::Scratch()
{
    m_dir.setAutoRemove(true);
}

QString Scratch::File(const QString& name) const
{
    return m_dir.filePath(name);
}

void ClearSettings()
{
    QSettings settings;
    settings.clear();
    // Writes the emptied settings out at once instead of at some later time.
    settings.sync();
}
