// Playing moves on the board of the book view by dragging pieces with the mouse: a legal move
// is added with weight 10 (or just selected when the book has it), shown and outlined; a drop
// off the board or where the piece may not go changes nothing; a promotion asks for the piece.

#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "app/BoardWidget.h"
#include "app/BookTreeModel.h"
#include "app/QuarnBibView.h"
#include "app/SelectPromote.h"
#include "gdi/GDIChessBoard.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/BookSamples.h"
#include "tests/app/ShownView.h"

namespace {
// Numbers the squares from a1 = 0 along each rank: e2 gives 1 * 8 + 4 = 12 and h8 gives 7 * 8 + 7
// = 63. The name must be a valid square, as nothing is checked.
int Square(const char* name)
{
    return (name[1] - '1') * 8 + (name[0] - 'a');
}

// The centre of a square in the board's widget.
QPoint Centre(const BoardWidget* board, int square)
{
    const Point origin = board->Board().SquarePosition(square);
    const int s = board->Board().SquareSize().cx;
    return {origin.x + s / 2, origin.y + s / 2};
}

// What the board's widget shows on screen.
QImage Picture(BoardWidget* board)
{
    return board->grab().toImage();
}

// A pixel of the picture in the board display's colour form (0x00BBGGRR).
Color PixelOf(const QImage& picture, int x, int y)
{
    const QRgb p = picture.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

// Presses on from, moves over two points and releases at the last one.
void Drag(BoardWidget* board, int from, QPoint over, QPoint to)
{
    QTest::mousePress(board, Qt::LeftButton, {}, Centre(board, from));
    QTest::mouseMove(board, over);
    QTest::mouseMove(board, to);
    QTest::mouseRelease(board, Qt::LeftButton, {}, to);
}

void Drag(BoardWidget* board, const char* from, const char* to)
{
    const QPoint a = Centre(board, Square(from)), b = Centre(board, Square(to));
    Drag(board, Square(from), (a + b) / 2, b);
}

// Whether a square's outline (a 2-pixel pen over its edge) is drawn in the mark colour: the
// middle of its left and top edges.
bool Outlined(BoardWidget* board, const char* square)
{
    const GDIChessBoard& b = board->Board();
    const Point origin = b.SquarePosition(Square(square));
    const int s = b.SquareSize().cx;
    const QImage pixels = Picture(board);
    return PixelOf(pixels, origin.x, origin.y + s / 2) == b.markColor &&
           PixelOf(pixels, origin.x + s / 2, origin.y) == b.markColor;
}
} // namespace

class BoardDragTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallWarningGuard(); }
    void cleanup() { CheckNoWarnings(); }

    void DragAtTheRootAddsTheMoveAndSelectsIt()
    {
        Shown s;
        s.Show();
        s.Click({});
        BoardWidget* board = s.Board();
        const GDIChessBoard& b = board->Board();
        const QPoint e2 = Centre(board, Square("e2"));
        const QPoint e3 = Centre(board, Square("e3"));
        QTest::mousePress(board, Qt::LeftButton, {}, e2);
        QTest::mouseMove(board, e3 + QPoint(5, 5));
        // The piece follows the mouse; its square shows empty (e2 is light, e3 dark).
        QImage shown = Picture(board);
        QCOMPARE(PixelOf(shown, e2.x(), e2.y()), b.lightColor);
        QVERIFY(PixelOf(shown, e3.x() + 5, e3.y() + 5) != b.darkColor);
        QTest::mouseMove(board, Centre(board, Square("e4")));
        QTest::mouseRelease(board, Qt::LeftButton, {}, Centre(board, Square("e4")));

        const int e4 = s.Tree().FindChild(0, Position().ReadSAN("e4"));
        QVERIFY(e4 > 0);
        QCOMPARE(s.Tree().NodeCount(), 2);
        QCOMPARE(s.Tree().Node(e4).manualWeight, 10);
        QCOMPARE(s.view.SelectedPath(), ItemPath({e4}));
        QVERIFY(s.doc.IsModified());
        QVERIFY(s.BoardPosition().SamePosition(After("1. e4")));
        QCOMPARE(b.markedMove, s.Tree().Node(e4).move);
        QVERIFY(Outlined(board, "e2"));
        QVERIFY(Outlined(board, "e4"));
        QVERIFY(!Outlined(board, "d2"));
        shown = Picture(board);
        QCOMPARE(PixelOf(shown, e2.x(), e2.y()), b.lightColor); // moved away
        // The drag has ended: the mouse moves nothing any more.
        QTest::mouseMove(board, e3);
        QCOMPARE(Picture(board), shown);

        // Again from the root: the move is there, keeps its weight and is only selected.
        s.doc.SetManualWeight(e4, 42);
        s.doc.SetModifiedFlag(false);
        s.Click({});
        Drag(board, "e2", "e4");
        QCOMPARE(s.Tree().NodeCount(), 2);
        QCOMPARE(s.Tree().Node(e4).manualWeight, 42);
        QCOMPARE(s.view.SelectedPath(), ItemPath({e4}));
        QVERIFY(!s.doc.IsModified());
    }

    // What the book holds after a drag is what the SAN reader makes of the same move.
    void LegalDragsAddTheReadersMove_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("san");
        QTest::newRow("knight") << ""
                                << "g1"
                                << "f3"
                                << "Nf3";
        QTest::newRow("black reply") << "1. e4"
                                     << "c7"
                                     << "c5"
                                     << "c5";
        QTest::newRow("capture") << "1. e4 d5"
                                 << "e4"
                                 << "d5"
                                 << "exd5";
        // Only the king is dragged, from e1 to g1; the expected move is still the full castling
        // move that O-O reads as.
        QTest::newRow("castling: the king two squares") << "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5"
                                                        << "e1"
                                                        << "g1"
                                                        << "O-O";
        // The move 1... a6 only passes the turn, so that 2... d5 can step past the pawn on e5. The
        // drop goes to d6, the empty square behind the captured pawn.
        QTest::newRow("en passant") << "1. e4 a6 2. e5 d5"
                                    << "e5"
                                    << "d6"
                                    << "exd6";
    }

    void LegalDragsAddTheReadersMove()
    {
        QFETCH(QString, line);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, san);
        Shown s;
        const std::vector<int> nodes = Line(s.book, line.toStdString());
        s.Show();
        s.Click(nodes);
        Drag(s.Board(), from.toLatin1().constData(), to.toLatin1().constData());
        const Position before = After(line.toStdString());
        const int parent = nodes.empty() ? 0 : nodes.back();
        const int child = s.Tree().FindChild(parent, before.ReadSAN(san.toLatin1().constData()));
        QVERIFY(child > 0);
        QCOMPARE(s.Tree().NodeCount(), static_cast<int>(nodes.size()) + 2);
        std::vector<int> path = nodes;
        path.push_back(child);
        QCOMPARE(s.view.SelectedPath(), ItemPath(path));
        QCOMPARE(s.Tree().Node(child).manualWeight, 10);
    }

    void FailedDropsChangeNothing_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QPoint>("offset"); // from the centre of to, or from the board
        QTest::addColumn<QString>("to");
        QTest::newRow("off the board, outside the window's widget") << "e2" << QPoint(-40, 0) << "";
        QTest::newRow("off the squares, on the labels") << "e2" << QPoint(0, 30) << "e1";
        QTest::newRow("not a pawn move") << "e2" << QPoint() << "e5";
        QTest::newRow("a piece of the side not to move") << "e7" << QPoint() << "e5";
        QTest::newRow("onto a piece of its own") << "a1" << QPoint() << "a2";
        // There is no piece on e4 to pick up, so the press must not leave a drag running.
        QTest::newRow("a press on an empty square") << "e4" << QPoint() << "e5";
    }

    void FailedDropsChangeNothing()
    {
        QFETCH(QString, from);
        QFETCH(QPoint, offset);
        QFETCH(QString, to);
        Shown s;
        s.Show();
        s.Click({});
        BoardWidget* board = s.Board();
        const QImage before = Picture(board);
        const QPoint target =
            to.isEmpty() ? offset : Centre(board, Square(to.toLatin1().constData())) + offset;
        const QPoint start = Centre(board, Square(from.toLatin1().constData()));
        Drag(board, Square(from.toLatin1().constData()), (start + target) / 2, target);
        QCOMPARE(s.Tree().NodeCount(), 1);
        QCOMPARE(s.view.SelectedPath(), ItemPath({}));
        QVERIFY(!s.doc.IsModified());
        QCOMPARE(Picture(board), before); // the piece is back on its square
        // No drag goes on: a move of the mouse draws nothing.
        QTest::mouseMove(board, start);
        QCOMPARE(Picture(board), before);
    }

    // 1. a4 b5 2. axb5 a6 3. bxa6 Nc6 4. a7 Rb8: the a-pawn may go to a8.
    void PromotionAsksForThePiece_data()
    {
        // Button numbers and piece codes are separate scales: the knight is 3 on both, while the
        // queen is button 0 but piece 9.
        QTest::addColumn<int>("choice"); // button of the dialog, -1 for Escape
        QTest::addColumn<int>("piece");  // the white piece it becomes, 0 for none
        QTest::newRow("knight") << 3 << 3;
        QTest::newRow("queen") << 0 << 9;
        QTest::newRow("escape puts the pawn back") << -1 << 0;
    }

    void PromotionAsksForThePiece()
    {
        QFETCH(int, choice);
        QFETCH(int, piece);
        const std::string line = "1. a4 b5 2. axb5 a6 3. bxa6 Nc6 4. a7 Rb8";
        Shown s;
        const std::vector<int> nodes = Line(s.book, line);
        s.Show();
        s.Click(nodes);
        BoardWidget* board = s.Board();
        const QImage before = Picture(board);
        const int count = s.Tree().NodeCount();
        auto done = WhenModal([choice](QWidget* w) {
            auto* dialog = qobject_cast<SelectPromote*>(w);
            QVERIFY(dialog);
            QCOMPARE(dialog->m_piece, 0); // the pawn is White's
            const char* const buttons[] = {"queen", "rook", "bishop", "knight"};
            if (choice < 0)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(Child<QPushButton>(dialog, buttons[choice]), Qt::LeftButton);
        });
        Drag(board, "a7", "a8");
        QVERIFY(*done);
        if (piece == 0) {
            QCOMPARE(s.Tree().NodeCount(), count);
            QCOMPARE(s.view.SelectedPath(), ItemPath(nodes));
            QCOMPARE(Picture(board), before);
            return;
        }
        const Position at = After(line);
        const int move = at.PackMove(0, 6, 0, 7, piece, 0);
        const int child = s.Tree().FindChild(nodes.back(), move);
        QVERIFY(child > 0);
        QCOMPARE(s.Tree().NodeCount(), count + 1);
        QCOMPARE(s.Tree().Node(child).manualWeight, 10);
        std::vector<int> path = nodes;
        path.push_back(child);
        QCOMPARE(s.view.SelectedPath(), ItemPath(path));
        QCOMPARE(s.BoardPosition().board[Square("a8")], piece); // shown promoted
    }

    // Regression: while the piece choice was open the dragged pawn's image stayed on the
    // screen over the target square: the drag had ended in the board's surface, but the
    // widget was not painted again before the question. Now it is, so the screen shows the
    // board without the image while the user chooses.
    void PromotionIsAskedWithTheDragEndedOnScreen()
    {
        const std::string line = "1. a4 b5 2. axb5 a6 3. bxa6 Nc6 4. a7 Rb8";
        Shown s;
        const std::vector<int> nodes = Line(s.book, line);
        s.Show();
        s.Click(nodes);
        BoardWidget* board = s.Board();
        const QPoint a7 = Centre(board, Square("a7")), a8 = Centre(board, Square("a8"));
        QTest::mousePress(board, Qt::LeftButton, {}, a7);
        QTest::mouseMove(board, a8);
        QCoreApplication::processEvents(); // the image over a8 is on the screen now
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint) ++paints;
                return false;
            }
        } counter;
        board->installEventFilter(&counter);
        int paintsWhenAsked = -1;
        Color targetWhenAsked = 0;
        auto asked = WhenModal([&](QWidget* w) {
            paintsWhenAsked = counter.paints;
            const Point origin = board->Board().SquarePosition(Square("a8"));
            targetWhenAsked = PixelOf(Picture(board), origin.x + 3, origin.y + 3);
            QTest::keyClick(w, Qt::Key_Escape);
        });
        QTest::mouseRelease(board, Qt::LeftButton, {}, a8);
        QVERIFY(*asked);
        board->removeEventFilter(&counter);
        QVERIFY(paintsWhenAsked > 0);
        // a8 is a light square; the image's own pixels would differ from it at its corner.
        QCOMPARE(targetWhenAsked, board->Board().lightColor);
    }

    // 1. e4 e5 2. Nf3 Nc6 and 1. Nf3 Nc6 2. e4 e5 share the list of their position.
    void MoveAddedUnderOneTransposedItemAppearsUnderBoth()
    {
        Shown s;
        const std::vector<int> a = Line(s.book, "1. e4 e5 2. Nf3 Nc6");
        const std::vector<int> b = Line(s.book, "1. Nf3 Nc6 2. e4 e5");
        s.Show();
        s.Click(b);
        s.Click(a);
        const QPersistentModelIndex itemA = s.TreeCtrl()->currentIndex();
        s.Click(b);
        const QPersistentModelIndex itemB = s.TreeCtrl()->currentIndex();
        QSignalSpy reset(s.Model(), &QAbstractItemModel::modelAboutToBeReset);
        s.Click(a);
        Drag(s.Board(), "f1", "b5");
        const int bb5 = s.Tree().FindChild(a.back(), After("1. e4 e5 2. Nf3 Nc6").ReadSAN("Bb5"));
        QVERIFY(bb5 > 0);
        BookTreeModel& model = *s.Model();
        QCOMPARE(model.rowCount(itemB), 1);
        QCOMPARE(model.NodeOf(model.index(0, 0, itemB)), bb5);
        s.Click(b);
        Drag(s.Board(), "f1", "c4");
        const int bc4 = s.Tree().FindChild(b.back(), After("1. e4 e5 2. Nf3 Nc6").ReadSAN("Bc4"));
        QVERIFY(bc4 > 0);
        QCOMPARE(model.rowCount(itemA), 2);
        QCOMPARE(model.NodeOf(model.index(1, 0, itemA)), bc4);
        QCOMPARE(s.view.SelectedPath(), ItemPath({b[0], b[1], b[2], b[3], bc4}));
        QCOMPARE(reset.count(), 0);
    }
};
// The class name is also the command-line argument that runs this class alone.
QB_APP_TEST(BoardDragTest);

#include "BoardDragTest.moc"
