// The document's life: New, Open, Save and Save as with their failures, the modified mark and
// the save question, recent files, dropped files and the command line.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "app/ProcessPGN.h"
#include "app/QtText.h"
#include "app/QuarnBibApp.h"
#include "app/QuarnBibDoc.h"
#include "app/QuarnBibView.h"
#include "app/RecentFileList.h"
#include "book/HandMoves.h"
#include "core/FileLock.h"
#include "core/Version.h"
#include "tests/app/AppShell.h"

namespace {
using Shell = AppShell;

// Plays the moves from the starting position, so a second call with another first move adds a
// branch there. A failed check ends only this helper, not the test that called it; the test then
// goes on with whatever the tree holds.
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
    // QVERIFY contains a plain return and so can't stand in a function that returns an int. A
    // failed save is therefore logged as a warning, and the count is returned all the same.
    MoveTree tree;
    AddLine(tree, sans);
    String error;
    if (!tree.Save(fileName.toUtf8().constData(), error)) qWarning("%s", error.c_str());
    return tree.NodeCount();
}

// Answers the save question with button and checks that it asked about name.
std::shared_ptr<bool> AnswerSaveQuestion(const QString& name, const QString& button)
{
    // The handler runs after this function has returned, so name and button are captured by value.
    // The caller arms it before the action that opens the box, since that action does not return
    // while the box is up, and then checks the returned flag to prove that the question came.
    return WhenModal([=](QWidget* box) {
        QCOMPARE(MessageText(box), QStringLiteral("Save changes to %1?").arg(name));
        PressButton(box, button);
    });
}

// Matches only the start of the message, so that details after it may vary. If whole is given it
// receives the full text; the pointer is kept until the box appears, so the string must live that
// long.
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

// While it lives, this thread opens and makes files with the rights of an ordinary user
// (nobody) when the tests run as root, whom no permission bit stops.
class OrdinaryFileRights {
public:
    OrdinaryFileRights()
    {
        if (geteuid() != 0) return;
        (void)setfsuid(65534);
        m_changed = true;
    }
    ~OrdinaryFileRights()
    {
        if (m_changed) (void)setfsuid(0);
    }
    OrdinaryFileRights(const OrdinaryFileRights&) = delete;
    OrdinaryFileRights& operator=(const OrdinaryFileRights&) = delete;

private:
    bool m_changed = false;
};
} // namespace

class DocumentTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once before the first test and cleanup after each one, so
    // warnings are checked test by test.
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

        // What cannot be opened says why, as the command line does (regression: a folder, a
        // pipe and a missing file all said only "Failed to open document." and the name).
        const QString folder =
            QFileInfo(scratch.File(QStringLiteral("folder.book"))).absoluteFilePath();
        QVERIFY(QDir().mkpath(folder));
        const QString pipe =
            QFileInfo(scratch.File(QStringLiteral("pipe.book"))).absoluteFilePath();
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QString missing =
            QFileInfo(scratch.File(QStringLiteral("missing.book"))).absoluteFilePath();
        const QString text = scratch.File(QStringLiteral("text.book"));
        const QString cut = scratch.File(QStringLiteral("cut.book"));
        WriteAll(text, "this is no book\n");
        WriteAll(cut, ReadAll(good).left(ReadAll(good).size() / 2));
        struct Case {
            QString file;
            QString message; // the whole message, or its start for the loader's reasons
            bool whole;
        };
        // clang-format off
        const Case cases[] = {
            {missing, "Failed to open document.\n" + missing + ": No such file or directory",          true},
            {folder,  "Failed to open document.\n" + folder + ": Is a directory",                      true},
            {pipe,    "Failed to open document.\n" + pipe + ": Is a FIFO (named pipe), not a regular file", true},
            {text,    "Unexpected file format.\n",                                                      false},
            {cut,     "Unexpected file format.\n",                                                      false},
        };
        // clang-format on
        for (const Case& c : cases) {
            QString told;
            auto reported = ExpectMessage(c.whole ? c.message : c.message, &told);
            QVERIFY(!shell.doc.OpenDocumentFile(c.file));
            QVERIFY2(*reported, qPrintable(c.file));
            if (c.whole) QCOMPARE(told, c.message);
            QCOMPARE(shell.doc.Tree().NodeCount(), nodes);
            QCOMPARE(shell.frame.windowTitle(), title);
            QCOMPARE(shell.doc.PathName(), QFileInfo(good).absoluteFilePath());
        }
    }

    // Regression: a book whose name is not UTF-8 could not be opened from the command line
    // (Qt's text of the name named another file), though quarnbook opens it; and its save
    // went to that other name.
    void ABookNamedInOtherBytesOpensAndSavesUnderItsName()
    {
        Scratch scratch;
        const QByteArray folder =
            QFile::encodeName(QFileInfo(scratch.File(QString())).absoluteFilePath());
        const QByteArray name = folder + "/caf\xe9.book"; // Latin-1, not UTF-8
        MoveTree tree;
        AddLine(tree, {"e4", "e5"});
        String error;
        QVERIFY(tree.Save(String(name.constData()), error));
        ClearSettings();
        QuarnBibApp app;
        QVERIFY(app.InitInstance(QList<QByteArray>{name}, false));
        QCOMPARE(app.Document()->Tree().NodeCount(), 3);
        AddLine(*app.Document(), {"d4"});
        QVERIFY(app.Document()->OnFileSave());
        MoveTree saved;
        QVERIFY(saved.Load(String(name.constData()), error));
        QCOMPARE(saved.NodeCount(), 4);
        // Nothing went to another name. (Qt's folders name this file wrongly too: it is
        // listed and removed by its bytes.)
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder.toStdString()))
            files.push_back(entry.path().filename().string());
        QCOMPARE(files, std::vector<std::string>{"caf\xe9.book"});
        std::filesystem::remove(name.toStdString());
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
        QString told;
        auto reported = ExpectMessage(QStringLiteral("Failed to save document.\n"), &told);
        QVERIFY(!shell.doc.OnSaveDocument(target));
        QVERIFY(*reported);
        // Why, in the system's words.
        QVERIFY2(told.contains(QStringLiteral("Is a directory")), qPrintable(told));
        QVERIFY(QFileInfo(target + QStringLiteral("/inside")).isDir());
        QVERIFY(shell.doc.IsModified());
        QCOMPARE(shell.doc.PathName(), QString());
    }

    // A book in a folder that takes no new file cannot be saved the safe way (a new file
    // beside it, renamed over it). The model refuses; the window asks whether to write the
    // book in place instead, saying what that risks, and does so only on Yes. A new book in
    // such a folder is refused without the question: there is nothing to write into.
    void ABookWhoseFolderTakesNoNewFileIsWrittenInPlaceOnlyOnYes()
    {
        struct Case {
            const char* name;
            const char* answer; // to the question; "" for none asked
            bool saveAs;        // Save As to a new name in the folder, else Save
            bool written;
        };
        // clang-format off
        const Case cases[] = {
            {"No keeps the old file",           "No",  false, false},
            {"Yes writes it in place",          "Yes", false, true},
            {"a new name is refused unasked",   "",    true,  false},
        };
        // clang-format on
        for (const Case& c : cases) {
            Scratch scratch;
            // An ordinary user must reach the folder (in the group of its owner or not).
            const QString top = QFileInfo(scratch.File(QStringLiteral("x"))).absolutePath();
            QVERIFY(::chmod(QFile::encodeName(top).constData(), 0755) == 0);
            const QString folder = scratch.File(QStringLiteral("closed"));
            QVERIFY(QDir().mkpath(folder));
            const QString file = folder + QStringLiteral("/open.book");
            WriteBook(file, {"e4"});
            QVERIFY(::chmod(QFile::encodeName(file).constData(), 0666) == 0);
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
            const QByteArray before = ReadAll(file);
            struct stat was {};
            QVERIFY(::stat(QFile::encodeName(file).constData(), &was) == 0);

            Shell shell;
            QVERIFY(shell.frame.OpenFile(file));
            AddLine(shell.doc, {"e4", "e5"});
            bool saved = false;
            QString asked, told;
            {
                const OrdinaryFileRights rights;
                if (::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK,
                                AT_EACCESS) == 0) {
                    (void)::chmod(QFile::encodeName(folder).constData(), 0755);
                    QSKIP("the folder takes new files whatever its mode");
                }
                // The question, or the message of a refused save.
                auto answered = WhenModal([&](QWidget* box) {
                    (*c.answer ? asked : told) = MessageText(box);
                    PressButton(box, *c.answer ? QString::fromLatin1(c.answer)
                                               : QStringLiteral("OK"));
                });
                saved = c.saveAs ? shell.doc.OnSaveDocument(folder + QStringLiteral("/new.book"))
                                 : shell.doc.OnFileSave();
                QVERIFY2(*answered, c.name);
            }
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
            QVERIFY2(saved == c.written, c.name);
            if (*c.answer) {
                QCOMPARE(asked,
                         QStringLiteral("%1 cannot be saved safely: no new file can be made in "
                                        "its folder (Permission denied).\nWrite the book into "
                                        "its file instead? If that write fails or is "
                                        "interrupted, the book is left damaged.")
                             .arg(file));
            } else {
                QVERIFY2(told.startsWith(QStringLiteral("Failed to save document.\n")),
                         qPrintable(told));
                QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/new.book")));
            }
            QVERIFY2((ReadAll(file) != before) == c.written, c.name);
            QVERIFY2(shell.doc.IsModified() == !c.written, c.name);
            if (c.written) {
                MoveTree reread;
                String error;
                QVERIFY(reread.Load(FromQs(file), error));
                QCOMPARE(reread.NodeCount(), 3);
                // The same file, written into.
                struct stat now {};
                QVERIFY(::stat(QFile::encodeName(file).constData(), &now) == 0);
                QCOMPARE(now.st_ino, was.st_ino);
            }
            // Nothing was left beside the book.
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                     QStringList{QStringLiteral("open.book")});
        }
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
                    QVERIFY2(DropFiles(&shell.frame, {QUrl::fromLocalFile(second)}),
                             qPrintable(name));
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

    // Regression: with the book open in the window, a command line's change of it (an added
    // line) was silently dropped by the window's next save. Now the save asks first, and a
    // book open unmodified offers to load the file again.
    void ChangesByAnotherProgramAreNotOverwrittenUnasked()
    {
        Scratch scratch;
        const QString file =
            QFileInfo(scratch.File(QStringLiteral("shared.book"))).absoluteFilePath();
        WriteBook(file, {"e4"});
        Shell shell;
        shell.frame.show();
        QVERIFY(shell.frame.OpenFile(file));
        // Another program adds a line and saves, as quarnbook add does.
        const auto changeBehind = [&](const std::vector<std::string>& line) {
            MoveTree other;
            String error;
            QVERIFY(other.Load(FromQs(file), error));
            AddLine(other, line);
            QVERIFY(other.Save(FromQs(file), error));
        };
        const auto nodesOnDisk = [&] {
            MoveTree saved;
            String error;
            return saved.Load(FromQs(file), error) ? saved.NodeCount() : -1;
        };

        // Unmodified: the window offers to load the new file; No keeps what it shows, and the
        // same change is not offered again.
        QString offered;
        auto answered = WhenModal([&](QWidget* box) {
            offered = MessageText(box);
            PressButton(box, QStringLiteral("No"));
        });
        changeBehind({"d4"});
        QTRY_VERIFY(*answered);
        QCOMPARE(offered,
                 QStringLiteral("shared.book was changed by another program. Load it again?"));
        QCOMPARE(shell.doc.Tree().NodeCount(), 2);
        // Yes for the next change loads it.
        answered = WhenModal([](QWidget* box) { PressButton(box, QStringLiteral("Yes")); });
        changeBehind({"c4"});
        QTRY_VERIFY(*answered);
        QCOMPARE(shell.doc.Tree().NodeCount(), 4);
        QVERIFY(!shell.doc.IsModified());

        // Modified: nothing is offered, and the save asks before it overwrites the change.
        SetOption(shell.doc, &BookOptions::relevance, 30);
        changeBehind({"Nf3"});
        QString asked;
        answered = WhenModal([&](QWidget* box) {
            asked = MessageText(box);
            PressButton(box, QStringLiteral("No"));
        });
        QVERIFY(!shell.doc.OnFileSave());
        QVERIFY(*answered);
        QCOMPARE(asked, QStringLiteral("shared.book was changed by another program since it "
                                       "was opened. Overwrite it?"));
        QCOMPARE(nodesOnDisk(), 5);
        QVERIFY(shell.doc.IsModified());
        answered = WhenModal([](QWidget* box) { PressButton(box, QStringLiteral("Yes")); });
        QVERIFY(shell.doc.OnFileSave());
        QVERIFY(*answered);
        QCOMPARE(nodesOnDisk(), 4);
        // The window's own save is no change of another program: nothing is asked now.
        QCoreApplication::processEvents();
        SetOption(shell.doc, &BookOptions::relevance, 40);
        QVERIFY(shell.doc.OnFileSave());
    }

    // The window's save takes the book's lock, as the commands of the command line do, and
    // waits while another holds it, saying so in the status bar.
    void SaveWaitsForTheLockOfAnotherWriter()
    {
        Scratch scratch;
        const QString file =
            QFileInfo(scratch.File(QStringLiteral("locked.book"))).absoluteFilePath();
        WriteBook(file, {"e4"});
        Shell shell;
        QVERIFY(shell.frame.OpenFile(file));
        AddLine(shell.doc, {"e4", "e5"});

        std::mutex mutex;
        std::condition_variable changed;
        bool held = false, release = false, released = false;
        std::thread other([&] {
            FileLock lock;
            std::string error;
            if (!lock.Lock(FromQs(file).c_str(), nullptr, error)) qWarning("%s", error.c_str());
            std::unique_lock<std::mutex> guard(mutex);
            held = true;
            changed.notify_all();
            changed.wait(guard, [&] { return release; });
            released = true; // before the lock goes with the object
        });
        {
            std::unique_lock<std::mutex> guard(mutex);
            changed.wait(guard, [&] { return held; });
        }
        QStringList notes;
        connect(&shell.doc, &QuarnBibDoc::StatusMessage, this, [&](const QString& text) {
            notes << text;
            if (text.isEmpty()) return;
            // The save waits for the lock now: the other writer finishes.
            const std::lock_guard<std::mutex> guard(mutex);
            release = true;
            changed.notify_all();
        });
        QVERIFY(shell.doc.OnFileSave());
        other.join();
        QVERIFY(released);
        QCOMPARE(
            notes,
            (QStringList{QStringLiteral("Waiting for %1: another program is changing it").arg(file),
                         QString()}));
        MoveTree saved;
        String error;
        QVERIFY(saved.Load(FromQs(file), error));
        QCOMPARE(saved.NodeCount(), 3);
    }

    void RecentFilesListTheTenLatestAndDropMissingOnes()
    {
        Scratch scratch;
        Shell shell;
        QStringList books;
        // Eleven books for a list of ten: opening b10 pushes out b0, the oldest.
        for (int i = 0; i < 11; ++i) {
            books << QFileInfo(scratch.File(QStringLiteral("b%1.book").arg(i))).absoluteFilePath();
            WriteBook(books.last(), {"e4"});
            QVERIFY(shell.frame.OpenFile(books.last()));
        }
        QVERIFY(shell.frame.OpenFile(books[5])); // known: moves to the top
        // After the loop the list runs from b10 down to b1. Opening b5 again moves it to the front
        // without a second entry, so the others keep their order and b1 stays in.
        QStringList expected{books[5], books[10], books[9], books[8], books[7],
                             books[6], books[4],  books[3], books[2], books[1]};
        QCOMPARE(shell.recent.Files(), expected);
        QSettings settings;
        // The stored keys count from 1 and the list from 0, so File1 holds expected[0].
        for (int i = 0; i < 10; ++i)
            QCOMPARE(
                settings.value(QStringLiteral("Recent File List/File%1").arg(i + 1)).toString(),
                expected[i]);
        QVERIFY(!settings.contains(QStringLiteral("Recent File List/File11")));
        // The menu entries have consecutive ids from CmdRecentFile on, in list order, each with
        // its number from 1 as a prefix.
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
        // The failed open leaves b9 as the current document, and the list shrinks from ten to
        // nine.
        QCOMPARE(shell.doc.PathName(), books[9]);
        QCOMPARE(shell.recent.Files().size(), 9);
    }

    void EmptyRecentListShowsTheGreyPlaceholder()
    {
        Shell shell;
        // With no files listed, the first recent entry itself serves as the placeholder.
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

        auto asked = AnswerSaveQuestion(QStringLiteral("Untitled"), QStringLiteral("Discard"));
        QVERIFY(DropFiles(&shell.frame, {QUrl::fromLocalFile(first), QUrl::fromLocalFile(last)}));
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

        QVERIFY(DropFiles(&shell.frame, {QUrl::fromLocalFile(games), QUrl::fromLocalFile(book),
                                         QUrl::fromLocalFile(packed)}));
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
        // The window has to be visible first, or the visibility checks after each close would
        // prove nothing.
        shell.frame.show();
        shell.doc.SetModifiedFlag();
        auto asked = AnswerSaveQuestion(QStringLiteral("Untitled"), QStringLiteral("Cancel"));
        // close() returns false when the window refuses the close event, which is how Cancel keeps
        // it open.
        QVERIFY(!shell.frame.close());
        QVERIFY(*asked);
        QVERIFY(shell.frame.isVisible());
        asked = AnswerSaveQuestion(QStringLiteral("Untitled"), QStringLiteral("Discard"));
        // Exit goes through the same question as closing the window.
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
            QVERIFY(app.InitInstance(QStringList(), false));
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
        // The cast gives both sides of the later QCOMPARE the same pointer type.
        QDialog* first = static_cast<QDialog*>(shell.doc.ImportDialog());
        QVERIFY(first);
        QVERIFY(first->isVisible());
        QCOMPARE(first->windowTitle(), QStringLiteral("Processing PGN"));
        // Hidden, not destroyed, so the second command can bring back the same object; the pointer
        // comparison below proves that it does.
        first->hide();
        shell.frame.Action(CmdImportPgn)->trigger();
        QCOMPARE(static_cast<QDialog*>(shell.doc.ImportDialog()), first);
        QVERIFY(first->isVisible());
        shell.doc.DestroyImportDialog();
    }
};
// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QB_APP_TEST(DocumentTest);

#include "DocumentTest.moc"
