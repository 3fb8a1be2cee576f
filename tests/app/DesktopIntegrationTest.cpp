// Registration with the desktop at start: the entry, the MIME type of .book files and the
// icon are written for the user once, only where neither the user's nor the system's data
// folders have them, and a folder that cannot be written is no error.

#include <QDir>
#include <QFile>
#include <QMap>
#include <QStandardPaths>
#include <QtTest>

#include "app/DesktopIntegration.h"
#include "tests/app/AppTestSupport.h"

namespace {
const QStringList Files = {
    QStringLiteral("applications/quarnbib.desktop"),
    QStringLiteral("mime/packages/quarnbib.xml"),
    QStringLiteral("icons/hicolor/48x48/apps/quarnbib.png"),
    QStringLiteral("icons/hicolor/256x256/apps/quarnbib.png"),
};

QString UserData()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

void RemoveUserFiles()
{
    for (const QString& f : Files) QFile::remove(UserData() + QLatin1Char('/') + f);
}

// The files the user's folder should receive: those no folder has yet.
QStringList Missing()
{
    QStringList missing;
    for (const QString& f : Files)
        if (QStandardPaths::locate(QStandardPaths::GenericDataLocation, f).isEmpty())
            missing << UserData() + QLatin1Char('/') + f;
    return missing;
}
} // namespace

class DesktopIntegrationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallWarningGuard(); }
    void cleanup()
    {
        RemoveUserFiles();
        CheckNoWarnings();
    }

    void WritesWhatIsMissingOnce()
    {
        RemoveUserFiles();
        const QStringList expected = Missing();
        QCOMPARE(RegisterWithDesktop(QStringLiteral("/opt/quarn/bin/quarnbib")), expected);
        QCOMPARE(RegisterWithDesktop(QStringLiteral("/opt/quarn/bin/quarnbib")), QStringList());

        const QString entryFile = UserData() + QStringLiteral("/applications/quarnbib.desktop");
        if (expected.contains(entryFile)) {
            QFile file(entryFile);
            QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
            QMap<QString, QString> entry;
            for (const QByteArray& line : file.readAll().split('\n')) {
                const qsizetype eq = line.indexOf('=');
                if (eq > 0)
                    entry.insert(QString::fromUtf8(line.left(eq)),
                                 QString::fromUtf8(line.mid(eq + 1)));
            }
            QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("Quarn Book Builder"));
            QCOMPARE(entry.value(QStringLiteral("MimeType")),
                     QStringLiteral("application/x-quarnbib-book;"));
            QCOMPARE(entry.value(QStringLiteral("Icon")), QStringLiteral("quarnbib"));
            // Not on PATH: the entry names the program by its path.
            if (QStandardPaths::findExecutable(QStringLiteral("quarnbib")).isEmpty())
                QCOMPARE(entry.value(QStringLiteral("Exec")),
                         QStringLiteral("\"/opt/quarn/bin/quarnbib\" %f"));
        }
        const QString mimeFile = UserData() + QStringLiteral("/mime/packages/quarnbib.xml");
        if (expected.contains(mimeFile)) {
            QFile mime(mimeFile);
            QVERIFY(mime.open(QIODevice::ReadOnly));
            const QByteArray xml = mime.readAll();
            QVERIFY(xml.contains("<mime-type type=\"application/x-quarnbib-book\">"));
            QVERIFY(xml.contains("<glob pattern=\"*.book\"/>"));
        }
        const QString icon =
            UserData() + QStringLiteral("/icons/hicolor/256x256/apps/quarnbib.png");
        if (expected.contains(icon)) QCOMPARE(QImage(icon).size(), QSize(256, 256));
    }

    // Regression: the entry kept the program of the first start that wrote it, so once that
    // build folder had moved, opening a book from the desktop did nothing. An entry this
    // program wrote follows the program; one the user changed stays as it is.
    void EntryFollowsTheProgramAndKeepsHandMadeOnes()
    {
        RemoveUserFiles();
        const QString entryFile = UserData() + QStringLiteral("/applications/quarnbib.desktop");
        if (!QStandardPaths::findExecutable(QStringLiteral("quarnbib")).isEmpty())
            QSKIP("quarnbib is on PATH: every entry names it so");
        (void)RegisterWithDesktop(QStringLiteral("/gone/build/app/quarnbib"));
        const QByteArray first = ReadAll(entryFile);
        QVERIFY(first.contains("Exec=\"/gone/build/app/quarnbib\" %f\n"));

        QCOMPARE(RegisterWithDesktop(QStringLiteral("/opt/quarn/bin/quarnbib")),
                 QStringList{entryFile});
        QByteArray moved = first;
        moved.replace("/gone/build/app/quarnbib", "/opt/quarn/bin/quarnbib");
        QCOMPARE(ReadAll(entryFile), moved);
        QCOMPARE(RegisterWithDesktop(QStringLiteral("/opt/quarn/bin/quarnbib")), QStringList());

        QByteArray handMade = moved;
        handMade.replace("Name=Quarn Book Builder", "Name=My books");
        QVERIFY(QFile::remove(entryFile));
        {
            QFile file(entryFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(handMade);
        }
        QCOMPARE(RegisterWithDesktop(QStringLiteral("/elsewhere/quarnbib")), QStringList());
        QCOMPARE(ReadAll(entryFile), handMade);
    }

    void UnwritableFolderIsNoError()
    {
        RemoveUserFiles();
        const QString blocker = UserData() + QStringLiteral("/applications");
        // Qt's test folder, never the user's own (see AppTestMain.cpp).
        QVERIFY(QDir(blocker).removeRecursively());
        QVERIFY(QDir().mkpath(UserData()));
        {
            QFile file(blocker); // a file where the folder should be
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QStringList expected = Missing();
        expected.removeAll(blocker + QStringLiteral("/quarnbib.desktop"));
        QCOMPARE(RegisterWithDesktop(QStringLiteral("/opt/quarn/bin/quarnbib")), expected);
        QFile::remove(blocker);
    }
};
QB_APP_TEST(DesktopIntegrationTest);

#include "DesktopIntegrationTest.moc"
