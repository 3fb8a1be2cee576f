// The dialogs: what they show when they open, what OK accepts and refuses with which words,
// and the book commands that run them.

#include <QFileDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <unistd.h>

#include "app/CommandIds.h"
#include "app/ExportQuarnBook.h"
#include "app/GenFEN.h"
#include "app/LineInput.h"
#include "app/MainFrame.h"
#include "app/OptionDlg.h"
#include "app/QtText.h"
#include "app/QuarnBibDoc.h"
#include "app/RecentFileList.h"
#include "app/SelMoveDlg.h"
#include "app/SelectPromote.h"
#include "app/WeightDialog.h"
#include "book/HandMoves.h"
#include "book/QcbHeader.h"
#include "core/TextError.h"
#include "tests/app/AppShell.h"

namespace {
using Shell = AppShell;


// The edit of an option in the book options dialog, named as the command line names it.
QLineEdit* OptionEdit(QWidget& dialog, std::int32_t BookOptions::*field)
{
    // The edits carry the option's name as object name, so a member pointer leads to its widget
    // and one table can hold field and expected text. The lookup result is dereferenced unchecked:
    // pass only fields that FindBookOption knows.
    return Child<QLineEdit>(&dialog, FindBookOption(field)->name);
}

QString Text(const String& s)
{
    // The bytes are read as UTF-8 up to the first NUL; anything behind it would be missing from
    // the comparison.
    return QString::fromUtf8(s.c_str());
}
} // namespace

// QtTest runs the private slots as tests, with initTestCase once before them and cleanup after
// each, a failed one included. The class has no fields: each test builds its own dialog or shell,
// so the order of the tests does not matter. A QVERIFY or QCOMPARE that fails inside a lambda
// returns from that lambda alone, which is why the tests also check the flag WhenModal hands back.
class DialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallWarningGuard(); }
    void cleanup() { CheckNoWarnings(); }

    void BookOptionsShowTheDefaults()
    {
        WeightDialog dialog;
        dialog.LoadOptions(BookOptions{});
        // show() instead of exec() returns at once, so the test can read the edits directly
        // without a helper running inside a modal loop.
        dialog.show();
        // clang-format off
        const std::pair<std::int32_t BookOptions::*, const char*> shown[] = {
            {&BookOptions::pgnMinGames,    "1"},
            {&BookOptions::pgnWin,         "3"},
            {&BookOptions::pgnDraw,        "1"},
            {&BookOptions::pgnLoss,        "-1"},
            {&BookOptions::engineMinGames, "5"},
            {&BookOptions::engineWin,      "1"},
            {&BookOptions::engineDraw,     "0"},
            {&BookOptions::engineLoss,     "-1"},
            {&BookOptions::relevance,      "0"},
            {&BookOptions::minRelWeight,   "0"},
        };
        // clang-format on
        for (const auto& [field, text] : shown)
            QCOMPARE(OptionEdit(dialog, field)->text(), QString::fromLatin1(text));
        QVERIFY(OptionEdit(dialog, &BookOptions::engineWin)->isReadOnly());
        QVERIFY(!OptionEdit(dialog, &BookOptions::pgnWin)->isReadOnly());
    }

    void BookOptionsRefuseBadValuesInFieldOrder()
    {
        // The field says both where the bad text goes and which edit must have the focus after the
        // refusal; the name appears only when the focus check fails.
        struct Case {
            const char* name;
            std::int32_t BookOptions::*field;
            const char* text;
            const char* message;
        };
        // clang-format off
        const Case cases[] = {
            {"min games 0",              &BookOptions::pgnMinGames,    "0",    "Please enter an integer between 1 and 1000."},
            {"relevance 101",            &BookOptions::relevance,      "101",  "Please enter an integer between 0 and 100."},
            {"empty win",                &BookOptions::pgnWin,         "",     "Please enter an integer."},
            {"loss -11",                 &BookOptions::pgnLoss,        "-11",  "Please enter an integer between -10 and 10."},
            {"engine min games letters", &BookOptions::engineMinGames, "five", "Please enter an integer."},
            {"min rel weight -1",        &BookOptions::minRelWeight,   "-1",   "Please enter an integer between 0 and 100."},
        };
        // clang-format on
        for (const Case& c : cases) {
            // A fresh dialog for each case: a bad value left from the case before could be refused
            // first and give the wrong message.
            WeightDialog dialog;
            dialog.LoadOptions(BookOptions{});
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            // A good value typed in the first field is kept even when a later one is refused.
            OptionEdit(dialog, &BookOptions::pgnMinGames)->setText(QStringLiteral("2"));
            // In the first case this is the same edit as above, so "0" replaces the "2" just
            // typed. The check of pgnMinGames below leaves that case out for this reason.
            OptionEdit(dialog, c.field)->setText(QString::fromLatin1(c.text));
            PressOkExpecting(dialog, QString::fromLatin1(c.message));
            // The refused edit gets the focus with its whole text selected, so the next key typed
            // replaces it. For the empty win value the selection is empty too, and the comparison
            // with "" still holds.
            QVERIFY2(dialog.focusWidget() == OptionEdit(dialog, c.field), c.name);
            QCOMPARE(OptionEdit(dialog, c.field)->selectedText(), QString::fromLatin1(c.text));
            // m_values is filled field by field while OK checks them: the 2 has already arrived
            // there although a later field was refused and the dialog stays unaccepted. Callers
            // must therefore go by the dialog's result before they use the values.
            if (c.field != &BookOptions::pgnMinGames) QCOMPARE(dialog.m_values.pgnMinGames, 2);
            dialog.reject();
        }
    }

    void BookOptionsPassReadOnlyValuesThrough()
    {
        // A book may carry engine values beyond the typing range; they are shown, cannot be
        // edited, and must not make OK impossible.
        BookOptions options;
        // Far beyond the -10 to 10 that the editable weights accept, and unlike the default of 1,
        // so a value that was clipped or reset would show up below.
        options.engineWin = 20000;
        options.pgnWin = 50; // out of range: shown as it is when the dialog opens
        WeightDialog dialog;
        dialog.LoadOptions(options);
        dialog.show();
        QCOMPARE(OptionEdit(dialog, &BookOptions::engineWin)->text(), QStringLiteral("20000"));
        QCOMPARE(OptionEdit(dialog, &BookOptions::pgnWin)->text(), QStringLiteral("50"));
        // Both 20000 and 50 are outside this range, so the message alone does not tell which field
        // was refused. The proof follows: once pgnWin alone is corrected to 10, the upper limit
        // itself, OK goes through with 20000 still in place.
        PressOkExpecting(dialog, QStringLiteral("Please enter an integer between -10 and 10."));
        OptionEdit(dialog, &BookOptions::pgnWin)->setText(QStringLiteral("10"));
        PressButton(&dialog);
        QCOMPARE(dialog.result(), static_cast<int>(QDialog::Accepted));
        // Starts from the defaults, so 20000 and 10 can only have come out of the dialog.
        BookOptions stored;
        dialog.StoreOptions(stored);
        QCOMPARE(stored.engineWin, 20000);
        QCOMPARE(stored.pgnWin, 10);
    }

    void CreateBookPresetsAndExports()
    {
        Scratch scratch;
        Shell shell;
        String error;
        MoveTree book;
        QVERIFY(AddSanLine(book, {"e4", "e5"}, 10, error));
        // The tree is moved into the document; the local book must not be used after this line.
        shell.doc.ReplaceTree(std::move(book));
        const QString target = scratch.File(QStringLiteral("out.qcb"));
        // The lambda is set up before the command is triggered, because the trigger does not
        // return until the dialog has closed. It captures by reference, so target and the other
        // locals must live until then.
        auto ran = WhenModal([&](QWidget* w) {
            auto* dialog = qobject_cast<ExportQuarnBook*>(w);
            // The cast gives null for any other kind of window, so a command wired to the wrong
            // dialog fails here and not at a missing edit.
            QVERIFY(dialog);
            // The start position counts as well: e4 and e5 make 2 moves, plus 1 gives 3. The empty
            // tree in a later test shows 1 for the same reason.
            QCOMPARE(Child<QLineEdit>(dialog, "moveAmount")->text(), QStringLiteral("3"));
            QVERIFY(Child<QLineEdit>(dialog, "moveAmount")->isReadOnly());
            QCOMPARE(Child<QLineEdit>(dialog, "depth")->text(), QStringLiteral("0"));
            QCOMPARE(Child<QLineEdit>(dialog, "fileName")->text(), QString());
            Child<QLineEdit>(dialog, "fileName")->setText(target);
            Child<QLineEdit>(dialog, "author")->setText(QStringLiteral("Ann"));
            Child<QLineEdit>(dialog, "bookName")->setText(QStringLiteral("Open games"));
            Child<QLineEdit>(dialog, "version")->setText(QStringLiteral("2.1"));
            // A refused depth must leave the dialog open with the other edits as typed: the second
            // OK succeeds after the depth alone is corrected, and the header read back holds the
            // three texts entered before.
            Child<QLineEdit>(dialog, "depth")->setText(QStringLiteral("x1"));
            PressOkExpecting(*dialog, QStringLiteral("Please enter an integer."));
            Child<QLineEdit>(dialog, "depth")->setText(QStringLiteral("1"));
            PressButton(dialog);
        });
        shell.frame.Action(CmdCreateBook)->trigger();
        QVERIFY(*ran);
        QcbHeader header;
        // Reading the header from the written file checks the whole way from the edits through the
        // export to the disk, not just what the dialog stored.
        QVERIFY(ReadQcbHeader(target.toUtf8().constData(), header, error));
        QCOMPARE(Text(header.author), QStringLiteral("Ann"));
        QCOMPARE(Text(header.name), QStringLiteral("Open games"));
        QCOMPARE(Text(header.version), QStringLiteral("2.1"));
    }

    // Regression: Create Book or Generate FEN's with the open book's own file as the output
    // wrote over the book, which then could not be read again. Such an output (the name, a
    // link to it, another name of the same file) is refused with the command line's words.
    void OutputsOntoTheOpenBookAreRefused()
    {
        Scratch scratch;
        // Absolute paths, because the message is compared word for word and names both the output
        // and the book.
        const QString bookFile =
            QFileInfo(scratch.File(QStringLiteral("open.book"))).absoluteFilePath();
        const QString link = QFileInfo(scratch.File(QStringLiteral("link.qcb"))).absoluteFilePath();
        const QString hard = QFileInfo(scratch.File(QStringLiteral("hard.fen"))).absoluteFilePath();
        MoveTree tree;
        String error;
        QVERIFY(AddSanLine(tree, {"e4", "e5"}, 10, error));
        QVERIFY(tree.Save(FromQs(bookFile), error));
        // On Unix this makes a symbolic link, a file of its own that points to the book by path.
        QVERIFY(QFile::link(bookFile, link));
        // A hard link is a second directory entry for the same file. Resolving its path does not
        // lead back to open.book, so comparing names cannot catch it; the identity of the file has
        // to be compared. The leading :: is needed because the local variable link hides the
        // function.
        QCOMPARE(
            ::link(QFile::encodeName(bookFile).constData(), QFile::encodeName(hard).constData()),
            0);
        QFile original(bookFile);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray before = original.readAll();
        // Closed here and at the end of each round, since opening a QFile that is already open
        // fails. Each new open reads from the start what is on disk by then.
        original.close();

        Shell shell;
        QVERIFY(shell.frame.OpenFile(bookFile));
        // Three commands and three ways to name the book are mixed. The hard link ends in .fen yet
        // is also given to Create Book, so the refusal cannot hang on the file's ending.
        struct Case {
            int command;
            QString output;
        };
        // clang-format off
        const Case cases[] = {
            {CmdCreateBook,         bookFile},
            {CmdGenerateFen,        link},
            {CmdCreatePolyglotBook, hard},
            {CmdCreateBook,         hard},
        };
        // clang-format on
        for (const Case& c : cases) {
            QString told;
            auto ran = WhenModal([&](QWidget* w) {
                Child<QLineEdit>(w, "fileName")->setText(c.output);
                // The message box opens while the dialog's own button is being pressed, so its
                // handler has to be in place before that press.
                WhenModal([&](QWidget* box) {
                    told = MessageText(box);
                    PressButton(box);
                });
                PressButton(w);
            });
            shell.frame.Action(c.command)->trigger();
            QVERIFY(*ran);
            // The message names the output as it was typed, link.qcb for instance, and not the
            // file it leads to. The arg call with two values fills both places in one pass, so a
            // path containing %2 would not be filled in again.
            QCOMPARE(told, QStringLiteral("the output '%1' is the same file as the book '%2'; "
                                          "nothing was changed")
                               .arg(c.output, bookFile));
            QVERIFY(original.open(QIODevice::ReadOnly));
            QVERIFY2(original.readAll() == before, qPrintable(c.output));
            original.close();
            // A refused output must not mark the document as changed either.
            QVERIFY(!shell.doc.IsModified());
        }
    }

    void CreateBookOnAnEmptyTreeShowsOneMove()
    {
        Shell shell;
        auto ran = WhenModal([](QWidget* w) {
            QCOMPARE(Child<QLineEdit>(w, "moveAmount")->text(), QStringLiteral("1"));
            // Cancel ends the command without an output name having been given.
            PressButton(w, QStringLiteral("Cancel"));
        });
        shell.frame.Action(CmdCreateBook)->trigger();
        QVERIFY(*ran);
    }

    void CreateBookReadsTheHeaderOfAChosenBook()
    {
        Scratch scratch;
        MoveTree tree;
        String error;
        QVERIFY(AddSanLine(tree, {"d4"}, 10, error));
        const QString book = scratch.File(QStringLiteral("quarn.qcb"));
        QVERIFY(
            tree.Export(book.toUtf8().constData(), "B. Writer", "Queen's games", "7", 0, error));
        // The ending is right but the content is plain text, so the header reader has to judge by
        // content.
        const QString text = scratch.File(QStringLiteral("notes.qcb"));
        {
            // The inner block closes the file, which writes out its buffer, before the dialog
            // reads it.
            QFile file(text);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("hello world\n");
        }

        ExportQuarnBook dialog;
        dialog.show();
        // Both edits are filled before a book is chosen, to show the difference: the author is
        // replaced by the one in the header, while the depth, which is no part of what is taken
        // over, stays at 12.
        Child<QLineEdit>(&dialog, "depth")->setText(QStringLiteral("12"));
        Child<QLineEdit>(&dialog, "author")->setText(QStringLiteral("typed"));
        // Through "..." and the file dialog, as the user does.
        auto chosen = ChooseInFileDialog(book, [](QFileDialog* files) {
            QCOMPARE(files->defaultSuffix(), QStringLiteral("qcb"));
            // Picking an existing book is a normal step here, as its header fills the edits, so
            // Qt's question about overwriting must not come up.
            QVERIFY(files->testOption(QFileDialog::DontConfirmOverwrite));
            QCOMPARE(files->nameFilters(),
                     (QStringList{"Quarn Book Files (*.qcb)", "All Files (*)"}));
            // value(0) gives an empty string when nothing is selected, so the comparison fails
            // cleanly where an index would run past the list.
            QCOMPARE(QFileInfo(files->selectedFiles().value(0)).fileName(),
                     QStringLiteral("quarn.qcb"));
        });
        Child<QPushButton>(&dialog, "browse")->click();
        QVERIFY(*chosen);
        QCOMPARE(Child<QLineEdit>(&dialog, "fileName")->text(), QFileInfo(book).absoluteFilePath());
        QCOMPARE(Child<QLineEdit>(&dialog, "author")->text(), QStringLiteral("B. Writer"));
        QCOMPARE(Child<QLineEdit>(&dialog, "bookName")->text(), QStringLiteral("Queen's games"));
        QCOMPARE(Child<QLineEdit>(&dialog, "version")->text(), QStringLiteral("7"));
        QCOMPARE(Child<QLineEdit>(&dialog, "depth")->text(), QStringLiteral("12"));

        // A text file gives no header and takes nothing away; nor does a new name.
        dialog.ChooseFile(text);
        QCOMPARE(Child<QLineEdit>(&dialog, "author")->text(), QStringLiteral("B. Writer"));
        // The file does not exist yet. The texts of the book chosen before stay, but the name
        // itself is taken, as an absolute path.
        dialog.ChooseFile(scratch.File(QStringLiteral("new.qcb")));
        QCOMPARE(Child<QLineEdit>(&dialog, "bookName")->text(), QStringLiteral("Queen's games"));
        QCOMPARE(Child<QLineEdit>(&dialog, "fileName")->text(),
                 QFileInfo(scratch.File(QStringLiteral("new.qcb"))).absoluteFilePath());
        PressButton(&dialog);
        QCOMPARE(dialog.result(), static_cast<int>(QDialog::Accepted));
        // The number typed at the start has come through three file choices and reaches m_depth.
        QCOMPARE(dialog.m_depth, 12);
    }

    void UnwritableOutputIsReported()
    {
        Scratch scratch;
        Shell shell;
        // The parent folders do not exist, so creating the file fails whatever rights the user
        // running the test has.
        const QString missing = scratch.File(QStringLiteral("no/such/folder/out"));
        QString seen;
        auto ran = WhenModal([&](QWidget* w) {
            Child<QLineEdit>(w, "fileName")->setText(missing);
            WhenModal([&](QWidget* box) {
                seen = MessageText(box);
                PressButton(box);
            });
            PressButton(w);
        });
        shell.frame.Action(CmdCreateBook)->trigger();
        QVERIFY(*ran);
        // Only the beginning is compared, since the reason after the colon is left open by this
        // test.
        QVERIFY2(seen.startsWith(QStringLiteral("Cannot write the compressed book ") + missing +
                                 QStringLiteral(": ")),
                 qPrintable(seen));

        // Emptied so that the second check can see nothing but the message of the second command.
        seen.clear();
        ran = WhenModal([&](QWidget* w) {
            Child<QLineEdit>(w, "fileName")->setText(missing);
            WhenModal([&](QWidget* box) {
                seen = MessageText(box);
                PressButton(box);
            });
            PressButton(w);
        });
        shell.frame.Action(CmdGenerateFen)->trigger();
        QVERIFY(*ran);
        QVERIFY2(seen.startsWith(QStringLiteral("Cannot write the FEN file ") + missing +
                                 QStringLiteral(": ")),
                 qPrintable(seen));
    }

    void FenDialogPresetsAndRanges()
    {
        Scratch scratch;
        Shell shell;
        const QString target = scratch.File(QStringLiteral("Start.FEN"));
        auto ran = WhenModal([&](QWidget* w) {
            auto* dialog = qobject_cast<GenFEN*>(w);
            QVERIFY(dialog);
            QCOMPARE(Child<QLineEdit>(dialog, "depth")->text(), QStringLiteral("20"));
            QCOMPARE(Child<QLineEdit>(dialog, "minGames")->text(), QStringLiteral("100"));
            QCOMPARE(Child<QLineEdit>(dialog, "fileName")->text(), QString());
            struct Case {
                const char* depth;
                const char* minGames;
                const char* message;
            };
            // Each row has one bad value and a 0 in the other edit, which is the lower limit of
            // both ranges, so the message can only come from the bad one.
            const Case refused[] = {
                {"501", "0", "Please enter an integer between 0 and 500."},
                {"-1", "0", "Please enter an integer between 0 and 500."},
                {"0", "-1", "Please enter an integer between 0 and 1000000."},
                {"0", "1000001", "Please enter an integer between 0 and 1000000."},
                {"2x", "0", "Please enter an integer."},
            };
            for (const Case& c : refused) {
                // Both edits are set in every round because the dialog is the same one throughout:
                // a leftover "-1" in the depth would be refused before the games are looked at.
                // The file name is still empty here, and the number messages come all the same.
                Child<QLineEdit>(dialog, "depth")->setText(QString::fromLatin1(c.depth));
                Child<QLineEdit>(dialog, "minGames")->setText(QString::fromLatin1(c.minGames));
                PressOkExpecting(*dialog, QString::fromLatin1(c.message));
            }
            Child<QLineEdit>(dialog, "depth")->setText(QStringLiteral("0"));
            Child<QLineEdit>(dialog, "minGames")->setText(QStringLiteral("0"));
            Child<QLineEdit>(dialog, "fileName")->setText(target);
            PressButton(dialog);
        });
        shell.frame.Action(CmdGenerateFen)->trigger();
        QVERIFY(*ran);
        // Depth 0 lists the start position alone.
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // trimmed() drops the line end, so the comparison also proves that there is no second
        // line.
        QCOMPARE(QString::fromLatin1(file.readAll()).trimmed(),
                 QStringLiteral("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    }

    void FenDialogKeepsATypedDepthOverTheFileDialog()
    {
        Scratch scratch;
        GenFEN dialog;
        // Set before show(), so the edit starts from 20. If choosing a file refilled the edits
        // from the members, the typed 33 would fall back to 20.
        dialog.m_depth = 20;
        dialog.show();
        Child<QLineEdit>(&dialog, "depth")->setText(QStringLiteral("33"));
        auto chosen =
            ChooseInFileDialog(scratch.File(QStringLiteral("list.FEN")), [](QFileDialog* files) {
                QCOMPARE(files->defaultSuffix(), QStringLiteral("FEN"));
                // The file chosen is list.FEN, so Start.FEN seen here is the name the dialog
                // proposes before the choice is made.
                QCOMPARE(QFileInfo(files->selectedFiles().value(0)).fileName(),
                         QStringLiteral("Start.FEN"));
            });
        Child<QPushButton>(&dialog, "browse")->click();
        QVERIFY(*chosen);
        QCOMPARE(Child<QLineEdit>(&dialog, "depth")->text(), QStringLiteral("33"));
        QCOMPARE(Child<QLineEdit>(&dialog, "fileName")->text(),
                 QFileInfo(scratch.File(QStringLiteral("list.FEN"))).absoluteFilePath());
    }

    void PromotionButtonsGiveThePieceCodes()
    {
        // Piece codes: odd White, even Black; knight 3/4, bishop 5/6, rook 7/8, queen 9/10.
        const int codes[2][4] = {{9, 7, 5, 3}, {10, 8, 6, 4}};
        const char* const names[4] = {"queen", "rook", "bishop", "knight"};
        for (int colour = 0; colour < 2; ++colour) {
            for (int button = 0; button < 4; ++button) {
                SelectPromote dialog;
                // m_piece works both ways: it takes the side, 0 for White and 1 for Black, and
                // holds the piece code after a button is pressed. A dialog is therefore good for
                // one run, and the loop makes a new one each time.
                dialog.m_piece = colour;
                auto pressed = WhenModal(
                    [&](QWidget*) { Child<QPushButton>(&dialog, names[button])->click(); });
                QCOMPARE(dialog.exec(), static_cast<int>(QDialog::Accepted));
                QVERIFY(*pressed);
                // For example colour 1 and button 3, the black knight, must give 4.
                QCOMPARE(dialog.m_piece, codes[colour][button]);
            }
        }
        QCOMPARE(SelectPromote().windowTitle(), QStringLiteral("Select Piece"));
    }

    void EscapeCancelsThePromotion()
    {
        for (int colour = 0; colour < 2; ++colour) {
            SelectPromote dialog;
            dialog.m_piece = colour;
            auto pressed = WhenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
            QCOMPARE(dialog.exec(), static_cast<int>(QDialog::Rejected));
            QVERIFY(*pressed);
            // After Escape m_piece still holds the side, 0 or 1, which is not one of the piece
            // codes. A caller has to look at the result of exec() before using it.
            QCOMPARE(dialog.m_piece, colour);
        }
    }

    void AddChildMoveReadsSanAtThePosition()
    {
        // The refusal is the SAN reader's own sentence.
        Position start;
        start.SetStart();
        QString readerMessage;
        // White cannot play e5 from the start position, so the reader throws. Its text is caught
        // here and compared with the dialog's, so rewording the reader does not break the test.
        try {
            (void)start.ReadSAN("e5");
        } catch (const TextError& e) {
            readerMessage = QString::fromUtf8(e.text);
        }
        // Empty would mean that nothing was thrown, and the comparison below would then have no
        // sentence to check.
        QVERIFY(!readerMessage.isEmpty());

        SelMoveDlg dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Add Child Move"));
        dialog.show();
        QCOMPARE(Child<QLineEdit>(&dialog, "weight")->text(), QStringLiteral("10"));
        Child<QLineEdit>(&dialog, "move")->setText(QStringLiteral("e5"));
        PressOkExpecting(dialog, readerMessage);
        QCOMPARE(dialog.focusWidget(), Child<QLineEdit>(&dialog, "move"));
        QCOMPARE(Child<QLineEdit>(&dialog, "move")->selectedText(), QStringLiteral("e5"));

        Child<QLineEdit>(&dialog, "move")->setText(QStringLiteral("e4"));
        // The move is good by now, so the focus has to go to the weight, the edit that was refused
        // this time.
        Child<QLineEdit>(&dialog, "weight")->setText(QStringLiteral("ten"));
        PressOkExpecting(dialog, QStringLiteral("Please enter an integer."));
        QCOMPARE(dialog.focusWidget(), Child<QLineEdit>(&dialog, "weight"));

        // The arrow keys step the weight within 0..100000.
        Child<QLineEdit>(&dialog, "weight")->setText(QStringLiteral("100000"));
        // At the upper limit the key changes nothing: 100000 stays. One step down then gives
        // 99999, so the step is 1.
        QTest::keyClick(Child<QLineEdit>(&dialog, "weight"), Qt::Key_Up);
        QCOMPARE(Child<QLineEdit>(&dialog, "weight")->text(), QStringLiteral("100000"));
        QTest::keyClick(Child<QLineEdit>(&dialog, "weight"), Qt::Key_Down);
        QCOMPARE(Child<QLineEdit>(&dialog, "weight")->text(), QStringLiteral("99999"));
        PressButton(&dialog);
        QCOMPARE(dialog.result(), static_cast<int>(QDialog::Accepted));
        QCOMPARE(dialog.m_move, QStringLiteral("e4"));
        // The value reached with the arrow key is the one handed over, just as if it had been
        // typed.
        QCOMPARE(dialog.m_weight, 99999);
    }

    void FindFenDialogHandsOverItsText()
    {
        LineInput dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Enter FEN"));
        auto typed = WhenModal([&](QWidget*) {
            QCOMPARE(Child<QLineEdit>(&dialog, "text")->text(), QString());
            // The text is entered key by key, so it passes through the edit's own input handling,
            // which setText would bypass in part.
            QTest::keyClicks(Child<QLineEdit>(&dialog, "text"),
                             QStringLiteral("8/8/8/8/8/8/8/K6k w - - 0 1"));
            PressButton(&dialog);
        });
        QCOMPARE(dialog.exec(), static_cast<int>(QDialog::Accepted));
        QVERIFY(*typed);
        QCOMPARE(dialog.m_text, QStringLiteral("8/8/8/8/8/8/8/K6k w - - 0 1"));
    }

    void CancelledFontDialogKeepsTheFont()
    {
        OptionDlg dialog;
        dialog.m_fontName = QStringLiteral("Chess Merida");
        dialog.show();
        QCOMPARE(Child<QLineEdit>(&dialog, "pieceFont")->text(), QStringLiteral("Chess Merida"));
        auto cancelled = WhenModal([](QWidget* w) {
            QVERIFY(qobject_cast<QFontDialog*>(w));
            // The check above has shown that this is a QFontDialog, and so a QDialog, which makes
            // the static cast valid.
            static_cast<QDialog*>(w)->reject();
        });
        Child<QPushButton>(&dialog, "chooseFont")->click();
        QVERIFY(*cancelled);
        QCOMPARE(Child<QLineEdit>(&dialog, "pieceFont")->text(), QStringLiteral("Chess Merida"));

        QString chosenFamily;
        auto chosen = WhenModal([&](QWidget* w) {
            auto* fonts = qobject_cast<QFontDialog*>(w);
            // The application's own font needs no particular font to be installed on the machine,
            // unlike a family named here.
            QFont font = QApplication::font();
            fonts->setCurrentFont(font);
            // Read back from the font dialog and not from font, because the dialog may settle on
            // another family than the one it was asked for.
            chosenFamily = fonts->currentFont().family();
            QMetaObject::invokeMethod(fonts, "accept");
        });
        Child<QPushButton>(&dialog, "chooseFont")->click();
        QVERIFY(*chosen);
        QCOMPARE(Child<QLineEdit>(&dialog, "pieceFont")->text(), chosenFamily);
        PressButton(&dialog);
        // The edit shows the chosen family at once; m_fontName is checked after OK, when the
        // choice has been handed over.
        QCOMPARE(dialog.m_fontName, chosenFamily);
    }
};
// Q_OBJECT stands in a .cpp file here, so the generated .moc has to be included at the end. It
// holds the meta-object through which QtTest finds the slots.
QB_APP_TEST(DialogTest);

#include "DialogTest.moc"
