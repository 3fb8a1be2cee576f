#include "app/DocSteps.h"

#include <utility>

#include "app/QuarnBibDoc.h"
#include "book/HandMoves.h"
#include "chess/Move.h"

QString StepMoveName(int ply, int move)
{
    const QString text = QString::fromLatin1(MoveText(move).c_str());
    const int number = ply / 2 + 1;
    return ply % 2 == 0 ? QStringLiteral("%1.%2").arg(number).arg(text)
                        : QStringLiteral("%1...%2").arg(number).arg(text);
}

DocStep::DocStep(QuarnBibDoc& doc, const QString& text) : m_doc(doc)
{
    setText(text);
}

void DocStep::Replayed(const SearchPath& item)
{
    m_doc.EndWeightStep();
    if (!item.empty()) emit m_doc.StepItem(item);
}

// Weights

WeightStep::WeightStep(QuarnBibDoc& doc, const QString& text, const SearchPath& item, int node,
                       std::int32_t before, std::int32_t after, int join)
    : DocStep(doc, text), m_item(item), m_node(node), m_before(before), m_after(after),
      m_join(join)
{
}

bool WeightStep::mergeWith(const QUndoCommand* other)
{
    const auto* next = dynamic_cast<const WeightStep*>(other);
    if (!next || next->m_join != m_join || next->m_node != m_node) return false;
    m_after = next->m_after;
    // Typed back to where it started: no step at all.
    setObsolete(m_after == m_before);
    return true;
}

void WeightStep::redo()
{
    m_doc.ApplyManualWeight(m_node, m_after);
    if (Redone()) Replayed(m_item);
}

void WeightStep::undo()
{
    m_doc.ApplyManualWeight(m_node, m_before);
    Replayed(m_item);
}

// Moves added

AddMoveStep::AddMoveStep(QuarnBibDoc& doc, const Position& position, int move,
                         std::int32_t weight, const SearchPath& below)
    : DocStep(doc, QStringLiteral("Add Move ") + StepMoveName(position.ply, move)),
      m_position(position), m_move(move), m_weight(weight), m_below(below)
{
}

void AddMoveStep::redo()
{
    // The document pushes the step only for a move it can add.
    m_child = m_doc.ApplyAddMove(m_position, m_move, m_weight, m_parentNode);
    if (!Redone() || m_below.empty() || m_child == -1) return;
    SearchPath item = m_below;
    item.push_back(m_child);
    ++item[0];
    Replayed(item);
}

void AddMoveStep::undo()
{
    m_doc.ApplyTakeBack(m_parentNode, m_child);
    Replayed(m_below);
}

// Options

OptionsStep::OptionsStep(QuarnBibDoc& doc, const BookOptions& before, const BookOptions& after)
    : DocStep(doc, QStringLiteral("Book Options")), m_before(before), m_after(after)
{
}

void OptionsStep::redo()
{
    m_doc.ApplyOptions(m_after);
    if (Redone()) Replayed({});
}

void OptionsStep::undo()
{
    m_doc.ApplyOptions(m_before);
    Replayed({});
}

// The whole tree

TreeStep::TreeStep(QuarnBibDoc& doc, const QString& text, MoveTree&& replacement)
    : DocStep(doc, text), m_diff(doc.Tree(), replacement), m_replacement(std::move(replacement))
{
    replacement = MoveTree();
}

void TreeStep::redo()
{
    if (!Redone()) {
        m_doc.SwapInTree(std::move(m_replacement)); // leaves it empty
        return;
    }
    m_doc.BeginTreeChange();
    (void)m_diff.ToAfter(m_doc.EditTree()); // the tree is as the undo left it
    m_doc.EndTreeChange();
    Replayed({});
}

void TreeStep::undo()
{
    m_doc.BeginTreeChange();
    (void)m_diff.ToBefore(m_doc.EditTree()); // the tree is as this step left it
    m_doc.EndTreeChange();
    Replayed({});
}

// Moves deleted

DeleteMoveStep::DeleteMoveStep(QuarnBibDoc& doc, const QString& text, const SearchPath& item)
    : DocStep(doc, text), m_item(item)
{
}

void DeleteMoveStep::redo()
{
    m_doc.BeginTreeChange();
    (void)m_doc.EditTree().DeleteMove(m_item, &m_record); // the document tested the item
    m_doc.EndTreeChange();
    // The parent's line, in the numbers of the nodes that stay.
    SearchPath parent(m_item.begin(), m_item.end() - 1);
    --parent[0];
    for (std::size_t i = 1; i < parent.size(); ++i) parent[i] = m_record.NumberAfter(parent[i]);
    (void)Redone();
    Replayed(parent);
}

void DeleteMoveStep::undo()
{
    m_doc.BeginTreeChange();
    (void)m_doc.EditTree().RestoreMove(m_record); // the tree is as the deletion left it
    m_doc.EndTreeChange();
    Replayed(m_item);
}
