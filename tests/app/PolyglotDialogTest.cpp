// File > Create Polyglot Book ... and File > Import Polyglot Book ...: what the dialog offers,
// that it writes the file `quarnbook export-polyglot` writes from the same settings, and that
// an import goes into the book as one announced change that marks it modified.

#include <QRadioButton>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "app/CommandIds.h"
#include "app/ExportPolyglotBook.h"
#include "app/MainFrame.h"
#include "app/QuarnBibDoc.h"
#include "app/RecentFileList.h"
#include "book/HandMoves.h"
#include "book/Polyglot.h"
#include "tests/app/AppShell.h"

namespace {
using Shell = AppShell;

// A book of a few lines with results, so that every weighting has something to weigh.
MoveTree SampleBook()
{
    // The lines overlap on purpose: the first and the last share e4 e5 and part at the third move,
    // so that position has two replies to weigh against each other.
    MoveTree tree;
    String error;
    const std::vector<std::vector<std::string>> lines = {
        {"e4", "e5", "Nf3", "Nc6"}, {"e4", "c5", "Nf3"}, {"d4", "d5", "c4"}, {"e4", "e5", "Bc4"}};
    for (const auto& line : lines) (void)AddSanLine(tree, line, 0, error);
    int result = 0;
    // Starts at 1 because node 0 is the root, which stands for no move; a new document counts one
    // node for the same reason.
    for (int n = 1; n < tree.NodeCount(); ++n) {
        MoveNode& node = tree.Node(n);
        (result++ % 3 == 0 ? node.whiteWins : result % 3 == 1 ? node.draws : node.blackWins) += n;
        // Hand weights run 1, 2, 3, 0, 1 and so on, so neighbouring nodes differ and nodes 4 and 8
        // get zero.
        node.manualWeight = n % 4;
    }
    return tree;
}

// The bytes of the Polyglot file for tree under options, taken straight from the model without
// dialog or document. The tests use them both as the result an export must match and as the input
// of an import.
QByteArray Expected(const MoveTree& tree, const PolyglotOptions& options)
{
    const std::vector<unsigned char> bytes = EncodePolyglot(PolyglotEntries(tree, options));
    // This constructor copies the bytes, so the result outlives the local vector.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Chooses fileName in the file dialog of Polyglot books that opens next.
std::shared_ptr<bool> ChoosePolyglotBook(const QString& fileName)
{
    return ChooseInFileDialog(fileName, [](QFileDialog* files) {
        // The inner parentheses keep the preprocessor from splitting the macro's arguments at the
        // comma between the braces. The list is compared whole, so the order of the filters counts
        // too.
        QCOMPARE(files->nameFilters(), (QStringList{"Polyglot Books (*.bin)", "All Files (*)"}));
    });
}
}  // namespace

// The class has no data members: each slot builds what it needs, so no book or file passes from
// one slot to the next.
class PolyglotDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallWarningGuard(); }
    // Qt Test runs this after each test function, so a warning is reported with the function that
    // caused it.
    void cleanup() { CheckNoWarnings(); }

    // Each row sets the dialog's controls; the file must be the model's for those settings.
    void CreateWritesWhatTheCommandWrites()
    {
        // The first four fields are what goes into the controls, options is what they must mean.
        // The side is the number in a radio button's object name, weights is a whole object name:
        // side 1 with "polyglot" clicks side1 and polyglot.
        struct Row {
            const char* depth;
            const char* minGames;
            int side;
            const char* weights;
            PolyglotOptions options;
        };
        auto options = [](int depth, int minGames, PolyglotSides sides, PolyglotWeights weights) {
            PolyglotOptions o;
            o.depth = depth;
            o.minGames = minGames;
            o.sides = sides;
            o.weights = weights;
            return o;
        };
        // The first row equals what the dialog offers unchanged; the others move away from it, and
        // each row has its own weighting.
        const Row rows[] = {
            {"0", "0", 0, "book", options(0, 0, PolyglotSides::Both, PolyglotWeights::Book)},
            {"2", "0", 0, "games", options(2, 0, PolyglotSides::Both, PolyglotWeights::Games)},
            {"0", "3", 1, "polyglot", options(0, 3, PolyglotSides::White, PolyglotWeights::Polyglot)},
            {"1", "1", 2, "uniform", options(1, 1, PolyglotSides::Black, PolyglotWeights::Uniform)},
        };
        Scratch scratch;
        Shell shell;
        MoveTree book = SampleBook();
        // The document takes the book by move below, so the copy has to be made first.
        MoveTree kept;
        kept.Copy(book);
        shell.doc.ReplaceTree(std::move(book));
        for (const Row& row : rows) {
            // The name is the same for all rows, so from the second row on the export meets the
            // file of the row before.
            const QString target = scratch.File(QStringLiteral("out.bin"));
            // Must be set up before the action is triggered: the dialog is modal, and this
            // callback is what fills it in and closes it.
            auto ran = WhenModal([&](QWidget* w) {
                auto* dialog = qobject_cast<ExportPolyglotBook*>(w);
                QVERIFY(dialog);
                // What it offers: the command's defaults.
                QCOMPARE(Child<QLineEdit>(dialog, "fileName")->text(), QString());
                // Checked in each row, so the depth of 2 entered in the second row must not turn
                // up again when the third opens the dialog.
                QCOMPARE(Child<QLineEdit>(dialog, "depth")->text(), QStringLiteral("0"));
                QCOMPARE(Child<QLineEdit>(dialog, "minGames")->text(), QStringLiteral("0"));
                QVERIFY(Child<QRadioButton>(dialog, "side0")->isChecked());
                QVERIFY(Child<QRadioButton>(dialog, "book")->isChecked());
                Child<QLineEdit>(dialog, "fileName")->setText(target);
                Child<QLineEdit>(dialog, "depth")->setText(QString::fromLatin1(row.depth));
                Child<QLineEdit>(dialog, "minGames")->setText(QString::fromLatin1(row.minGames));
                // Clicked, as a user does.
                Child<QRadioButton>(dialog, QStringLiteral("side%1").arg(row.side).toLatin1().constData())->click();
                Child<QRadioButton>(dialog, row.weights)->click();
                PressButton(dialog);
            });
            shell.frame.Action(CmdCreatePolyglotBook)->trigger();
            QVERIFY(*ran);
            // Compared with the copy, not with the document's tree, so a change the export made to
            // the book could not slip into the expected bytes.
            QCOMPARE(ReadAll(target), Expected(kept, row.options));
            // Two empty arrays would compare equal, so this makes sure that each row's settings
            // let some entries through.
            QVERIFY(!ReadAll(target).isEmpty());
        }
        QVERIFY(shell.doc.IsModified());  // by ReplaceTree above, not by the export
    }

    void CreateRefusesNumbersThatAreNotCounts()
    {
        // The file name is never filled in here, so the complaint about the number has to come
        // before any about the name.
        ExportPolyglotBook dialog;
        dialog.show();
        const char* fields[] = {"depth", "minGames"};
        for (const char* field : fields) {
            // One text that is no number and one that is a number below the range; each has its
            // own message.
            for (const auto& [text, message] :
                 {std::pair{"x", "Please enter an integer."},
                  std::pair{"-1", "Please enter an integer between 0 and 2147483647."}}) {
                Child<QLineEdit>(&dialog, field)->setText(QString::fromLatin1(text));
                PressOkExpecting(dialog, QString::fromLatin1(message));
                // Makes the field valid again, so that while minGames is tested the depth cannot
                // be what is refused.
                Child<QLineEdit>(&dialog, field)->setText(QStringLiteral("0"));
            }
        }
        // A refusal leaves the dialog open, so it is closed here without being accepted.
        dialog.reject();
    }

    void CreateThroughTheFileDialog()
    {
        Scratch scratch;
        ExportPolyglotBook dialog;
        dialog.show();
        // Entered before browsing, to show below that choosing a file leaves the other fields
        // alone.
        Child<QLineEdit>(&dialog, "depth")->setText(QStringLiteral("7"));
        const QString target = scratch.File(QStringLiteral("engine.bin"));
        auto chosen = ChooseInFileDialog(target, [](QFileDialog* files) {
            QCOMPARE(files->defaultSuffix(), QStringLiteral("bin"));
            // This is the name proposed before the choice is made: book.bin, while the test then
            // picks engine.bin. value(0) gives an empty string if nothing is selected, so the
            // comparison fails instead of reading past the list.
            QCOMPARE(QFileInfo(files->selectedFiles().value(0)).fileName(), QStringLiteral("book.bin"));
        });
        Child<QPushButton>(&dialog, "browse")->click();
        QVERIFY(*chosen);
        QCOMPARE(Child<QLineEdit>(&dialog, "fileName")->text(), QFileInfo(target).absoluteFilePath());
        QCOMPARE(Child<QLineEdit>(&dialog, "depth")->text(), QStringLiteral("7"));
        PressButton(&dialog);
        // Accepting turns the text of the fields into m_options, which the caller reads after the
        // dialog has closed.
        QCOMPARE(dialog.m_options.depth, 7);
    }

    // The import: one replacement of the tree, announced, the book marked modified; the moves
    // are hand moves of the file's weights.
    void ImportAddsTheMovesAndMarksTheBook()
    {
        Scratch scratch;
        const MoveTree source = SampleBook();
        const QString file = scratch.File(QStringLiteral("in.bin"));
        // The same default options produce the entries here, the file's bytes and the final
        // comparison, so all three can be compared directly.
        const std::vector<PolyglotEntry> entries = PolyglotEntries(source, PolyglotOptions());
        WriteAll(file, Expected(source, PolyglotOptions()));

        Shell shell;
        QVERIFY(!shell.doc.IsModified());
        QSignalSpy before(&shell.doc, &QuarnBibDoc::TreeAboutToBeReplaced);
        QSignalSpy after(&shell.doc, &QuarnBibDoc::TreeReplaced);
        auto chosen = ChoosePolyglotBook(file);
        QString seen;
        // The action shows two dialogs in turn, the file dialog and then the box with the counts;
        // both handlers have to be waiting before it is triggered.
        auto told = WhenModal([&](QWidget* box) {
            seen = MessageText(box);
            PressButton(box);
        });
        shell.frame.Action(CmdImportPolyglotBook)->trigger();
        QVERIFY(*chosen);
        QVERIFY(*told);
        QCOMPARE(seen, QStringLiteral("%1 moves added, 0 already in the book").arg(entries.size()));
        QCOMPARE(before.count(), 1);
        QCOMPARE(after.count(), 1);
        QVERIFY(shell.doc.IsModified());
        // A new document holds only the root, so the import must add exactly one node for each
        // entry.
        QCOMPARE(static_cast<std::size_t>(shell.doc.Tree().NodeCount()), 1 + entries.size());
        // The round trip: exporting the imported book gives the same entries in the same order.
        QCOMPARE(PolyglotEntries(shell.doc.Tree(), PolyglotOptions()), entries);
    }

    // A file cut short gives its whole entries and says so; one that cannot be read, or adds
    // nothing, leaves the book as it was.
    void ImportOfDamagedFiles()
    {
        Scratch scratch;
        const MoveTree source = SampleBook();
        const QByteArray bytes = Expected(source, PolyglotOptions());
        const QString cut = scratch.File(QStringLiteral("cut.bin"));
        // Entries are 16 bytes long, so taking 5 off the end leaves 16 - 5 = 11 bytes of the last
        // one, the number the report names.
        WriteAll(cut, bytes.left(bytes.size() - 5));

        Shell shell;
        QString report;
        // Still a success: the whole entries before the cut are added, and the report ends with
        // the remark on the rest.
        QVERIFY(shell.doc.ImportPolyglotBook(cut, 0, report));
        QVERIFY2(report.endsWith(cut + QStringLiteral(": cut short: 11 bytes after the last whole "
                                                      "entry of 16 bytes")),
                 qPrintable(report));
        QVERIFY(shell.doc.IsModified());

        // A second, unmodified document, since the import above has already changed the first. One
        // spy covers both files below, and its count is checked after them.
        Shell untouched;
        QSignalSpy replaced(&untouched.doc, &QuarnBibDoc::TreeAboutToBeReplaced);
        const QString missing = scratch.File(QStringLiteral("missing.bin"));
        QVERIFY(!untouched.doc.ImportPolyglotBook(missing, 0, report));
        QCOMPARE(report, QStringLiteral("cannot open ") + missing +
                             QStringLiteral(": No such file or directory"));
        const QString empty = scratch.File(QStringLiteral("empty.bin"));
        WriteAll(empty, QByteArray());
        // An empty file is a valid book of no entries: the import succeeds, unlike the missing
        // file, but with nothing to add it must neither announce a replacement nor mark the book
        // modified.
        QVERIFY(untouched.doc.ImportPolyglotBook(empty, 0, report));
        QCOMPARE(report, QStringLiteral("0 moves added, 0 already in the book"));
        QCOMPARE(replaced.count(), 0);
        QVERIFY(!untouched.doc.IsModified());
        QCOMPARE(untouched.doc.Tree().NodeCount(), 1);
    }
};
QB_APP_TEST(PolyglotDialogTest);

#include "PolyglotDialogTest.moc"
