// The document's life: New, Open, Save and Save as with their failures, the modified mark and
// the save question, recent files, dropped files and the command line.

#include <functional>

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "app/ProcessPGN.h"
#include "app/QuarnBibApp.h"
#include "app/QuarnBibDoc.h"
#include "app/QuarnBibView.h"
#include "app/RecentFileList.h"
#include "book/HandMoves.h"
#include "core/Version.h"
#include "tests/app/AppTestSupport.h"

namespace {
struct Shell {
    Shell()
    {
        ClearSettings();
        recent.Load();
    }
    RecentFileList recent;
    QuarnBibDoc doc;
    MainFrame frame{doc, recent};
};

void AddLine(MoveTree& tree, const std::vector<std::string>& sans)
{
    String error;
    QVERIFY2(AddSanLine(tree, sans, 10, error), error.c_str());
}

// The moves played from the start as the user adds them, each with weight 10.
void AddLine(QuarnBibDoc& doc, const std::vector<std::string>& sans)
{
    Position position;
    for (const std::string& san : sans) {
        const int move = position.ReadSAN(san.c_str());
        QVERIFY(doc.AddMove(position, move, 10) != -1);
        position.DoMove(move);
    }
}

// The book options with one value changed, as the options dialog sets them.
void SetOption(QuarnBibDoc& doc, std::int32_t BookOptions::*field, std::int32_t value)
{
    BookOptions options = doc.Tree().options;
    options.*field = value;
    doc.SetOptions(options);
}

// Writes a book of the given line; returns its node count.
int WriteBook(const QString& fileName, const std::vector<std::string>& sans)
{
    MoveTree tree;
    AddLine(tree, sans);
    String error;
    if (!tree.Save(fileName.toUtf8().constData(), error)) qWarning("%s", error.c_str());
    return tree.NodeCount();
}

QByteArray Bytes(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Answers the save question with button and checks that it asked about name.
std::shared_ptr<bool> AnswerSaveQuestion(const QString& name, const QString& button)
{
    return WhenModal([=](QWidget* box) {
        QCOMPARE(MessageText(box), QStringLiteral("Save changes to %1?").arg(name));
        PressButton(box, button);
    });
}

// Accepts the next file dialog with fileName.
std::shared_ptr<bool> ChooseInFileDialog(const QString& fileName)
{
    return WhenModal([=](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        QVERIFY(dialog);
        dialog->selectFile(fileName);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

std::shared_ptr<bool> ExpectMessage(const QString& startsWith, QString* whole = nullptr)
{
    return WhenModal([=](QWidget* box) {
        const QString text = MessageText(box);
        if (whole) *whole = text;
        QVERIFY2(text.startsWith(startsWith), qPrintable(text));
        PressButton(box);
    });
}

const QString Suffix = QStringLiteral("[*] - Quarn Book Creator");
} // namespace

class DocumentTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallWarningGuard(); }
    void cleanup() { CheckNoWarnings(); }

    void NewResetsTreeAndOptionsAndAsksFirstWhenModified()
    {
        Shell shell;
        QCOMPARE(shell.frame.windowTitle(), QStringLiteral("Untitled") + Suffix);
        AddLine(shell.doc, {"e4", "e5"});
        SetOption(shell.doc, &BookOptions::pgnWin, 7);
        QVERIFY(shell.doc.IsModified()); // the edits mark the book
        QVERIFY(shell.frame.isWindowModified());

        auto asked = AnswerSaveQuestion(QStringLiteral("Untitled"), QStringLiteral("Cancel"));
        shell.frame.Action(CmdFileNew)->trigger();
        QVERIFY(*asked);
        QCOMPARE(shell.doc.Tree().NodeCount(), 3); // cancelled: nothing lost
        QVERIFY(shell.doc.IsModified());

        asked = AnswerSaveQuestion(QStringLiteral("Untitled"), QStringLiteral("Discard"));
        shell.frame.Action(CmdFileNew)->trigger();
        QVERIFY(*asked);
        QCOMPARE(shell.doc.Tree().NodeCount(), 1);
        QVERIFY(shell.doc.Tree().options == BookOptions{});
        QVERIFY(!shell.doc.IsModified());
        QVERIFY(!shell.frame.isWindowModified());

        // Unmodified, New asks nothing (a question here would block the test).
        AddLine(shell.doc, {"d4"});
        shell.doc.SetModifiedFlag(false);
        shell.frame.Action(CmdFileNew)->trigger();
        QCOMPARE(shell.doc.Tree().NodeCount(), 1);
    }

    // Every edit of the book goes through the document, which announces it once it is made
    // and marks the book; an edit that changes nothing says nothing and marks nothing.
    void EditsAreAnnouncedOnceAndMarkTheBook()
    {
        QuarnBibDoc doc;
        const Position start;
        const int e4Move = start.ReadSAN("e4");
        QStringList heard;
        const auto hear = [&](const QString& what) { heard << what; };
        connect(&doc, &QuarnBibDoc::NodeChanged, this,
                [&](int node) { hear(QStringLiteral("node %1").arg(node)); });
        connect(&doc, &QuarnBibDoc::ChildAdded, this, [&](int parent, int child) {
            hear(QStringLiteral("child %1 of %2").arg(child).arg(parent));
        });
        connect(&doc, &QuarnBibDoc::OptionsChanged, this, [&] { hear("options"); });
        connect(&doc, &QuarnBibDoc::TreeAboutToBeReplaced, this,
                [&] { hear(QStringLiteral("replacing %1").arg(doc.Tree().NodeCount())); });
        connect(&doc, &QuarnBibDoc::TreeReplaced, this,
                [&] { hear(QStringLiteral("replaced %1").arg(doc.Tree().NodeCount())); });

        const SearchPath e4Item{2, 0, 1};
        MoveTree book;
        book.Node(0).whiteWins = 2;
        struct Step {
            const char* name;
            std::function<bool()> edit; // true when it reports a change
            QStringList heard;
            bool marks;
        };
        // clang-format off
        const Step steps[] = {
            {"a new move",                [&] { return doc.AddMove(start, e4Move, 10) == 1; },         {"child 1 of 0"}, true},
            {"the same move again",       [&] { bool added = true; return doc.AddMove(start, e4Move, 25, &added) == 1 && !added; }, {}, false},
            {"a weight given",            [&] { return doc.SetWeight(e4Item, 15); },                   {"node 1"},       true},
            {"the weight shown again",    [&] { return !doc.SetWeight(e4Item, 15); },                  {},               false},
            {"Calculate Weight",          [&] { return doc.CalculateWeight(e4Item); },                 {"node 1"},       true},
            {"Calculate Weight again",    [&] { return !doc.CalculateWeight(e4Item); },                {},               false},
            {"a manual weight set back",  [&] { return doc.SetManualWeight(1, 5); },                   {"node 1"},       true},
            {"the same options",          [&] { return !doc.SetOptions(doc.Tree().options); },         {"options"},      false},
            {"other options",             [&] { BookOptions o; o.relevance = 9; return doc.SetOptions(o); }, {"options"}, true},
            {"a tree taken over",         [&] { doc.ReplaceTree(std::move(book)); return book.NodeCount() == 1; }, {"replacing 2", "replaced 1"}, true},
        };
        // clang-format on
        for (const Step& step : steps) {
            heard.clear();
            doc.SetModifiedFlag(false);
            QVERIFY2(step.edit(), step.name);
            QVERIFY2(heard == step.heard,
                     qPrintable(QLatin1String(step.name) + ": " + heard.join(QLatin1String(", "))));
            QVERIFY2(doc.IsModified() == step.marks, step.name);
        }
        QCOMPARE(doc.Tree().Node(0).whiteWins, 2);
        QCOMPARE(doc.Tree().options.relevance, 0); // the options come with the tree
    }

    void SaveAnswerSavesBeforeGoingOn()
    {
        Scratch scratch;
        Shell shell;
        AddLine(shell.doc, {"e4"});
        QVERIFY(shell.doc.IsModified()); // the edits mark the book
        const QString target = scratch.File(QStringLiteral("kept.book"));
        auto asked = WhenModal([&](QWidget* box) {
            QCOMPARE(MessageText(box), QStringLiteral("Save changes to Untitled?"));
            ChooseInFileDialog(target); // Save of an untitled book is Save as
            PressButton(box, QStringLiteral("Save"));
        });
        shell.frame.Action(CmdFileNew)->trigger();
        QVERIFY(*asked);
        QCOMPARE(shell.doc.Tree().NodeCount(), 1);
        MoveTree saved;
        String error;
        QVERIFY(saved.Load(target.toUtf8().constData(), error));
        QCOMPARE(saved.NodeCount(), 2);
    }

    void SaveAndOpenKeepTheBookAndClearTheMark()
    {
        Scratch scratch;
        Shell shell;
        AddLine(shell.doc, {"e4", "c5", "Nf3"});
        SetOption(shell.doc, &BookOptions::relevance, 40);
        QVERIFY(shell.doc.IsModified()); // the edits mark the book
        const QString file = scratch.File(QStringLiteral("sicilian.book"));
        // The default suffix is added to a name typed without it.
        auto chosen = ChooseInFileDialog(scratch.File(QStringLiteral("sicilian")));
        shell.frame.Action(CmdFileSaveAs)->trigger();
        QVERIFY(*chosen);
        QCOMPARE(shell.doc.PathName(), QFileInfo(file).absoluteFilePath());
        QCOMPARE(shell.frame.windowTitle(), QStringLiteral("sicilian.book") + Suffix);
        QVERIFY(!shell.frame.isWindowModified());

        shell.frame.Action(CmdFileNew)->trigger();
        chosen = ChooseInFileDialog(file);
        shell.frame.Action(CmdFileOpen)->trigger();
        QVERIFY(*chosen);
        QCOMPARE(shell.doc.Tree().NodeCount(), 4);
        QCOMPARE(shell.doc.Tree().options.relevance, 40);
        QCOMPARE(shell.frame.windowTitle(), QStringLiteral("sicilian.book") + Suffix);

        // Save writes to the same file without asking for a name.
        AddLine(shell.doc, {"d4"});
        QVERIFY(shell.doc.IsModified()); // the edits mark the book
        shell.frame.Action(CmdFileSave)->trigger();
        QVERIFY(!shell.doc.IsModified());
        MoveTree saved;
        String error;
        QVERIFY(saved.Load(file.toUtf8().constData(), error));
        QCOMPARE(saved.NodeCount(), 5);
    }

    void FailedOpenKeepsTheBookAndItsTitle()
    {
        Scratch scratch;
        Shell shell;
        const QString good = scratch.File(QStringLiteral("good.book"));
        const int nodes = WriteBook(good, {"e4", "e5"});
        QVERIFY(shell.frame.OpenFile(good));
        const QString title = shell.frame.windowTitle();

        struct Case {
            const char* name;
            QByteArray bytes; // empty: no file at all
            const char* message;
        };
        const Case cases[] = {
            {"missing.book", {}, "Failed to open document."},
            {"text.book", "this is no book\n", "Unexpected file format.\n"},
            {"cut.book", Bytes(good).left(Bytes(good).size() / 2), "Unexpected file format.\n"},
        };
        for (const Case& c : cases) {
            const QString file = scratch.File(QString::fromLatin1(c.name));
            if (!c.bytes.isEmpty()) WriteBytes(file, c.bytes);
            auto reported = ExpectMessage(QString::fromLatin1(c.message));
            QVERIFY(!shell.doc.OpenDocumentFile(file));
            QVERIFY2(*reported, c.name);
            QCOMPARE(shell.doc.Tree().NodeCount(), nodes);
            QCOMPARE(shell.frame.windowTitle(), title);
            QCOMPARE(shell.doc.PathName(), QFileInfo(good).absoluteFilePath());
        }
    }

    void FailedSaveSaysSoAndKeepsTheOldFile()
    {
        Scratch scratch;
        Shell shell;
        AddLine(shell.doc, {"e4"});
        QVERIFY(shell.doc.IsModified()); // the edits mark the book
        // A folder stands where the book should go: the write beside it works, the rename
        // over it cannot.
        const QString target = scratch.File(QStringLiteral("taken.book"));
        QVERIFY(QDir().mkpath(target + QStringLiteral("/inside")));
        auto reported = ExpectMessage(QStringLiteral("Failed to save document.\n"));
        QVERIFY(!shell.doc.OnSaveDocument(target));
        QVERIFY(*reported);
        QVERIFY(QFileInfo(target + QStringLiteral("/inside")).isDir());
        QVERIFY(shell.doc.IsModified());
        QCOMPARE(shell.doc.PathName(), QString());
    }

    // Regression: with an item selected deep in the open book, opening another book (by
    // Open, the recent list or a drop) replayed the old item's path on the tree just loaded
    // and read nodes beyond it; a smaller book crashed the application. The position is now
    // named by its FEN before the book goes, and found again in the new one, or nothing is
    // selected.
    void OpeningWithADeepSelectionFindsThePositionAgainOrSelectsNothing()
    {
        const std::vector<std::string> deep = {"d3",  "d6",  "e4",  "e5",  "Nf3", "Nf6",
                                               "Be2", "Be7", "O-O", "O-O", "c3",  "c6"};
        std::vector<std::string> longer = deep;
        longer.insert(longer.end(), {"Nbd2", "Nbd7", "Re1", "Re8", "a4", "a5"});
        const std::vector<std::string> english = {"c4",  "c5",  "Nc3", "Nc6", "g3",   "g6",
                                                  "Bg2", "Bg7", "e3",  "e6",  "Nge2", "Nge7"};
        struct Case {
            const char* name;
            std::vector<std::string> line; // of the book opened; {} for the root alone
            bool keepsThePosition;
        };
        // clang-format off
        const Case cases[] = {
            {"a smaller book",       {"e4"},         false},
            {"a book of the root",   {},             false},
            {"a bigger book",        longer,         true},
            {"the same book again",  deep,           true},
            {"another deep line",    english,        false},
        };
        // clang-format on
        const char* const ways[] = {"open", "recent", "drop"};
        Scratch scratch;
        const QString first = scratch.File(QStringLiteral("deep.book"));
        WriteBook(first, deep);
        for (const Case& c : cases) {
            for (const char* way : ways) {
                const QString name = QStringLiteral("%1 by %2").arg(c.name, way);
                Shell shell;
                QVERIFY(shell.frame.OpenFile(first));
                const QString second =
                    c.line == deep ? first : scratch.File(QStringLiteral("other.book"));
                if (second != first) {
                    MoveTree other;
                    if (!c.line.empty()) AddLine(other, c.line);
                    String error;
                    QVERIFY(other.Save(second.toUtf8().constData(), error));
                }
                QuarnBibView* view = shell.frame.View();
                SearchPath path{1, 0};
                for (std::size_t ply = 0; ply < deep.size(); ++ply) {
                    path.push_back(shell.doc.Tree().FirstChild(path.back()));
                    ++path[0];
                }
                QVERIFY2(view->SelectPath(path), qPrintable(name));
                const QString fen = view->findChild<QLineEdit*>(QStringLiteral("fen"))->text();

                if (QString::fromLatin1(way) == QLatin1String("open")) {
                    QVERIFY2(shell.doc.OpenDocumentFile(second), qPrintable(name));
                } else if (QString::fromLatin1(way) == QLatin1String("recent")) {
                    shell.recent.Add(second);
                    QVERIFY2(shell.frame.OpenFile(second), qPrintable(name));
                } else {
                    QMimeData data;
                    data.setUrls({QUrl::fromLocalFile(second)});
                    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                                          Qt::NoModifier);
                    QApplication::sendEvent(&shell.frame, &enter);
                    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                                    Qt::NoModifier);
                    QApplication::sendEvent(&shell.frame, &drop);
                }
                QVERIFY2(shell.doc.PathName() == QFileInfo(second).absoluteFilePath(),
                         qPrintable(name));
                const QString shown = view->findChild<QLineEdit*>(QStringLiteral("fen"))->text();
                if (c.keepsThePosition) {
                    QVERIFY2(!view->SelectedPath().empty(), qPrintable(name));
                    QVERIFY2(shown == fen, qPrintable(name));
                } else {
                    QVERIFY2(view->SelectedPath().empty(), qPrintable(name));
                    QVERIFY2(shown == QString::fromLatin1(Position::StartFEN), qPrintable(name));
                }
            }
        }
    }

    void RecentFilesListTheTenLatestAndDropMissingOnes()
    {
        Scratch scratch;
        Shell shell;
        QStringList books;
        for (int i = 0; i < 11; ++i) {
            books << QFileInfo(scratch.File(QStringLiteral("b%1.book").arg(i))).absoluteFilePath();
            WriteBook(books.last(), {"e4"});
            QVERIFY(shell.frame.OpenFile(books.last()));
        }
        QVERIFY(shell.frame.OpenFile(books[5])); // known: moves to the top
        QStringList expected{books[5], books[10], books[9], books[8], books[7],
                             books[6], books[4],  books[3], books[2], books[1]};
        QCOMPARE(shell.recent.Files(), expected);
        QSettings settings;
        for (int i = 0; i < 10; ++i)
            QCOMPARE(
                settings.value(QStringLiteral("Recent File List/File%1").arg(i + 1)).toString(),
                expected[i]);
        QVERIFY(!settings.contains(QStringLiteral("Recent File List/File11")));
        QCOMPARE(shell.frame.Action(CmdRecentFile)->text(),
                 QStringLiteral("&1 ") + QDir::toNativeSeparators(books[5]));
        QCOMPARE(shell.frame.Action(CmdRecentFile + 9)->text(),
                 QStringLiteral("&10 ") + QDir::toNativeSeparators(books[1]));

        // A list kept over a restart.
        RecentFileList reread;
        reread.Load();
        QCOMPARE(reread.Files(), expected);

        // Choosing an entry opens it; one that has gone is reported and leaves the list.
        shell.frame.Action(CmdRecentFile + 2)->trigger();
        QCOMPARE(shell.doc.PathName(), books[9]);
        QFile::remove(books[7]);
        auto reported = ExpectMessage(QStringLiteral("Failed to open document."));
        shell.frame.Action(CmdRecentFile + 4)->trigger();
        QVERIFY(*reported);
        QVERIFY(!shell.recent.Files().contains(books[7]));
        QCOMPARE(shell.doc.PathName(), books[9]);
        QCOMPARE(shell.recent.Files().size(), 9);
    }

    void EmptyRecentListShowsTheGreyPlaceholder()
    {
        Shell shell;
        QAction* placeholder = shell.frame.Action(CmdRecentFile);
        QVERIFY(placeholder);
        QCOMPARE(placeholder->text(), QStringLiteral("Last File"));
        QVERIFY(!placeholder->isEnabled());
    }

    void DroppedFileOpensAsOpenDoesAndAsksFirst()
    {
        Scratch scratch;
        Shell shell;
        const QString first = scratch.File(QStringLiteral("first.book"));
        const QString last = scratch.File(QStringLiteral("last.book"));
        WriteBook(first, {"e4"});
        const int nodes = WriteBook(last, {"d4", "d5"});
        shell.doc.SetModifiedFlag();

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(last)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&shell.frame, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        auto asked = AnswerSaveQuestion(QStringLiteral("Untitled"), QStringLiteral("Discard"));
        QApplication::sendEvent(&shell.frame, &drop);
        QVERIFY(*asked);
        QCOMPARE(shell.doc.Tree().NodeCount(), nodes);
        QCOMPARE(shell.doc.PathName(), QFileInfo(last).absoluteFilePath());
        QCOMPARE(shell.recent.Files().first(), QFileInfo(last).absoluteFilePath());
    }

    void DroppedPgnFilesGoToTheImportDialog()
    {
        // Regression: a dropped PGN file was opened as a book, which only told the user that
        // it is not one.
        Scratch scratch;
        Shell shell;
        const QString book = scratch.File(QStringLiteral("start.book"));
        const int nodes = WriteBook(book, {"c4"});
        const QString games =
            QFileInfo(scratch.File(QStringLiteral("games.pgn"))).absoluteFilePath();
        const QString packed =
            QFileInfo(scratch.File(QStringLiteral("more.PGN.xz"))).absoluteFilePath();
        for (const QString& name : {games, packed}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        QMimeData data;
        data.setUrls(
            {QUrl::fromLocalFile(games), QUrl::fromLocalFile(book), QUrl::fromLocalFile(packed)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&shell.frame, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&shell.frame, &drop);
        QVERIFY(drop.isAccepted());
        // The book among them is opened, and the import starts from it.
        QCOMPARE(shell.doc.PathName(), QFileInfo(book).absoluteFilePath());
        QCOMPARE(shell.doc.Tree().NodeCount(), nodes);
        ProcessPGN* dialog = shell.doc.ImportDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("fileList"))->text(),
                 games + ";" + packed);
        dialog->reject();
    }

    void ClosingAModifiedBookAsks()
    {
        Shell shell;
        shell.frame.show();
        shell.doc.SetModifiedFlag();
        auto asked = AnswerSaveQuestion(QStringLiteral("Untitled"), QStringLiteral("Cancel"));
        QVERIFY(!shell.frame.close());
        QVERIFY(*asked);
        QVERIFY(shell.frame.isVisible());
        asked = AnswerSaveQuestion(QStringLiteral("Untitled"), QStringLiteral("Discard"));
        shell.frame.Action(CmdAppExit)->trigger();
        QVERIFY(*asked);
        QVERIFY(!shell.frame.isVisible());
    }

    void BookOptionsMarkTheBookOnlyWhenChanged()
    {
        Shell shell;
        auto unchanged = WhenModal([](QWidget* dialog) { PressButton(dialog); });
        shell.frame.Action(CmdBookOptions)->trigger();
        QVERIFY(*unchanged);
        QVERIFY(!shell.doc.IsModified());
        auto changed = WhenModal([](QWidget* dialog) {
            auto edits = dialog->findChildren<QLineEdit*>();
            for (QLineEdit* edit : edits)
                if (edit->accessibleName().startsWith(QLatin1String("Relevance")))
                    edit->setText(QStringLiteral("55"));
            PressButton(dialog);
        });
        shell.frame.Action(CmdBookOptions)->trigger();
        QVERIFY(*changed);
        QCOMPARE(shell.doc.Tree().options.relevance, 55);
        QVERIFY(shell.doc.IsModified());
        QVERIFY(shell.frame.isWindowModified());
    }

    void CommandLineOpensTheBookOrEndsStartUp()
    {
        Scratch scratch;
        ClearSettings();
        const QString book = scratch.File(QStringLiteral("line.book"));
        const int nodes = WriteBook(book, {"c4", "e5"});
        {
            QuarnBibApp app;
            QVERIFY(app.InitInstance({book}, false));
            QCOMPARE(app.Document()->Tree().NodeCount(), nodes);
            QCOMPARE(app.Frame()->windowTitle(), QStringLiteral("line.book") + Suffix);
            QVERIFY(app.Frame()->isVisible());
            QCOMPARE(app.RecentFiles().Files(), QStringList{QFileInfo(book).absoluteFilePath()});
        }
        {
            QuarnBibApp app;
            auto reported = ExpectMessage(QStringLiteral("Failed to open document."));
            QVERIFY(!app.InitInstance({scratch.File(QStringLiteral("none.book"))}, false));
            QVERIFY(*reported);
        }
        {
            QuarnBibApp app;
            QVERIFY(app.InitInstance({}, false));
            QCOMPARE(app.Document()->Tree().NodeCount(), 1);
            QCOMPARE(app.Frame()->windowTitle(), QStringLiteral("Untitled") + Suffix);
        }
    }

    // Regression: --help printed nothing and started the window, and there was no --version.
    // Both print and end without a window, so without a display too.
    void HelpAndVersionPrintAndEnd()
    {
        const QString version =
            QStringLiteral("quarnbib %1\n").arg(QLatin1String(ProjectVersion()));
        struct Case {
            QStringList arguments;
            QString starts; // what standard output starts with
        };
        // clang-format off
        const Case cases[] = {
            {{"--help"},              "usage: quarnbib [BOOK]\n"},
            {{"-h"},                  "usage: quarnbib [BOOK]\n"},
            {{"book.book", "--help"}, "usage: quarnbib [BOOK]\n"},
            {{"--version"},           version},
        };
        // clang-format on
        for (const Case& c : cases) {
            std::vector<std::string> arguments;
            for (const QString& a : c.arguments) arguments.push_back(a.toStdString());
            const auto text = QuarnBibApp::InfoText(arguments);
            QVERIFY(text);
            QVERIFY2(QString::fromStdString(*text).startsWith(c.starts), text->c_str());

            QProcess program;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.remove(QStringLiteral("DISPLAY"));
            environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            program.setProcessEnvironment(environment);
            program.start(QStringLiteral(QUARNBIB_PROGRAM), c.arguments);
            QVERIFY(program.waitForFinished(60000));
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), 0);
            QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()),
                     QString::fromStdString(*text));
        }
        QVERIFY(!QuarnBibApp::InfoText({"book.book"}));
        QVERIFY(!QuarnBibApp::InfoText({}));
    }

    void ImportCommandShowsOneDialogAgain()
    {
        Shell shell;
        shell.frame.show();
        shell.frame.Action(CmdImportPgn)->trigger();
        QDialog* first = static_cast<QDialog*>(shell.doc.ImportDialog());
        QVERIFY(first);
        QVERIFY(first->isVisible());
        QCOMPARE(first->windowTitle(), QStringLiteral("Processing PGN"));
        first->hide();
        shell.frame.Action(CmdImportPgn)->trigger();
        QCOMPARE(static_cast<QDialog*>(shell.doc.ImportDialog()), first);
        QVERIFY(first->isVisible());
        shell.doc.DestroyImportDialog();
    }
};
QB_APP_TEST(DocumentTest);

#include "DocumentTest.moc"
