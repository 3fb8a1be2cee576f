#include "app/QuarnBibView.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/AppMessages.h"
#include "app/LineInput.h"
#include "app/OptionDlg.h"
#include "app/QuarnBibDoc.h"
#include "app/SelMoveDlg.h"
#include "book/HandMoves.h"
#include "book/Presentation.h"
#include "core/TextError.h"

namespace {
constexpr int NodeRole = Qt::UserRole;
constexpr int FilledRole = Qt::UserRole + 1;

QString Qs(const String& text)
{
    return QString::fromUtf8(text.c_str());
}
} // namespace

QuarnBibView::QuarnBibView(QuarnBibDoc& doc, QWidget* parent) : QWidget(parent), m_doc(doc)
{
    m_treeCtrl = new QTreeWidget(this);
    m_treeCtrl->setHeaderHidden(true);
    m_treeCtrl->setUniformRowHeights(true);
    m_treeCtrl->setAccessibleName(QStringLiteral("Book tree"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_treeCtrl);
    connect(m_treeCtrl, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { FillChildren(item); });
    RebuildTree(nullptr);
}

QuarnBibView::~QuarnBibView() = default;

QTreeWidgetItem* QuarnBibView::InsertItem(QTreeWidgetItem* parent, int node)
{
    auto* item = new QTreeWidgetItem;
    item->setData(0, NodeRole, node);
    item->setData(0, FilledRole, false);
    if (parent)
        parent->addChild(item);
    else
        m_treeCtrl->addTopLevelItem(item);
    const SearchPath path = PathOf(item);
    item->setText(0, Qs(ItemLabel(m_doc.m_tree, path)));
    item->setToolTip(0, Qs(ItemInfoTip(m_doc.m_tree, path)));
    item->setChildIndicatorPolicy(m_doc.m_tree.FirstChild(node) != -1
                                      ? QTreeWidgetItem::ShowIndicator
                                      : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    return item;
}

void QuarnBibView::FillChildren(QTreeWidgetItem* item)
{
    if (item->data(0, FilledRole).toBool()) return;
    item->setData(0, FilledRole, true);
    for (int child : ChildItems(m_doc.m_tree, PathOf(item), m_orderByGames))
        InsertItem(item, child);
}

SearchPath QuarnBibView::PathOf(const QTreeWidgetItem* item) const
{
    SearchPath reversed;
    for (; item; item = item->parent()) reversed.push_back(item->data(0, NodeRole).toInt());
    SearchPath path{static_cast<std::int32_t>(reversed.size())};
    path.insert(path.end(), reversed.rbegin(), reversed.rend());
    return path;
}

SearchPath QuarnBibView::SelectedPath() const
{
    const QList<QTreeWidgetItem*> selected = m_treeCtrl->selectedItems();
    if (selected.isEmpty()) return {};
    return PathOf(selected.first());
}

bool QuarnBibView::SelectPath(const SearchPath& path)
{
    if (path.size() < 2 || path[0] < 1 || static_cast<std::size_t>(path[0]) + 1 > path.size() ||
        path[1] != 0)
        return false;
    QTreeWidgetItem* item = m_treeCtrl->topLevelItem(0);
    for (std::size_t i = 2; item && i <= static_cast<std::size_t>(path[0]); ++i) {
        FillChildren(item);
        item->setExpanded(true);
        QTreeWidgetItem* next = nullptr;
        for (int c = 0; c < item->childCount() && !next; ++c)
            if (item->child(c)->data(0, NodeRole).toInt() == path[i]) next = item->child(c);
        item = next;
    }
    if (!item) return false;
    m_treeCtrl->setCurrentItem(item);
    m_treeCtrl->scrollToItem(item);
    return true;
}

void QuarnBibView::RebuildTree(const MoveTree* replacement)
{
    QString selectedFen;
    const SearchPath selected = SelectedPath();
    if (!selected.empty()) {
        Position position;
        ReplayTo(m_doc.m_tree, selected, position);
        selectedFen = Qs(position.ToFEN());
    }
    m_treeCtrl->clear();
    if (replacement) m_doc.ReplaceTree(*replacement);
    InsertItem(nullptr, 0);
    if (!selectedFen.isEmpty()) {
        SearchPath path;
        MoveTree::InitPath(path);
        if (m_doc.m_tree.FindFEN(path, String(selectedFen.toUtf8().constData()))) SelectPath(path);
    }
}

void QuarnBibView::RefreshLabels()
{
    QList<QTreeWidgetItem*> stack{m_treeCtrl->topLevelItem(0)};
    while (!stack.isEmpty()) {
        QTreeWidgetItem* item = stack.takeLast();
        if (!item) continue;
        const SearchPath path = PathOf(item);
        item->setText(0, Qs(ItemLabel(m_doc.m_tree, path)));
        item->setToolTip(0, Qs(ItemInfoTip(m_doc.m_tree, path)));
        for (int c = 0; c < item->childCount(); ++c) stack.append(item->child(c));
    }
}

void QuarnBibView::SetOrder(bool byGames)
{
    if (m_orderByGames == byGames) return;
    m_orderByGames = byGames;
    RebuildTree(nullptr);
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

void QuarnBibView::OnAddChildMove()
{
    const SearchPath parent = SelectedPath();
    if (parent.empty()) {
        ShowMessage(this, QStringLiteral("You have to select a parent node"));
        return;
    }
    SelMoveDlg dialog(this);
    ReplayTo(m_doc.m_tree, parent, dialog.m_position);
    dialog.m_weight = 10;
    if (dialog.exec() != QDialog::Accepted) return;
    int move = 0;
    try {
        move = dialog.m_position.ReadSAN(dialog.m_move.toUtf8().constData());
    } catch (const TextError&) {
        return; // the dialog has shown the reader's message already
    }
    if (move == 0) return;
    bool added = false;
    const int node = AddHandMove(m_doc.m_tree, dialog.m_position, move, dialog.m_weight, added);
    if (node == -1) return;
    if (added) m_doc.SetModifiedFlag();
    SearchPath path = parent;
    path.push_back(node);
    ++path[0];
    RebuildTree(nullptr);
    SelectPath(path);
}

void QuarnBibView::OnCalculateWeight()
{
    const SearchPath path = SelectedPath();
    if (path.empty()) return;
    MoveNode& node = m_doc.m_tree.Node(path[static_cast<std::size_t>(path[0])]);
    if (node.manualWeight != 0) {
        node.manualWeight = 0;
        m_doc.SetModifiedFlag();
    }
    RefreshLabels();
}

void QuarnBibView::OnFindNextLost()
{
    SearchPath path = m_lostPath;
    if (m_doc.m_tree.FindNextLost(path)) {
        m_lostPath = path;
        SelectPath(path);
    }
}

void QuarnBibView::OnFindNextManual()
{
    SearchPath path = m_manualPath;
    if (m_doc.m_tree.FindNextManual(path)) {
        m_manualPath = path;
        SelectPath(path);
    }
}

void QuarnBibView::OnFindFen()
{
    LineInput dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    SearchPath path;
    MoveTree::InitPath(path);
    if (m_doc.m_tree.FindFEN(path, String(dialog.m_text.toUtf8().constData()))) SelectPath(path);
}

void QuarnBibView::OnBoardOptions()
{
    OptionDlg dialog(this);
    dialog.m_fontName = m_fontName;
    if (dialog.exec() == QDialog::Accepted) m_fontName = dialog.m_fontName;
}
