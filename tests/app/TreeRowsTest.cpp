// What the rows of the book tree show beside their labels: the result bars (their shares by
// pixels, in the palette's colours, off by the View item) and the mark, tip and context menu
// of a transposed position.

#include <QAbstractItemView>
#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include "app/BookTreeModel.h"
#include "app/ResultBarDelegate.h"
#include "book/Presentation.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/BookSamples.h"
#include "tests/app/ShownView.h"

namespace {
// The widths of the runs of the three result colours along the middle line of rect.
std::array<int, 3> Shares(const QImage& image, const QRect& rect,
                          const std::array<QColor, 3>& colours)
{
    std::array<int, 3> widths{};
    const int y = rect.center().y();
    for (int x = rect.left(); x <= rect.right(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        for (std::size_t c = 0; c < 3; ++c)
            if (pixel.rgb() == colours[c].rgb()) ++widths[c];
    }
    return widths;
}

QPalette DarkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::AlternateBase, QColor(40, 40, 40));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(45, 45, 48));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::Mid, QColor(90, 90, 90));
    dark.setColor(QPalette::Highlight, QColor(38, 79, 120));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    return dark;
}

// Polls for a popup menu with zero timers: the menu is up as soon as its event loop runs them.
void PollMenu(const QString& text, std::shared_ptr<bool> done, int left)
{
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* action : menu->actions())
            if (action->text() == text && action->isEnabled()) {
                *done = true;
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        menu->close();
        return;
    }
    if (left > 0) QTimer::singleShot(0, [=] { PollMenu(text, done, left - 1); });
}

// Triggers the item named text of the next popup menu that opens (or closes the menu when the
// item is not there or disabled); the flag tells whether it was triggered.
std::shared_ptr<bool> WhenMenu(const QString& text)
{
    auto done = std::make_shared<bool>(false);
    QTimer::singleShot(0, [=] { PollMenu(text, done, 100000); });
    return done;
}
} // namespace

class TreeRowsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallWarningGuard(); }
    void cleanup()
    {
        QApplication::setPalette(QPalette());
        CheckNoWarnings();
    }

    // A row with 2 wins, 1 draw and 1 loss from the side of its move shows a bar of those
    // shares, in the palette's colours: by pixels on a grab of the tree, for a move of White
    // and one of Black (whose wins are Black's), in a light and a dark palette. The engine's
    // games (3 wins, 1 loss) get their own thin bar below.
    void ResultBarShowsTheSharesOfTheGames()
    {
        for (bool dark : {false, true}) {
            QApplication::setPalette(dark ? DarkPalette() : QPalette());
            Shown s;
            const std::vector<int> line = Line(s.book, "1. e4 e5");
            for (int node : line) {
                MoveNode& n = s.book.Node(node);
                n.whiteWins = node == line[0] ? 2 : 1;
                n.draws = 1;
                n.blackWins = node == line[0] ? 1 : 2;
                n.engineWinsAsWhite = 3;
                n.engineWinsAsBlack = 1;
            }
            s.Show();
            s.Click(line);
            QTreeView* tree = s.TreeCtrl();
            s.view.SelectPath({1, 0}); // the rows below unselected, in the base colour
            auto* delegate = qobject_cast<ResultBarDelegate*>(tree->itemDelegate());
            QVERIFY(delegate);
            const std::array<QColor, 3> colours = ResultBarDelegate::ResultColors(tree->palette());
            QVERIFY(colours[0] != colours[2]);
            const QImage image = tree->viewport()->grab().toImage();
            QModelIndex index = s.Model()->RootIndex();
            for (int node : line) {
                index = s.Model()->ChildOf(index, node);
                QStyleOptionViewItem option;
                option.initFrom(tree);
                option.rect = tree->visualRect(index);
                option.font = tree->font();
                option.fontMetrics = tree->fontMetrics();
                option.widget = tree;
                const ResultBarDelegate::Layout layout = delegate->LayoutOf(option, index);
                QVERIFY(!layout.bar.isEmpty());
                const std::array<int, 3> w = Shares(image, layout.bar, colours);
                QCOMPARE(w[0] + w[1] + w[2], layout.bar.width());
                QVERIFY2(std::abs(w[0] - 2 * w[1]) <= 1 && std::abs(w[1] - w[2]) <= 1,
                         qPrintable(QStringLiteral("%1 %2 %3").arg(w[0]).arg(w[1]).arg(w[2])));
                // The engine: 3 won as White, 1 won as Black; for White's move 3 : 0 : 1.
                QVERIFY(!layout.engineBar.isEmpty());
                const std::array<int, 3> e = Shares(image, layout.engineBar, colours);
                const bool white = node == line[0];
                QVERIFY(std::abs((white ? e[0] : e[2]) - 3 * (white ? e[2] : e[0])) <= 1);
                QCOMPARE(e[1], 0);
                const int labelWidth = tree->fontMetrics().horizontalAdvance(index.data().toString());
                QVERIFY(layout.bar.left() > layout.text.left() + labelWidth); // beside the label
            }
        }
    }

    // Show Result Bars off: no bar is drawn and the label reads as before.
    void BarsGoWithTheViewItem()
    {
        Shown s;
        const std::vector<int> line = Line(s.book, "1. e4");
        s.book.Node(line[0]).whiteWins = 3;
        s.book.Node(line[0]).blackWins = 1;
        s.Show();
        s.Click(line);
        s.view.SelectPath({1, 0});
        QTreeView* tree = s.TreeCtrl();
        const QModelIndex e4 = s.Model()->ChildOf(s.Model()->RootIndex(), line[0]);
        const QString label = e4.data().toString();
        const std::array<QColor, 3> colours = ResultBarDelegate::ResultColors(tree->palette());
        auto barPixels = [&] {
            const QImage image = tree->viewport()->grab().toImage();
            const QRect row = tree->visualRect(e4);
            return Shares(image, QRect(row.left(), row.center().y() - 2, row.width(), 5), colours);
        };
        QVERIFY(barPixels()[0] > 0);
        s.view.SetResultBarsShown(false);
        QCOMPARE(barPixels(), (std::array<int, 3>{0, 0, 0}));
        QCOMPARE(e4.data().toString(), label);
        QCOMPARE(label, QString::fromLatin1(ItemLabel(s.Tree(), ItemPath(line)).c_str()));
        s.view.SetResultBarsShown(true);
        QVERIFY(barPixels()[0] > 0);
    }

    // A position two move orders reach: its items carry the mark and name the other line in
    // their tips; "Go to other path" in the context menu selects the other item. A position
    // reached once has none of it.
    void TranspositionsAreMarkedAndLeadToTheOtherPath()
    {
        Shown s;
        const std::vector<int> a = Line(s.book, "1. d4 Nf6 2. c4 e6 3. Nc3");
        const std::vector<int> b = Line(s.book, "1. c4 e6 2. d4 Nf6");
        s.Show();
        s.Click(a);
        s.Click(b);
        BookTreeModel* model = s.Model();
        QTreeView* tree = s.TreeCtrl();
        auto index = [&](const std::vector<int>& nodes, std::size_t count) {
            QModelIndex i = model->RootIndex();
            for (std::size_t k = 0; k < count; ++k) i = model->ChildOf(i, nodes[k]);
            return i;
        };
        const QModelIndex transposed = index(b, 4), owner = index(a, 4), plain = index(a, 3);
        QVERIFY(transposed.data(BookTreeModel::TranspositionRole).toBool());
        QVERIFY(owner.data(BookTreeModel::TranspositionRole).toBool());
        QVERIFY(!plain.data(BookTreeModel::TranspositionRole).toBool());
        const QString tip = transposed.data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.endsWith(QStringLiteral(" in qcb\nalso reached by 1.d4 Nf6 2.c4 e6")),
                 qPrintable(tip));
        QVERIFY(!plain.data(Qt::ToolTipRole).toString().contains(QStringLiteral("also reached")));

        // The mark is drawn in the link colour right after the label.
        auto* delegate = qobject_cast<ResultBarDelegate*>(tree->itemDelegate());
        s.view.SelectPath({1, 0});
        QStyleOptionViewItem option;
        option.initFrom(tree);
        option.rect = tree->visualRect(transposed);
        option.widget = tree;
        const QRect mark = delegate->LayoutOf(option, transposed).mark;
        QVERIFY(!mark.isEmpty());
        const QImage image = tree->viewport()->grab().toImage();
        // Pixels nearer the link colour than the base (the arrows are drawn smoothed).
        int linkPixels = 0;
        const QColor link = tree->palette().color(QPalette::Link);
        const QColor base = tree->palette().color(QPalette::Base);
        auto distance = [](const QColor& p, const QColor& q) {
            return std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                   std::abs(p.blue() - q.blue());
        };
        for (int x = mark.left(); x <= mark.right(); ++x)
            for (int y = mark.top(); y <= mark.bottom(); ++y) {
                const QColor pixel = image.pixelColor(x, y);
                linkPixels += distance(pixel, link) < distance(pixel, base);
            }
        QVERIFY2(linkPixels >= mark.width(), qPrintable(QString::number(linkPixels)));
        option.rect = tree->visualRect(plain);
        QVERIFY(delegate->LayoutOf(option, plain).mark.isEmpty());

        auto went = WhenMenu(QStringLiteral("Go to other path"));
        emit tree->customContextMenuRequested(tree->visualRect(transposed).center());
        QVERIFY(*went);
        QCOMPARE(s.view.SelectedPath(), ItemPath(a, 4));
        went = WhenMenu(QStringLiteral("Go to other path"));
        emit tree->customContextMenuRequested(tree->visualRect(index(a, 4)).center());
        QVERIFY(*went);
        QCOMPARE(s.view.SelectedPath(), ItemPath(b, 4));
        // Without another path the item is there, disabled.
        auto none = WhenMenu(QStringLiteral("Go to other path"));
        emit tree->customContextMenuRequested(tree->visualRect(index(a, 3)).center());
        QVERIFY(!*none);
        QCOMPARE(s.view.SelectedPath(), ItemPath(a, 3)); // the right click selected it
    }
};

QB_APP_TEST(TreeRowsTest);
#include "TreeRowsTest.moc"
