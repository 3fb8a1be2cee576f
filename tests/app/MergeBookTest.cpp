// File > Merge Book ...: another book goes into the open one as one announced change and one
// undo step that marks it modified, exactly as MoveTree::Merge (which `quarnbook merge` runs)
// adds it; a book with other options is warned about, and a file that cannot be read changes
// nothing.

#include <QFile>
#include <QFileDialog>
#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "app/QuarnBibDoc.h"
#include "app/RecentFileList.h"
#include "book/HandMoves.h"
#include "tests/app/AppShell.h"

namespace {
using Shell = AppShell;

// A book of the lines, each move counted once per line as a win of White.
MoveTree BookOf(const std::vector<std::vector<std::string>>& lines)
{
    MoveTree tree;
    String error;
    for (const auto& line : lines) (void)AddSanLine(tree, line, 0, error);
    for (int n = 0; n < tree.NodeCount(); ++n) tree.Node(n).whiteWins = n + 1;
    return tree;
}

void Save(const MoveTree& tree, const QString& name)
{
    String error;
    QVERIFY2(tree.Save(name.toLocal8Bit().constData(), error), error.c_str());
}

// Chooses fileName in the file dialog of Merge Book that opens next.
std::shared_ptr<bool> ChooseToMerge(const QString& fileName)
{
    return ChooseInFileDialog(fileName, [](QFileDialog* files) {
        QCOMPARE(files->windowTitle(), QStringLiteral("Merge Book"));
    });
}
}  // namespace

class MergeBookTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallWarningGuard(); }
    void cleanup() { CheckNoWarnings(); }

    // Through the menu: the open book becomes what the model's merge makes of the two, in one
    // replacement of the tree, and is marked modified; same options, so nothing is said.
    void MergeAddsTheOtherBookAsOneChange()
    {
        Scratch scratch;
        const MoveTree open = BookOf({{"e4", "e5", "Nf3"}, {"d4", "d5"}});
        MoveTree other = BookOf({{"Nf3", "Nc6", "e4", "e5"}, {"e4", "c5"}});
        other.Node(1).manualWeight = 9;
        const QString openFile = scratch.File(QStringLiteral("open.book"));
        const QString otherFile = scratch.File(QStringLiteral("other.book"));
        Save(open, openFile);
        Save(other, otherFile);
        MoveTree expected;
        expected.Copy(open);
        (void)expected.Merge(other);
        const QString expectedFile = scratch.File(QStringLiteral("expected.book"));
        Save(expected, expectedFile);

        Shell shell;
        QVERIFY(shell.doc.OnOpenDocument(openFile));
        QSignalSpy before(&shell.doc, &QuarnBibDoc::TreeAboutToBeReplaced);
        QSignalSpy after(&shell.doc, &QuarnBibDoc::TreeReplaced);
        auto chosen = ChooseToMerge(otherFile);
        shell.frame.Action(CmdMergeBook)->trigger();
        QVERIFY(*chosen);
        QCOMPARE(before.count(), 1);
        QCOMPARE(after.count(), 1);
        QVERIFY(shell.doc.IsModified());
        const QString savedFile = scratch.File(QStringLiteral("saved.book"));
        Save(shell.doc.Tree(), savedFile);
        QCOMPARE(ReadAll(savedFile), ReadAll(expectedFile));

        // One step: Undo brings the open book back node for node, Redo the merge.
        QUndoStack& steps = shell.doc.UndoStack();
        QCOMPARE(steps.count(), 1);
        QCOMPARE(steps.undoText(), QStringLiteral("Merge Book"));
        steps.undo();
        Save(shell.doc.Tree(), savedFile);
        QCOMPARE(ReadAll(savedFile), ReadAll(openFile));
        QVERIFY(!shell.doc.IsModified());
        steps.redo();
        Save(shell.doc.Tree(), savedFile);
        QCOMPARE(ReadAll(savedFile), ReadAll(expectedFile));
    }

    // A book with other options: the open book keeps its own, and the user is told.
    void OtherOptionsAreWarnedAbout()
    {
        Scratch scratch;
        MoveTree other = BookOf({{"c4"}});
        other.options.relevance = 33;
        const QString otherFile = scratch.File(QStringLiteral("other.book"));
        Save(other, otherFile);

        Shell shell;
        const BookOptions kept = shell.doc.Tree().options;
        auto chosen = ChooseToMerge(otherFile);
        QString seen;
        auto told = WhenModal([&](QWidget* box) {
            seen = MessageText(box);
            PressButton(box);
        });
        shell.frame.Action(CmdMergeBook)->trigger();
        QVERIFY(*chosen);
        QVERIFY(*told);
        QCOMPARE(seen, QStringLiteral("other.book has other book options; this book keeps its own."));
        QVERIFY(shell.doc.Tree().options == kept);
        QCOMPARE(shell.doc.Tree().NodeCount(), 2);
    }

    // A file that is missing or is no book: the reason, and the open book as it was.
    void FilesThatCannotBeReadChangeNothing()
    {
        Scratch scratch;
        const QString missing = scratch.File(QStringLiteral("missing.book"));
        const QString noBook = scratch.File(QStringLiteral("text.book"));
        {
            QFile file(noBook);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a book");
        }
        struct Case {
            QString file;
            QString reportStart;
        };
        const Case cases[] = {
            {missing, QStringLiteral("Failed to open document.\n")},
            {noBook, QStringLiteral("Unexpected file format.\n")},
        };
        for (const Case& c : cases) {
            Shell shell;
            QSignalSpy replaced(&shell.doc, &QuarnBibDoc::TreeAboutToBeReplaced);
            QString report;
            QVERIFY(!shell.doc.MergeBook(c.file, report));
            QVERIFY2(report.startsWith(c.reportStart), qPrintable(report));
            QCOMPARE(replaced.count(), 0);
            QVERIFY(!shell.doc.IsModified());
            QCOMPARE(shell.doc.Tree().NodeCount(), 1);
        }
    }
};
QB_APP_TEST(MergeBookTest);

#include "MergeBookTest.moc"
