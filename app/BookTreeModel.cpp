#include "app/BookTreeModel.h"

#include <algorithm>
#include <utility>

#include "app/QtText.h"
#include "app/QuarnBibDoc.h"
#include "book/Presentation.h"

BookTreeModel::BookTreeModel(const QuarnBibDoc& doc, QObject* parent)
    : QAbstractItemModel(parent), m_tree(doc.Tree())
{
    // Whether a node's move goes into the compressed book, remembered for the labels (see
    // m_included). Any change of the book may change the answers: they are forgotten first,
    // before the model tells its views.
    m_inclusion = [this](int node, bool white) {
        const std::int64_t key = std::int64_t{node} * 2 + (white ? 1 : 0);
        const auto known = m_included.find(key);
        if (known != m_included.end()) return known->second;
        const bool included = m_tree.IsIncluded(node, white);
        m_included.emplace(key, included);
        return included;
    };
    for (auto change : {&QuarnBibDoc::TreeAboutToBeReplaced, &QuarnBibDoc::OptionsChanged})
        connect(&doc, change, this, [this] { m_included.clear(); });
    for (auto change : {&QuarnBibDoc::ChildAdded, &QuarnBibDoc::ChildRemoved})
        connect(&doc, change, this, [this] { m_included.clear(); });
    connect(&doc, &QuarnBibDoc::NodeChanged, this, [this] { m_included.clear(); });
    m_items.push_back({0, -1, 0, -1, 1});
    // Between the two signals of a replacement the items still stand for the old tree, which
    // nobody reads then.
    connect(&doc, &QuarnBibDoc::TreeAboutToBeReplaced, this, [this] { beginResetModel(); });
    connect(&doc, &QuarnBibDoc::TreeReplaced, this, [this] {
        m_items.assign(1, Item{0, -1, 0, -1, 1});
        m_children.clear();
        endResetModel();
        emit Rebuilt();
    });
    connect(&doc, &QuarnBibDoc::OptionsChanged, this, &BookTreeModel::Rebuild);
    connect(&doc, &QuarnBibDoc::ChildAdded, this, &BookTreeModel::ChildAdded);
    // The siblings' likeliness, and the marks of the positions a new node transposes to.
    connect(&doc, &QuarnBibDoc::ChildAdded, this, &BookTreeModel::LabelsChanged);
    connect(&doc, &QuarnBibDoc::ChildAboutToBeRemoved, this,
            &BookTreeModel::ChildAboutToBeRemoved);
    // The siblings' likeliness and the marks above them may read differently.
    connect(&doc, &QuarnBibDoc::ChildRemoved, this, &BookTreeModel::LabelsChanged);
    connect(&doc, &QuarnBibDoc::NodeChanged, this, &BookTreeModel::LabelsChanged);
}

void BookTreeModel::SetOrderByGames(bool byGames)
{
    if (m_orderByGames == byGames) return;
    m_orderByGames = byGames;
    Rebuild();
}

QModelIndex BookTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0) return {};
    if (!parent.isValid()) return row == 0 ? createIndex(0, 0, quintptr{0}) : QModelIndex();
    const Item& p = m_items[static_cast<std::size_t>(ItemOf(parent))];
    if (p.children < 0) return {};
    const std::vector<std::int32_t>& list = m_children[static_cast<std::size_t>(p.children)];
    if (static_cast<std::size_t>(row) >= list.size()) return {};
    return createIndex(row, 0, static_cast<quintptr>(list[static_cast<std::size_t>(row)]));
}

QModelIndex BookTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid()) return {};
    return IndexOf(m_items[static_cast<std::size_t>(ItemOf(child))].parent);
}

QModelIndex BookTreeModel::IndexOf(int item) const
{
    if (item < 0) return {};
    return createIndex(m_items[static_cast<std::size_t>(item)].row, 0, static_cast<quintptr>(item));
}

int BookTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid()) return 1;
    if (parent.column() != 0) return 0;
    const Item& p = m_items[static_cast<std::size_t>(ItemOf(parent))];
    return p.children < 0
               ? 0
               : static_cast<int>(m_children[static_cast<std::size_t>(p.children)].size());
}

int BookTreeModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() && parent.column() != 0 ? 0 : 1;
}

bool BookTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid()) return true;
    if (parent.column() != 0) return false;
    return m_tree.FirstChild(NodeOf(parent)) != -1;
}

bool BookTreeModel::canFetchMore(const QModelIndex& parent) const
{
    if (!parent.isValid() || parent.column() != 0) return false;
    const Item& p = m_items[static_cast<std::size_t>(ItemOf(parent))];
    return p.children < 0 && m_tree.FirstChild(p.node) != -1;
}

void BookTreeModel::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent)) Fetch(ItemOf(parent));
}

void BookTreeModel::Fetch(int item)
{
    // From the item's node and depth: a path would cost as much as the item is deep.
    const Item& parent = m_items[static_cast<std::size_t>(item)];
    const std::vector<std::int32_t> nodes =
        ChildItems(m_tree, parent.node, parent.count, m_orderByGames);
    const std::int32_t count = parent.count + 1;
    if (nodes.empty()) return;
    beginInsertRows(IndexOf(item), 0, static_cast<int>(nodes.size()) - 1);
    std::vector<std::int32_t> list;
    list.reserve(nodes.size());
    for (std::size_t row = 0; row < nodes.size(); ++row) {
        list.push_back(static_cast<std::int32_t>(m_items.size()));
        m_items.push_back({nodes[row], item, static_cast<std::int32_t>(row), -1, count});
    }
    m_items[static_cast<std::size_t>(item)].children = static_cast<std::int32_t>(m_children.size());
    m_children.push_back(std::move(list));
    endInsertRows();
}

QVariant BookTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    switch (role) {
    case Qt::DisplayRole:
        return Qs(ItemLabel(m_tree, PathOf(index), m_inclusion));
    case Qt::ToolTipRole: {
        const SearchPath path = PathOf(index);
        QString tip = Qs(ItemInfoTip(m_tree, path, m_inclusion));
        const SearchPath other = OtherPath(m_tree, path);
        if (!other.empty())
            tip += QStringLiteral("\nalso reached by ") + Qs(SanLineText(m_tree, other, true));
        return tip;
    }
    case ResultsRole: {
        const ItemResults r = ResultsOf(m_tree, PathOf(index));
        QVariantList values;
        for (std::int64_t v : {r.wins, r.draws, r.losses, r.engineWins, r.engineDraws,
                               r.engineLosses, std::int64_t{r.Score()}})
            values.append(static_cast<qlonglong>(v));
        return values;
    }
    case TranspositionRole:
        return !OtherPath(m_tree, PathOf(index)).empty();
    default:
        return {};
    }
}

Qt::ItemFlags BookTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void BookTreeModel::Rebuild()
{
    beginResetModel();
    m_items.assign(1, Item{0, -1, 0, -1, 1});
    m_children.clear();
    endResetModel();
    emit Rebuilt();
}

QModelIndex BookTreeModel::RootIndex() const
{
    return createIndex(0, 0, quintptr{0});
}

int BookTreeModel::NodeOf(const QModelIndex& index) const
{
    return index.isValid() ? m_items[static_cast<std::size_t>(ItemOf(index))].node : -1;
}

SearchPath BookTreeModel::PathOf(const QModelIndex& index) const
{
    return index.isValid() ? PathOfItem(ItemOf(index)) : SearchPath();
}

SearchPath BookTreeModel::PathOfItem(int item) const
{
    SearchPath path{0};
    for (int i = item; i >= 0; i = m_items[static_cast<std::size_t>(i)].parent)
        path.push_back(m_items[static_cast<std::size_t>(i)].node);
    std::reverse(path.begin() + 1, path.end());
    path[0] = static_cast<std::int32_t>(path.size() - 1);
    return path;
}

QModelIndex BookTreeModel::ChildOf(const QModelIndex& parent, int node)
{
    if (!parent.isValid()) return {};
    fetchMore(parent);
    const Item& p = m_items[static_cast<std::size_t>(ItemOf(parent))];
    if (p.children < 0) return {};
    for (std::int32_t child : m_children[static_cast<std::size_t>(p.children)])
        if (m_items[static_cast<std::size_t>(child)].node == node) return IndexOf(child);
    return {};
}

SearchPath BookTreeModel::OtherPathOf(const QModelIndex& index) const
{
    return index.isValid() ? OtherPath(m_tree, PathOf(index)) : SearchPath();
}

bool BookTreeModel::IsFetched(const QModelIndex& index) const
{
    return index.isValid() && m_items[static_cast<std::size_t>(ItemOf(index))].children >= 0;
}

void BookTreeModel::ChildAdded(int parentNode, int child)
{
    const int head = m_tree.FirstChild(parentNode);
    if (head == -1) return;
    // The items present now; those appended below are the new children, never list holders.
    const std::size_t count = m_items.size();
    for (std::size_t i = 0; i < count; ++i) {
        const int item = static_cast<int>(i);
        if (!Alive(i) || m_tree.FirstChild(m_items[i].node) != head) continue;
        if (m_items[i].children < 0) {
            // A list that was empty before holds just the new node; a list that had nodes
            // brings the new one along when the item is fetched.
            if (head == child && m_tree.NextSibling(child) == -1) Fetch(item);
            continue;
        }
        std::vector<std::int32_t>& list = m_children[static_cast<std::size_t>(m_items[i].children)];
        const bool shown = std::any_of(list.begin(), list.end(), [&](std::int32_t c) {
            return m_items[static_cast<std::size_t>(c)].node == child;
        });
        if (shown) continue;
        const int row = static_cast<int>(list.size());
        beginInsertRows(IndexOf(item), row, row);
        m_children[static_cast<std::size_t>(m_items[i].children)].push_back(
            static_cast<std::int32_t>(m_items.size()));
        m_items.push_back({child, item, row, -1, m_items[i].count + 1});
        endInsertRows();
        Resort(item);
    }
}

void BookTreeModel::ChildAboutToBeRemoved(int parentNode, int child)
{
    const int head = m_tree.FirstChild(parentNode);
    if (head == -1) return;
    const std::size_t count = m_items.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (!Alive(i) || m_tree.FirstChild(m_items[i].node) != head) continue;
        const int item = static_cast<int>(i);
        if (m_items[i].children < 0) {
            // Unopened: only a list that empties changes what the view shows (no expander).
            if (head != child) continue;
            Fetch(item);
        }
        std::vector<std::int32_t>& list = m_children[static_cast<std::size_t>(m_items[i].children)];
        const auto at = std::find_if(list.begin(), list.end(), [&](std::int32_t c) {
            return m_items[static_cast<std::size_t>(c)].node == child;
        });
        if (at == list.end()) continue;
        const int row = static_cast<int>(at - list.begin());
        beginRemoveRows(IndexOf(item), row, row);
        const std::int32_t gone = *at;
        list.erase(at);
        for (std::size_t r = static_cast<std::size_t>(row); r < list.size(); ++r)
            m_items[static_cast<std::size_t>(list[r])].row = static_cast<std::int32_t>(r);
        Bury(gone);
        endRemoveRows();
    }
}

void BookTreeModel::Bury(int item)
{
    std::vector<std::int32_t> pending{item};
    while (!pending.empty()) {
        Item& it = m_items[static_cast<std::size_t>(pending.back())];
        pending.pop_back();
        it.row = -1;
        if (it.children < 0) continue;
        const std::vector<std::int32_t>& list = m_children[static_cast<std::size_t>(it.children)];
        pending.insert(pending.end(), list.begin(), list.end());
    }
}

void BookTreeModel::Resort(int item)
{
    const std::vector<std::int32_t>& list =
        m_children[static_cast<std::size_t>(m_items[static_cast<std::size_t>(item)].children)];
    std::vector<std::int32_t> order = list;
    std::vector<std::int32_t> keys;
    keys.reserve(order.size());
    for (std::int32_t child : order) {
        const int node = m_items[static_cast<std::size_t>(child)].node;
        keys.push_back(m_orderByGames ? m_tree.Node(node).Games()
                                      : ItemLikeliness(m_tree, PathOfItem(child)));
    }
    SortSiblings(order, std::move(keys));
    if (order == list) return;

    const QModelIndex parentIndex = IndexOf(item);
    emit layoutAboutToBeChanged({QPersistentModelIndex(parentIndex)},
                                QAbstractItemModel::VerticalSortHint);
    QModelIndexList from, to;
    for (const QModelIndex& index : persistentIndexList()) {
        if (!index.isValid() || m_items[static_cast<std::size_t>(ItemOf(index))].parent != item)
            continue;
        const auto place = std::find(order.begin(), order.end(), ItemOf(index)) - order.begin();
        from.append(index);
        to.append(createIndex(static_cast<int>(place), 0, index.internalId()));
    }
    for (std::size_t row = 0; row < order.size(); ++row)
        m_items[static_cast<std::size_t>(order[row])].row = static_cast<std::int32_t>(row);
    m_children[static_cast<std::size_t>(m_items[static_cast<std::size_t>(item)].children)] =
        std::move(order);
    changePersistentIndexList(from, to);
    emit layoutChanged({QPersistentModelIndex(parentIndex)}, QAbstractItemModel::VerticalSortHint);
}

void BookTreeModel::LabelsChanged()
{
    const QList<int> roles{Qt::DisplayRole, Qt::ToolTipRole, ResultsRole, TranspositionRole};
    const QModelIndex root = RootIndex();
    emit dataChanged(root, root, roles);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const Item& it = m_items[i];
        if (it.children < 0 || !Alive(i)) continue;
        const auto rows =
            static_cast<int>(m_children[static_cast<std::size_t>(it.children)].size());
        if (rows == 0) continue;
        const QModelIndex parentIndex = IndexOf(static_cast<int>(i));
        emit dataChanged(index(0, 0, parentIndex), index(rows - 1, 0, parentIndex), roles);
    }
}

std::size_t BookTreeModel::MemoryBytes() const
{
    std::size_t bytes = sizeof *this + m_items.capacity() * sizeof(Item) +
                        m_children.capacity() * sizeof(std::vector<std::int32_t>);
    for (const auto& list : m_children) bytes += list.capacity() * sizeof(std::int32_t);
    return bytes;
}
