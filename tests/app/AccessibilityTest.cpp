// Assistive technology reads the windows through Qt's accessibility tree (AT-SPI on Linux):
// every input control must carry a name (its label's text), buttons and menu items their
// text without the shortcut's "&", and each window its caption.

#include <QAccessible>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QtTest>

#include "app/MainFrame.h"
#include "app/ProcessPGN.h"
#include "app/QuarnBibDoc.h"
#include "app/RecentFileList.h"
#include "tests/app/EveryWindow.h"

namespace {
// A role listed here does two things in Walk: an empty name becomes a fault, and the name, empty
// or not, joins the list that EveryWindowNamesItsControls compares. Adding a role therefore
// lengthens the expected lists of the windows that show such a control.
bool IsInput(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::ComboBox:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Table:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::Slider:
        return true;
    default:
        return false;
    }
}

// No role is in both this set and IsInput's, so a control gets at most one kind of fault for a
// missing name. Check boxes and radio buttons count as inputs, not commands.
bool IsCommand(QAccessible::Role role)
{
    return role == QAccessible::PushButton || role == QAccessible::ButtonMenu ||
           role == QAccessible::MenuItem;
}

// Walks the tree below iface; collects what lacks a name, and the names of the inputs.
void Walk(QAccessibleInterface* iface, QStringList& faults, QStringList& inputNames, int depth = 0)
{
    // The window itself has depth 0. The limit ends the recursion should the tree be very deep or
    // lead back into itself; what lies below level 40 is passed over without a fault.
    if (!iface || depth > 40) return;
    // What is not shown is not read (the tool bar's overflow button, hidden until needed).
    if (iface->state().invisible && iface->role() != QAccessible::MenuItem &&
        iface->role() != QAccessible::PopupMenu)
        return;
    const QAccessible::Role role = iface->role();
    const QString name = iface->text(QAccessible::Name);
    // An unnamed control cannot be told by its name, so a fault gives its role number and widget
    // class instead. Interfaces with no QObject behind them show "?".
    const QString what =
        QStringLiteral("role %1 (%2)")
            .arg(static_cast<int>(role))
            .arg(iface->object() ? QString::fromLatin1(iface->object()->metaObject()->className())
                                 : QStringLiteral("?"));
    // A separator may also come as a menu item with no name, no description and no children, and
    // needs no name. An unnamed item that opens a submenu still counts as a fault.
    const bool separator =
        role == QAccessible::Separator ||
        (role == QAccessible::MenuItem && name.isEmpty() &&
         iface->text(QAccessible::Description).isEmpty() && iface->childCount() == 0);
    if (IsInput(role)) {
        if (name.trimmed().isEmpty()) faults << QStringLiteral("unnamed input ") + what;
        // Empty names are added too, so that the list keeps one entry for each input shown.
        inputNames << name;
    }
    if (IsCommand(role) && !separator) {
        if (name.trimmed().isEmpty()) faults << QStringLiteral("unnamed command ") + what;
        // Qt writes a literal ampersand as "&&", so "&File" is a fault while "Black && White"
        // passes.
        if (name.contains(QLatin1Char('&')) && !name.contains(QStringLiteral("&&")))
            faults << QStringLiteral("name with & ") + name;
    }
    // A parent is handled before its children, and they in index order, which gives the names
    // their tree order. A node left out above takes its whole subtree with it.
    for (int i = 0; i < iface->childCount(); ++i)
        Walk(iface->child(i), faults, inputNames, depth + 1);
}

struct Walked {
    QStringList faults;
    QStringList inputs;
};

// The window must be shown before the walk, because Walk turns back at anything invisible and
// would find no inputs at all.
Walked WalkWindow(QWidget* window)
{
    window->show();
    Walked walked;
    // Qt keeps and frees the interface itself; it must not be deleted here.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(window);
    if (!iface) {
        walked.faults << QStringLiteral("no accessible interface");
        return walked;
    }
    if (iface->text(QAccessible::Name).isEmpty())
        walked.faults << QStringLiteral("window without a name");
    Walk(iface, walked.faults, walked.inputs);
    window->hide();
    return walked;
}
} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallWarningGuard(); }
    // Qt Test calls this after each test function, so a warning counts against the function that
    // caused it.
    void cleanup() { CheckNoWarnings(); }

    // The lists are compared whole: an input that is missing, added, renamed or moved in the tree
    // fails the test, even when it has a proper name. A change to a window's controls needs the
    // same change in the table.
    void EveryWindowNamesItsControls()
    {
        // The table below points into this object, so it has to live until the loop is done.
        EveryWindow every;

        struct Window {
            QWidget* widget;
            QStringList inputs; // the names its inputs must carry, in tree order
        };
        // An empty list is a check as well: it says that the window has no inputs. Two inputs of
        // the same name need two entries.
        const Window windows[] = {
            {&every.frame,
             {"Book tree", "Moves", "Fen", "Statistic", "Results", "Likelyn.", "Weight"}},
            {&every.import,
             {"Filename", "Load to depth (HM)", "Min game depth (HM):", "Load games",
              "Engine name", "Use only engines games", "Found players:",
              "Use games from players:", "Load all", "One Side", "Both Sides", "Min Elo (both)",
              "Max Elo (both)", "Min average Elo", "Keep unrated players", "From date", "To date",
              "Event", "Site", "Decisive games only", "No duplicates", "Bullet", "Blitz", "Rapid",
              "Classical", "Correspondence", "Keep unknown time control",
              "Information about loaded games (you cannot edit anything in here)", "Games",
              "Successful", "Skipped", "Filtered", "Errors"}},
            {&every.weights,
             {"Min Games (PGN weight settings)", "Win (PGN weight settings)",
              "Draw (PGN weight settings)", "Loss (PGN weight settings)",
              "Min Games (Engine weight settings)", "Win (Engine weight settings)",
              "Draw (Engine weight settings)", "Loss (Engine weight settings)",
              "Relevance (%) (Engine weight settings)",
              "Min. rel. weight (%) (Likeliness Settings)"}},
            {&every.book,
             {"Filename", "QCB Depth (HM)", "Move Amount", "Book Author", "Book name",
              "Book Version"}},
            {&every.polyglot,
             {"Filename", "Depth (HM)", "Min Games", "Both sides", "White's moves only",
              "Black's moves only", "book", "games", "polyglot", "uniform"}},
            {&every.fen, {"Filename", "Depth (HM)", "Min. Games"}},
            {&every.move, {"Move", "Weight"}},
            {&every.promote, {}},
            {&every.line, {"Enter FEN"}},
            {&every.options, {"Piece font", "White Piece Letters", "Black Piece Letters"}},
            {&every.about, {}},
        };
        for (const Window& w : windows) {
            const Walked walked = WalkWindow(w.widget);
            const QString where = w.widget->windowTitle();
            // The faults come before the comparison because they say which class lacks its name,
            // where the lists would only differ.
            QVERIFY2(walked.faults.isEmpty(), qPrintable(where + QStringLiteral(": ") +
                                                         walked.faults.join(QStringLiteral("; "))));
            QCOMPARE(walked.inputs, w.inputs);
            // windowTitle() returns the title with Qt's "[*]" placeholder for the modified mark,
            // which the name read does not show. The two agree as long as the window is not marked
            // modified.
            QCOMPARE(QAccessible::queryAccessibleInterface(w.widget)->text(QAccessible::Name),
                     QString(w.widget->windowTitle()).remove(QStringLiteral("[*]")));
        }
    }

    // Regression: the player filter's radio buttons reacted to clicks only; checked through
    // their accessibility action, "One Side" left Scan and the player lists disabled. Every
    // way of choosing a filter must set the player controls alike.
    void PlayerFilterFollowsEveryWayOfChoosingIt()
    {
        enum Way { Mouse, Keyboard, Assistive };
        struct Case {
            const char* name;
            Way way;
            const char* from; // the radio checked before
            const char* to;   // the radio chosen
            bool playersOn;   // Scan and the lists enabled afterwards
        };
        // clang-format off
        const Case cases[] = {
            {"mouse on One Side",          Mouse,     "loadAll",   "oneSide",   true},
            {"mouse back on Load all",     Mouse,     "bothSides", "loadAll",   false},
            {"arrow key to One Side",      Keyboard,  "loadAll",   "oneSide",   true},
            {"arrow key back to Load all", Keyboard,  "oneSide",   "loadAll",   false},
            {"assistive One Side",         Assistive, "loadAll",   "oneSide",   true},
            {"assistive Both Sides",       Assistive, "loadAll",   "bothSides", true},
            {"assistive Load all",         Assistive, "oneSide",   "loadAll",   false},
        };
        // clang-format on
        for (const Case& c : cases) {
            // Each case gets a new dialog, so none starts from controls the case before has
            // switched. The callback does nothing, as no case imports games.
            ProcessPGN dialog([](MoveTree&&) {});
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            auto* from = Child<QRadioButton>(&dialog, c.from);
            auto* to = Child<QRadioButton>(&dialog, c.to);
            // This sets the starting choice. Clicking a radio button that is already checked
            // leaves it checked, so it works whether or not the dialog opens with that choice.
            from->click();
            QVERIFY2(from->isChecked(), c.name);
            switch (c.way) {
            case Mouse:
                QTest::mouseClick(to, Qt::LeftButton);
                break;
            case Keyboard:
                // Without a window manager nobody activates the window, and the arrow keys
                // move among radio buttons only from the one with the focus.
                MakeActive(&dialog);
                // Focus reaches a widget only in the active window, so this has to follow
                // MakeActive.
                from->setFocus();
                QVERIFY(from->hasFocus());
                // playersOn can choose the key only because the keyboard cases move between
                // loadAll and the button after it: Down from loadAll to oneSide (true), Up from
                // oneSide to loadAll (false). A case between oneSide and bothSides would need a
                // rule of its own.
                QTest::keyClick(from, c.playersOn ? Qt::Key_Down : Qt::Key_Up);
                break;
            case Assistive: {
                QAccessibleInterface* radio = QAccessible::queryAccessibleInterface(to);
                QVERIFY2(radio && radio->actionInterface(), c.name);
                // The action the button offers (for a radio button: toggle).
                const QStringList actions = radio->actionInterface()->actionNames();
                QVERIFY2(!actions.isEmpty(), c.name);
                radio->actionInterface()->doAction(actions.first());
                break;
            }
            }
            // Checked before the player controls, so that a failure tells a choice that was not
            // made from one the dialog did not follow.
            QVERIFY2(to->isChecked(), c.name);
            for (const char* player :
                 {"scan", "found", "chosen", "add", "remove", "addAll", "removeAll"})
                QVERIFY2(Child<QWidget>(&dialog, player)->isEnabled() == c.playersOn,
                         qPrintable(QStringLiteral("%1: %2").arg(c.name, player)));
        }
    }

    void MenuItemsAreReadWithoutTheirMarks()
    {
        // Must come before the recent files and the window are made, so that neither meets
        // settings an earlier test left.
        ClearSettings();
        RecentFileList recent;
        QuarnBibDoc doc;
        // Declared after doc and recent, so it is destroyed before the two objects it was given.
        MainFrame frame(doc, recent);
        frame.show();
        QStringList names;
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(frame.menuBar());
        QVERIFY(bar);
        for (int i = 0; i < bar->childCount(); ++i) names << bar->child(i)->text(QAccessible::Name);
        QCOMPARE(names, (QStringList{"File", "Edit", "View", "Tools", "Help"}));
        // Three levels lie between the bar and an entry: the bar's first child is the item "File",
        // that item's child is the popup menu, and the menu's children are the entries. The menu
        // is null when the item has no child.
        QAccessibleInterface* file =
            bar->child(0)->childCount() ? bar->child(0)->child(0) : nullptr;
        QVERIFY(file);
        QStringList items;
        for (int i = 0; i < file->childCount(); ++i)
            items << file->child(i)->text(QAccessible::Name);
        // Only two entries are asked for, so others may come and go, unlike the menu titles above,
        // which must match exactly. On failure the message lists all the names found.
        QVERIFY2(items.contains(QStringLiteral("Import PGN...")),
                 qPrintable(items.join(QStringLiteral("|"))));
        QVERIFY(items.contains(QStringLiteral("Exit")));
    }
};
// Defines a static object that enters the class in AppTests() before main runs, under the name
// that picks it on the command line.
QB_APP_TEST(AccessibilityTest);

#include "AccessibilityTest.moc"
