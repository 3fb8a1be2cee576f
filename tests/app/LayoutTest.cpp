// The windows at any font: at the default font the main window keeps the form's pixel layout;
// at application fonts of 8 to 14 points (and at a scale factor of 2, a run of its own) no
// label, button, group title, field text or caption of the main window or of any dialog is
// cut: what each needs (its size hint, or its text's extent where a style adds a minimum of
// its own) fits the room it has.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTreeView>
#include <QtTest>

#include "app/AppMessages.h"
#include "tests/app/EveryWindow.h"

namespace {
QString Shown(const QString& text)
{
    return QString(text).remove(QLatin1Char('&'));
}

QString Size(const QSize& s)
{
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

// What of window's text does not fit: "what 'text' needs WxH, has wxh".
QStringList Clipped(QWidget* window)
{
    QStringList clipped;
    const auto check = [&](const QWidget* w, const QString& text, QSize needs) {
        if (needs.width() > w->width() || needs.height() > w->height())
            clipped << QStringLiteral("%1 '%2' needs %3, has %4")
                           .arg(QLatin1String(w->metaObject()->className()), text, Size(needs),
                                Size(w->size()));
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->window() != window) continue;
        const QFontMetrics fm = w->fontMetrics();
        const int frame = w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty()) continue;
            const QSize hint = label->wordWrap()
                                   ? QSize(label->width(), label->heightForWidth(label->width()))
                                   : label->sizeHint();
            check(label, label->text(), hint);
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            check(w, Shown(static_cast<QAbstractButton*>(w)->text()), w->sizeHint());
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            // The style's least width of a text button is no text of its own.
            const QString text = Shown(button->text());
            if (text.isEmpty()) continue;
            check(button, text,
                  QSize(fm.horizontalAdvance(text) + 2 * frame + 4, fm.height() + 2 * frame));
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            check(group, group->title(),
                  QSize(fm.horizontalAdvance(Shown(group->title())) + 16, fm.height()));
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // A line of text in its frame, with the edit's margin of a pixel above and below;
            // the short fields of the panel hold their widest numbers whole, and an empty field
            // the hint it shows (the form of a date).
            QString widest;
            if (edit->objectName() == QLatin1String("likeliness")) widest = QStringLiteral("100");
            if (edit->objectName() == QLatin1String("weight")) widest = QStringLiteral("100000");
            if (edit->text().isEmpty()) widest = edit->placeholderText();
            const int width = widest.isEmpty() ? 0 : fm.horizontalAdvance(widest) + 2 * frame + 4;
            check(edit, widest.isEmpty() ? edit->objectName() : widest,
                  QSize(width, fm.height() + 2 * frame + 2));
        }
    }
    // The caption in a title bar's bold font, beside room for its icon and buttons.
    QFont title = window->font();
    title.setBold(true);
    const int caption = QFontMetrics(title).horizontalAdvance(window->windowTitle()) + 100;
    if (caption > window->width())
        clipped << QStringLiteral("caption '%1' needs %2, has %3")
                       .arg(window->windowTitle())
                       .arg(caption)
                       .arg(window->width());
    return clipped;
}

// The font sizes of the test, 0 for the application's default font.
const int FontSizes[] = {0, 8, 9, 10, 11, 12, 13, 14};
} // namespace

class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        InstallWarningGuard();
        m_font = QApplication::font();
    }
    void cleanup()
    {
        QApplication::setFont(m_font);
        CheckNoWarnings();
    }

    // The form's layout at a client of 900 by 640 (the frame's menu, tool and status bars
    // take their part of the height): the tree takes the left half, the panel's group the
    // 150 pixels below the board.
    void DefaultFontKeepsTheFormsExtents()
    {
        ClearSettings();
        RecentFileList recent;
        QuarnBibDoc doc;
        MainFrame frame(doc, recent);
        frame.resize(900, 640);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        const QWidget* view = frame.centralWidget();
        QCOMPARE(view->width(), 900);
        QCOMPARE(Child<QTreeView>(view, "tree")->size(), QSize(450, view->height()));
        QCOMPARE(Child<QGroupBox>(view, "moveInfos")->size(), QSize(449, 150));
        QCOMPARE(Child<QLineEdit>(view, "weight")->size(), QSize(60, 20));
        if (QApplication::font().pointSize() == 9 && qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
            QCOMPARE(view->height(), 568);
    }

    void NoTextIsCutAtAnyFont_data()
    {
        QTest::addColumn<int>("points");
        for (int points : FontSizes)
            QTest::newRow(points == 0 ? "default" : qPrintable(QStringLiteral("%1 pt").arg(points)))
                << points;
    }

    void NoTextIsCutAtAnyFont()
    {
        QFETCH(int, points);
        if (points != 0) QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), points));
        EveryWindow every;
        MainFrame& frame = every.frame;
        frame.resize(900, 640);
        every.weights.LoadOptions(BookOptions{});
        for (QWidget* window : every.All()) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            const QStringList clipped = Clipped(window);
            QVERIFY2(clipped.isEmpty(), qPrintable(window->windowTitle() + QStringLiteral(": ") +
                                                   clipped.join(QStringLiteral("; "))));
            window->hide();
        }
        // The message boxes: a short one (the SAN reader's refusal) and a question.
        QStringList clipped;
        auto measured = WhenModal([&](QWidget* box) {
            clipped = Clipped(box);
            PressButton(box);
        });
        ShowMessage(&frame, QStringLiteral("Illegal King move"));
        QVERIFY(*measured);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
        measured = WhenModal([&](QWidget* box) {
            clipped = Clipped(box);
            PressButton(box, QStringLiteral("Cancel"));
        });
        (void)AskToSave(&frame, QStringLiteral("Untitled"));
        QVERIFY(*measured);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    }

    // Regression: the fields of Create Book's three groups stood at three different x, and
    // the rows of the two groups side by side in Book options at different y.
    void FieldsOfGroupsSideBySideLineUp()
    {
        for (int points : {0, 12}) {
            if (points != 0) QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), points));
            ExportQuarnBook book;
            book.show();
            QVERIFY(QTest::qWaitForWindowExposed(&book));
            const auto x = [&](const char* name) {
                const QWidget* w = Child<QWidget>(&book, name);
                return w->mapTo(&book, QPoint(0, 0)).x();
            };
            QCOMPARE(x("moveAmount"), x("fileName"));
            QCOMPARE(x("author"), x("fileName"));
            QCOMPARE(x("depth"), x("fileName"));

            WeightDialog weights;
            weights.show();
            QVERIFY(QTest::qWaitForWindowExposed(&weights));
            const auto y = [&](const char* name) {
                const QWidget* w = Child<QWidget>(&weights, name);
                return w->mapTo(&weights, QPoint(0, 0)).y();
            };
            // clang-format off
            const std::pair<const char*, const char*> rows[] = {
                {"pgnMinGames", "engineMinGames"},
                {"pgnWin",      "engineWin"},
                {"pgnDraw",     "engineDraw"},
                {"pgnLoss",     "engineLoss"},
            };
            // clang-format on
            for (const auto& [pgn, engine] : rows) QCOMPARE(y(pgn), y(engine));
        }
    }

    // Read-only fields do not look like fields that take typing: the window's colour stands
    // behind their text.
    void ReadOnlyFieldsLookReadOnly()
    {
        ClearSettings();
        RecentFileList recent;
        QuarnBibDoc doc;
        MainFrame frame(doc, recent);
        WeightDialog weights;
        ExportQuarnBook book;
        const QLineEdit* editable = Child<QLineEdit>(&frame, "weight");
        const QColor field = editable->palette().color(QPalette::Base);
        for (const QLineEdit* edit :
             {Child<QLineEdit>(&frame, "fen"), Child<QLineEdit>(&frame, "likeliness"),
              Child<QLineEdit>(&weights, "engineWin"), Child<QLineEdit>(&book, "moveAmount")}) {
            QVERIFY2(edit->isReadOnly(), qPrintable(edit->objectName()));
            QVERIFY2(edit->palette().color(QPalette::Base) != field,
                     qPrintable(edit->objectName()));
            QCOMPARE(edit->palette().color(QPalette::Base),
                     edit->palette().color(QPalette::Window));
        }
        QVERIFY(!Child<QLineEdit>(&weights, "pgnWin")->isReadOnly());
        QCOMPARE(Child<QLineEdit>(&weights, "pgnWin")->palette().color(QPalette::Base), field);
    }

private:
    QFont m_font;
};
QB_APP_TEST(LayoutTest);

#include "LayoutTest.moc"
