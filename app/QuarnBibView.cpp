#include "app/QuarnBibView.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <QClipboard>
#include <QEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSettings>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>

#include "app/AppMessages.h"
#include "app/BoardWidget.h"
#include "app/BookTreeModel.h"
#include "app/DialogFields.h"
#include "app/DocSteps.h"
#include "app/LineInput.h"
#include "app/OptionDlg.h"
#include "app/QtText.h"
#include "app/ResultBarDelegate.h"
#include "app/QuarnBibDoc.h"
#include "app/SelMoveDlg.h"
#include "app/SpinButtons.h"
#include "book/Presentation.h"
#include "core/TextError.h"
#include "gdi/GDIChessBoard.h"
#include "gdi/PieceFonts.h"

namespace {
const char* const TreeShareKey = "Window/Tree Share";

// The handle of the splitter between the tree and the board: a drag moves the edge between
// them (the view places everything anew), the release keeps the place in the settings.
class SplitterHandle : public QWidget {
public:
    SplitterHandle(QuarnBibView* view, std::function<void(int)> moveTo)
        : QWidget(view), m_moveTo(std::move(moveTo))
    {
        setObjectName(QStringLiteral("splitter"));
        setAccessibleName(QStringLiteral("Splitter between the tree and the board"));
        setCursor(Qt::SplitHCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) return;
        m_grab = event->position().toPoint().x();
        m_dragging = true;
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_dragging) return;
        // The tree's new width: where the handle's left edge goes.
        m_moveTo(mapToParent(event->position().toPoint()).x() - m_grab);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !m_dragging) return;
        m_dragging = false;
        const auto* view = static_cast<const QuarnBibView*>(parentWidget());
        QSettings().setValue(QString::fromLatin1(TreeShareKey), view->TreeShare());
    }

private:
    std::function<void(int)> m_moveTo;
    int m_grab = 0;
    bool m_dragging = false;
};

// The tree control. Its one column is as wide as the view, or as the widest label shown with
// its indentation where that is wider, so that a deep item can be scrolled to sideways; and
// scrolling to an item brings its label into sight sideways too (the view's own scroll only
// moves to the start of the column, where a label forty moves deep is far out of sight).
class BookTreeCtrl : public QTreeView {
public:
    explicit BookTreeCtrl(QWidget* parent) : QTreeView(parent)
    {
        header()->setStretchLastSection(false);
        header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        // The labels of the rows on screen decide; measuring a thousand rows of a long child
        // list at every change would compute a label for each.
        header()->setResizeContentsPrecision(0);
    }

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override
    {
        QTreeView::scrollTo(index, hint);
        if (!index.isValid()) return;
        FitColumn();
        const QRect item = visualRect(index);
        const int label = sizeHintForIndex(index).width();
        const int room = viewport()->width();
        // The branch mark before the label stays in sight with it.
        const int left = item.left() - indentation();
        if (left >= 0 && item.left() + label <= room) return;
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() + left);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QTreeView::resizeEvent(event);
        header()->setMinimumSectionSize(viewport()->width());
    }
    // The rows on screen changed: the column is measured again for them (the view measures
    // it only when its items change).
    void scrollContentsBy(int dx, int dy) override
    {
        QTreeView::scrollContentsBy(dx, dy);
        if (dy != 0) FitColumn();
    }

private:
    void FitColumn() { header()->resizeSections(QHeaderView::ResizeToContents); }
};

// The chess fonts go to the board's font lookup and to Qt's (the font dialog lists them).
void RegisterFontsOnce()
{
    static const bool done = [] {
        for (const std::string& file : RegisterPieceFonts())
            (void)QFontDatabase::addApplicationFont(QString::fromStdString(file));
        return true;
    }();
    (void)done;
}

// The weight text read like "%ld": leading blanks, a sign, digits; the rest is ignored, and a
// text without a number is 0. Numbers beyond 32 bits stop at the nearest limit.
std::int32_t ParseWeight(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    const long long value = std::strtoll(bytes.constData(), nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<long long>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

int LastNode(const SearchPath& path)
{
    return path[static_cast<std::size_t>(path[0])];
}
} // namespace

QuarnBibView::QuarnBibView(QuarnBibDoc& doc, QWidget* parent) : QWidget(parent), m_doc(doc)
{
    RegisterFontsOnce();
    // Made first, so that the group below it draws over the board's bottom margin when the
    // settled board reaches into it.
    m_board = new BoardWidget(this);
    m_board->setObjectName(QStringLiteral("board"));

    m_treeShare = QSettings().value(QString::fromLatin1(TreeShareKey), 500).toInt();
    m_splitter = new SplitterHandle(this, [this](int treeWidth) {
        SetTreeShare(static_cast<int>(1000LL * treeWidth / std::max(width(), 1)));
    });
    m_treeCtrl = new BookTreeCtrl(this);
    m_treeCtrl->setObjectName(QStringLiteral("tree"));
    m_treeCtrl->setHeaderHidden(true);
    // Row heights from the first row only: with one height per row Qt would measure every row
    // of a long child list.
    m_treeCtrl->setUniformRowHeights(true);
    m_treeCtrl->setRootIsDecorated(true);
    m_treeCtrl->setSelectionMode(QAbstractItemView::SingleSelection);
    m_treeCtrl->setMouseTracking(true);
    m_treeCtrl->viewport()->setAttribute(Qt::WA_Hover);
    m_treeCtrl->setAccessibleName(QStringLiteral("Book tree"));
    m_fromStart = new QPushButton(this);
    m_fromStart->setObjectName(QStringLiteral("showFromStart"));
    m_fromStart->hide();
    connect(m_fromStart, &QPushButton::clicked, this, [this] { (void)SelectPath({1, 0}); });
    m_model = new BookTreeModel(m_doc, this);
    m_treeCtrl->setModel(m_model);
    m_delegate = new ResultBarDelegate(m_treeCtrl);
    m_treeCtrl->setItemDelegate(m_delegate);
    // A right click selects the item under it and offers the other line to its position.
    m_goToOtherPath = new QAction(QStringLiteral("Go to other path"), this);
    m_goToOtherPath->setObjectName(QStringLiteral("goToOtherPath"));
    m_goToOtherPath->setStatusTip(
        QStringLiteral("Selects the item of the other line that reaches this position."));
    m_treeCtrl->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_treeCtrl, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex item = m_treeCtrl->indexAt(at);
        if (!item.isValid()) return;
        m_treeCtrl->selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
        m_goToOtherPath->setEnabled(!m_model->OtherPathOf(item).empty());
        QMenu menu(m_treeCtrl);
        menu.addAction(m_goToOtherPath);
        if (menu.exec(m_treeCtrl->viewport()->mapToGlobal(at)) == m_goToOtherPath)
            OnGoToOtherPath(QPersistentModelIndex(item));
    });

    m_infoGroup = new QGroupBox(QStringLiteral("Move Infos"), this);
    m_infoGroup->setObjectName(QStringLiteral("moveInfos"));
    const char* const names[4] = {"Moves", "Fen", "Statistic", "Results"};
    const char* const objectNames[4] = {"moves", "fen", "statistic", "results"};
    for (int i = 0; i < 4; ++i) {
        m_edits[i] = new QLineEdit(this);
        m_edits[i]->setObjectName(QString::fromLatin1(objectNames[i]));
        m_labels[i] = LabelFor(m_edits[i], QString::fromLatin1(names[i]), this);
    }
    m_likelinessEdit = new QLineEdit(this);
    m_likelinessEdit->setObjectName(QStringLiteral("likeliness"));
    m_likelinessLabel = LabelFor(m_likelinessEdit, QStringLiteral("Likelyn."), this);
    m_weightEdit = new QLineEdit(this);
    m_weightEdit->setObjectName(QStringLiteral("weight"));
    m_weightLabel = LabelFor(m_weightEdit, QStringLiteral("Weight"), this);
    m_spin = new SpinButtons(m_weightEdit, 0, 100000, this);
    m_spin->setObjectName(QStringLiteral("weightSpin"));
    for (QLineEdit* edit : {m_edits[0], m_edits[1], m_edits[2], m_edits[3], m_likelinessEdit})
        MarkReadOnly(edit);

    QItemSelectionModel* selection = m_treeCtrl->selectionModel();
    connect(selection, &QItemSelectionModel::selectionChanged, this, [this] {
        m_doc.EndWeightStep(); // a weight typed for another item was a step of its own
        OnSelChanged(SelectedIndex());
    });
    // Qt makes an item current without selecting it (at focus-in, Ctrl with the arrows); the
    // tree control this view stands for has no such state, so the current item is selected.
    connect(selection, &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                QItemSelectionModel* s = m_treeCtrl->selectionModel();
                if (current.isValid() && !s->isSelected(current))
                    s->select(current, QItemSelectionModel::ClearAndSelect);
            });
    // An item opened or closed is scrolled into view (SelectPath scrolls once, to its end).
    connect(m_treeCtrl, &QTreeView::expanded, m_treeCtrl, [this](const QModelIndex& item) {
        if (!m_openingPath) m_treeCtrl->scrollTo(item);
    });
    connect(m_treeCtrl, &QTreeView::collapsed, m_treeCtrl,
            [this](const QModelIndex& item) { m_treeCtrl->scrollTo(item); });
    connect(m_weightEdit, &QLineEdit::textChanged, this, &QuarnBibView::OnWeightEdited);
    // What is typed until the field is left (or Return) is one step of Undo.
    connect(m_weightEdit, &QLineEdit::editingFinished, &m_doc, &QuarnBibDoc::EndWeightStep);
    connect(m_board, &BoardWidget::MovePlayed, this,
            [this](int move, const Position& position) { AddMoveAndSelect(move, 10, position); });

    // The model resets itself when the document replaces the tree or sets new options, and
    // when the order changes; the tree view and its selection have dropped their items when
    // AfterReset runs.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &QuarnBibView::BeforeReset);
    connect(m_model, &BookTreeModel::Rebuilt, this, &QuarnBibView::AfterReset);
    connect(&m_doc, &QuarnBibDoc::NodeChanged, this, &QuarnBibView::OnNodeChanged);
    // An undone or redone step shows the item it changed.
    connect(&m_doc, &QuarnBibDoc::StepItem, this,
            [this](const SearchPath& item) { (void)SelectPath(item); });
    // The find paths name nodes of the tree they were found in.
    connect(&m_doc, &QuarnBibDoc::TreeReplaced, this, [this] {
        m_manualPath = {-1};
        m_lostPath = {-1};
    });

    OnSize(width(), height());
    OnSelChanged(QModelIndex());
}

QuarnBibView::~QuarnBibView() = default;

void QuarnBibView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    OnSize(width(), height());
}

QuarnBibView::PanelMetrics QuarnBibView::Metrics() const
{
    // The form's pixel sizes are those of its 8-point dialog font; a larger font needs more
    // room, which each size takes from the text it must hold (the form's sizes stay the least).
    PanelMetrics m;
    const QFontMetrics fm = m_weightEdit->fontMetrics();
    const int frame = m_weightEdit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    // A line of text, the edit's frame and its margins of a pixel above and below.
    m.rowHeight = std::max(20, fm.height() + 2 * frame + 2);
    m.rowPitch = std::max(25, m.rowHeight + 5);
    m.labelWidth = 50;
    for (const QLabel* label :
         {m_labels[0], m_labels[1], m_labels[2], m_labels[3], m_likelinessLabel, m_weightLabel})
        m.labelWidth = std::max(m.labelWidth, label->sizeHint().width());
    // The widest numbers the two short fields show: a likeliness of 100 and the spin's top.
    const int margins = 2 * frame + 4;
    m.likelinessWidth = std::max(60, fm.horizontalAdvance(QStringLiteral("100")) + margins);
    m.weightWidth = std::max(60, fm.horizontalAdvance(QStringLiteral("100000")) + margins);
    m.spinWidth = 15; // arrows, no text
    // The group's first row stands below its title.
    m.groupTop = std::max(20, m_infoGroup->fontMetrics().height() + 6);
    m.groupHeight = m.groupTop + 4 * m.rowPitch + m.rowHeight + 10;
    return m;
}

void QuarnBibView::OnSize(int cx, int cy)
{
    const PanelMetrics m = Metrics();
    // The least size: the form's, or what the panel's last row needs twice over (the panel
    // takes the right half).
    const int row4 = 8 + m.labelWidth + 5 + m.likelinessWidth + 15 + m.labelWidth + 5 +
                     m.weightWidth + m.spinWidth + 8;
    const QSize least(std::max(640, 2 * row4), std::max(480, m.groupHeight + 200));
    if (minimumSize() != least) setMinimumSize(least);
    cx = std::max(cx, least.width());
    cy = std::max(cy, least.height());
    // The splitter: the tree's share, leaving the panel the room of its last row.
    const int a = std::clamp(static_cast<int>(static_cast<long long>(cx) * m_treeShare / 1000),
                             std::min(120, cx / 2), std::max(cx - row4, cx / 2));
    const int b = std::min(cx - a, cy - m.groupHeight);
    const int x = a + 8;
    const int y = cy - m.groupHeight + m.groupTop;
    const int edit = x + m.labelWidth + 5;
    const int above = m_fromStart->isVisible() ? m_fromStart->sizeHint().height() : 0;
    m_fromStart->setGeometry(0, 0, a, above);
    m_treeCtrl->setGeometry(0, above, a, cy - above);
    m_infoGroup->setGeometry(a + 1, cy - m.groupHeight, cx - a - 1, m.groupHeight);
    for (int i = 0; i < 4; ++i) {
        m_labels[i]->setGeometry(x, y + m.rowPitch * i, m.labelWidth, m.rowHeight);
        m_edits[i]->setGeometry(edit, y + m.rowPitch * i, std::max(cx - edit, 200), m.rowHeight);
    }
    const int y4 = y + 4 * m.rowPitch;
    m_likelinessLabel->setGeometry(x, y4, m.labelWidth, m.rowHeight);
    m_likelinessEdit->setGeometry(edit, y4, m.likelinessWidth, m.rowHeight);
    const int weightLabel = edit + m.likelinessWidth + 15;
    m_weightLabel->setGeometry(weightLabel, y4, m.labelWidth, m.rowHeight);
    const int weight = weightLabel + m.labelWidth + 5;
    m_weightEdit->setGeometry(weight, y4, m.weightWidth, m.rowHeight);
    m_spin->setGeometry(weight + m.weightWidth, y4, m.spinWidth, m.rowHeight);
    m_board->move(x, 0);
    m_board->PlaceBoard(b);
    m_splitter->setGeometry(a, 0, x - a, cy - m.groupHeight);
    m_splitter->raise();
}

void QuarnBibView::SetTreeShare(int perMille)
{
    const int share = std::clamp(perMille, 0, 1000);
    if (share == m_treeShare) return;
    m_treeShare = share;
    OnSize(width(), height());
}

void QuarnBibView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        OnSize(width(), height());
}

QModelIndex QuarnBibView::SelectedIndex() const
{
    const QModelIndexList selected = m_treeCtrl->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QModelIndex() : selected.first();
}

SearchPath QuarnBibView::SelectedPath() const
{
    return m_model->PathOf(SelectedIndex());
}

bool QuarnBibView::SelectPath(const SearchPath& path)
{
    if (path.size() < 2 || path[0] < 1 || static_cast<std::size_t>(path[0]) + 1 > path.size() ||
        path[1] != 0)
        return false;
    // The items down the path first (fetching what is needed), so that a path that does not
    // fit opens nothing.
    std::vector<QPersistentModelIndex> chain{QPersistentModelIndex(m_model->RootIndex())};
    for (std::size_t i = 2; i <= static_cast<std::size_t>(path[0]); ++i) {
        const QModelIndex child = m_model->ChildOf(chain.back(), path[i]);
        if (!child.isValid()) return false;
        chain.emplace_back(child);
    }
    // Opened from the deepest level up, without a scroll: an item whose parent is closed is
    // only marked open, and the last one, the first level, lays out the whole path at once.
    // Top down, each level's layout and scroll went through every level above it, which made
    // a deep path cost the square of its depth. One scroll at the end.
    // A deep line from some way above its item, as the tree can nest it. The items opened
    // under another start are closed: open under this one, they would add up to a nesting
    // beyond the bound.
    const std::size_t top = chain.size() > static_cast<std::size_t>(MaxNestedLevels)
                                ? chain.size() - static_cast<std::size_t>(LevelsShownAbove)
                                : 0;
    const QModelIndex root = top == 0 ? QModelIndex() : QModelIndex(chain[top - 1]);
    if (root != m_treeCtrl->rootIndex()) {
        m_treeCtrl->collapseAll();
        ShowTreeFrom(root, top == 0 ? 0 : static_cast<int>(top) - 1);
    }
    m_openingPath = true;
    for (std::size_t i = chain.size() - 1; i-- > top;) m_treeCtrl->expand(chain[i]);
    m_treeCtrl->selectionModel()->setCurrentIndex(chain.back(),
                                                  QItemSelectionModel::ClearAndSelect);
    m_openingPath = false;
    m_treeCtrl->scrollTo(chain.back());
    return true;
}

void QuarnBibView::ShowTreeFrom(const QModelIndex& root, int hidden)
{
    m_treeCtrl->setRootIndex(root);
    m_fromStart->setText(
        QStringLiteral("Show from the Start (%1 half-moves above)").arg(hidden));
    m_fromStart->setVisible(root.isValid());
    OnSize(width(), height());
}

void QuarnBibView::BeforeReset()
{
    const QModelIndex selected = SelectedIndex();
    m_hadSelection = selected.isValid();
    m_selectedFen = String();
    if (m_hadSelection) {
        Position position;
        ReplayTo(m_doc.Tree(), m_model->PathOf(selected), position);
        m_selectedFen = position.ToFEN();
    }
}

void QuarnBibView::AfterReset()
{
    // The tree shows the whole model again after a reset.
    if (m_fromStart->isVisible()) ShowTreeFrom(QModelIndex(), 0);
    bool reselected = false;
    if (m_hadSelection) {
        SearchPath path;
        MoveTree::InitPath(path);
        if (m_doc.Tree().FindFEN(path, m_selectedFen)) reselected = SelectPath(path);
    }
    m_hadSelection = false;
    // The reset dropped the selection without a word: the panel is told here.
    if (!reselected) OnSelChanged(QModelIndex());
}

void QuarnBibView::OnSelChanged(const QModelIndex& item)
{
    const MoveTree& tree = m_doc.Tree();
    const SearchPath path = m_model->PathOf(item);
    const MoveNode& node = tree.Node(path.empty() ? 0 : LastNode(path));
    m_strStatistic = Qs(StatisticText(node));
    m_strResults = Qs(ResultsText(node));
    m_strMoves = Qs(MovesText(tree, path));
    Position position;
    ReplayTo(tree, path, position);
    m_strFen = Qs(position.ToFEN());
    m_board->ShowPosition(position, path.empty() ? 0 : node.move);
    m_likeliness = ItemLikeliness(tree, path);
    // Set before the edit is written, so that the change the write raises finds no
    // difference.
    m_weight = ItemWeight(tree, path);
    UpdateControls();
    if (item.isValid()) m_treeCtrl->scrollTo(item);
}

void QuarnBibView::UpdateControls()
{
    const QString* texts[4] = {&m_strMoves, &m_strFen, &m_strStatistic, &m_strResults};
    for (int i = 0; i < 4; ++i) {
        m_edits[i]->setText(*texts[i]);
        m_edits[i]->setCursorPosition(0); // long texts show their start
    }
    m_likelinessEdit->setText(QString::number(m_likeliness));
    const QString weight = QString::number(m_weight);
    if (m_weightEdit->text() != weight) m_weightEdit->setText(weight);
}

void QuarnBibView::OnWeightEdited(const QString& text)
{
    const std::int32_t value = ParseWeight(text);
    if (value == m_weight) return;
    m_weight = value;
    const SearchPath item = SelectedPath();
    if (item.empty()) return;
    m_typingWeight = true;
    (void)m_doc.SetWeight(item, m_weight); // the number shown changes nothing
    m_typingWeight = false;
}

void QuarnBibView::OnNodeChanged()
{
    RedrawTree();
    const QModelIndex item = SelectedIndex();
    if (!m_typingWeight) {
        OnSelChanged(item);
        return;
    }
    // The weight field keeps what is being typed; the others show the new values.
    m_likeliness = ItemLikeliness(m_doc.Tree(), m_model->PathOf(item));
    m_likelinessEdit->setText(QString::number(m_likeliness));
}

void QuarnBibView::RedrawTree()
{
    if (m_treeCtrl->isVisible()) m_treeCtrl->viewport()->repaint();
}

bool QuarnBibView::OrderByGames() const
{
    return m_model->OrderByGames();
}

bool QuarnBibView::ResultBarsShown() const
{
    return m_delegate->BarsShown();
}

void QuarnBibView::SetResultBarsShown(bool shown)
{
    m_delegate->SetBarsShown(shown);
    // The rows' widths change with the bars.
    m_treeCtrl->doItemsLayout();
    m_treeCtrl->viewport()->update();
}

void QuarnBibView::OnGoToOtherPath(const QModelIndex& item)
{
    const SearchPath other = m_model->OtherPathOf(item);
    if (!other.empty()) (void)SelectPath(other); // a path of the walks: it fits
}

void QuarnBibView::SetOrder(bool byGames)
{
    if (m_model->OrderByGames() == byGames) return;
    m_model->SetOrderByGames(byGames); // a reset: the selection is found again
    emit OrderChanged(byGames);
}

void QuarnBibView::OnOrderByGames()
{
    SetOrder(true);
}

void QuarnBibView::OnOrderByLikeliness()
{
    SetOrder(false);
}

void QuarnBibView::AddMoveAndSelect(int move, std::int32_t weight, const Position& position)
{
    QModelIndex selected = SelectedIndex();
    if (!selected.isValid()) selected = m_model->RootIndex();
    const QPersistentModelIndex item(selected);
    // A move new to the book shows at once under every item of its list that has been opened.
    const int child = m_doc.AddMove(position, move, weight, nullptr, m_model->PathOf(item));
    if (child == -1) return;
    m_treeCtrl->expand(item); // an item that had no children has one now
    const QModelIndex target = m_model->ChildOf(item, child);
    if (target.isValid())
        m_treeCtrl->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
}

void QuarnBibView::OnAddChildMove()
{
    const SearchPath parent = SelectedPath();
    if (parent.empty()) {
        ShowMessage(this, QStringLiteral("You have to select a parent node"));
        return;
    }
    Position position;
    ReplayTo(m_doc.Tree(), parent, position);
    SelMoveDlg dialog(this);
    dialog.m_position = position;
    dialog.m_weight = 10;
    if (dialog.exec() != QDialog::Accepted) return;
    int move = 0;
    try {
        move = position.ReadSAN(FromQs(dialog.m_move));
    } catch (const TextError&) {
        return; // the dialog refused such a text already
    }
    if (move != 0) AddMoveAndSelect(move, dialog.m_weight, position);
}

void QuarnBibView::OnCalculateWeight()
{
    const QModelIndex item = SelectedIndex();
    if (!item.isValid()) return;
    // A node that had a correction is announced and shown again; one without still shows
    // its weight, not what was typed.
    if (!m_doc.CalculateWeight(m_model->PathOf(item))) OnSelChanged(item);
}

void QuarnBibView::OnDeleteMove()
{
    const SearchPath item = SelectedPath();
    if (item.size() < 3) return; // no move: nothing or the root selected
    const MoveNode& node = m_doc.Tree().Node(LastNode(item));
    if (node.Games() > 0 &&
        !AskToDeleteMove(this, StepMoveName(item[0] - 2, node.move), node.Games()))
        return;
    (void)m_doc.DeleteMove(item); // a path of the tree as shown
}

void QuarnBibView::OnCopy()
{
    QGuiApplication::clipboard()->setText(m_strFen);
}

void QuarnBibView::OnCopyLine()
{
    const String line = SanLineText(m_doc.Tree(), SelectedPath());
    if (!line.IsEmpty()) QGuiApplication::clipboard()->setText(Qs(line));
}

void QuarnBibView::OnPaste()
{
    // Tag lines of a pasted game are not moves.
    QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    lines.removeIf([](const QString& line) { return line.trimmed().startsWith(QLatin1Char('[')); });
    const QString text = lines.join(QLatin1Char(' ')).simplified();
    if (text.isEmpty()) {
        ShowMessage(this, QStringLiteral("The clipboard holds no position and no moves."));
        return;
    }
    const MoveTree& tree = m_doc.Tree();
    SearchPath path;
    if (text.contains(QLatin1Char('/'))) {
        // A FEN: only its board field has slashes, and no move has any.
        Position position;
        const char* why = "";
        const QByteArray fen = text.toUtf8();
        if (!position.SetFEN(fen.constData(), &why)) {
            ShowMessage(this, QStringLiteral("%1 is not a position in FEN: %2")
                                  .arg(text, QString::fromUtf8(why)));
            return;
        }
        MoveTree::InitPath(path);
        if (!tree.FindFEN(path, fen.constData())) {
            ShowMessage(this, QStringLiteral("The book does not hold the position %1.").arg(text));
            return;
        }
    } else {
        String error;
        if (!FindSanLine(tree, text.toStdString(), path, error)) {
            ShowMessage(
                this,
                QStringLiteral("The book does not hold the line %1: %2.").arg(text, Qs(error)));
            return;
        }
    }
    (void)SelectPath(path); // found in this tree
    m_treeCtrl->setFocus();
}

void QuarnBibView::FindNextOn(SearchPath& path, FindNext search)
{
    const MoveTree& tree = m_doc.Tree();
    // A path that does not fit the tree (it never should: a new tree resets it) restarts from
    // the root.
    const bool first = path.empty() || path[0] == -1 || !PathFits(tree, path);
    if (first) MoveTree::InitPath(path);
    if (!(tree.*search)(path)) {
        if (first) return;
        MoveTree::InitPath(path); // once round from the root
        if (!(tree.*search)(path)) return;
    }
    SelectPath(path);
}

void QuarnBibView::OnFindNextLost()
{
    FindNextOn(m_lostPath, &MoveTree::FindNextLost);
}

void QuarnBibView::OnFindNextManual()
{
    FindNextOn(m_manualPath, &MoveTree::FindNextManual);
}

void QuarnBibView::OnFindFen()
{
    LineInput dialog(this);
    dialog.m_text.clear();
    if (dialog.exec() != QDialog::Accepted) return;
    SearchPath path;
    MoveTree::InitPath(path);
    if (m_doc.Tree().FindFEN(path, FromQs(dialog.m_text))) SelectPath(path);
}

void QuarnBibView::OnBoardOptions()
{
    OptionDlg dialog(this);
    dialog.m_fontName = Qs(m_board->Board().GetFontName());
    if (dialog.exec() == QDialog::Accepted) m_board->SetPieceFont(FromQs(dialog.m_fontName));
}
