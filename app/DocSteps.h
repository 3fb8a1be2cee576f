#pragma once

// The steps of the document's undo stack: one class per kind of edit. A step makes its change
// when it is pushed (its first redo) and takes it back when undone, each time through the
// document's own announced changes, so that the view follows an undone step as it follows
// any edit. A step finds the tree as it left it: every change of the tree is a step or empties
// the stack.

#include <cstdint>

#include <QString>
#include <QUndoCommand>

#include "book/BookOptions.h"
#include "book/MoveTree.h"
#include "book/TreeDiff.h"
#include "chess/Position.h"

class QuarnBibDoc;

// The move that ply plies after the start leads to, as the steps name it: "1.e2e4" for a
// move of White, "1...e7e5" for one of Black.
QString StepMoveName(int ply, int move);

// What every step shares: its document, and the item it names for the view when it is undone
// or redone (not when it is first made: the user is looking at it then).
class DocStep : public QUndoCommand {
public:
    DocStep(QuarnBibDoc& doc, const QString& text);

protected:
    // After an undo or a later redo: a weight being typed ends, and the view selects item
    // (nothing when it is empty).
    void Replayed(const SearchPath& item);
    // True from the second redo on.
    bool Redone() { return m_pushed ? true : (m_pushed = true, false); }

    QuarnBibDoc& m_doc;

private:
    bool m_pushed = false;
};

// A node's manualWeight from before to after: a weight typed or stepped (steps of one typing
// join), Calculate Weight, a correction set back.
class WeightStep : public DocStep {
public:
    // join: steps with the same number (not -1) for the same node join into one.
    WeightStep(QuarnBibDoc& doc, const QString& text, const SearchPath& item, int node,
               std::int32_t before, std::int32_t after, int join);
    int id() const override { return m_join == -1 ? -1 : 1; }
    bool mergeWith(const QUndoCommand* other) override;
    void redo() override;
    void undo() override;

private:
    SearchPath m_item;
    int m_node;
    std::int32_t m_before, m_after;
    int m_join;
};

// A move added by hand below the node of position; undone by taking the node back.
class AddMoveStep : public DocStep {
public:
    // below: the item the move is added under (may be empty).
    AddMoveStep(QuarnBibDoc& doc, const Position& position, int move, std::int32_t weight,
                const SearchPath& below);
    void redo() override;
    void undo() override;
    // The node added.
    int Child() const { return m_child; }

private:
    Position m_position;
    int m_move;
    std::int32_t m_weight;
    SearchPath m_below;
    int m_parentNode = -1;
    int m_child = -1;
};

// The book options from before to after.
class OptionsStep : public DocStep {
public:
    OptionsStep(QuarnBibDoc& doc, const BookOptions& before, const BookOptions& after);
    void redo() override;
    void undo() override;

private:
    BookOptions m_before, m_after;
};

// The whole tree replaced: made by putting the new tree in place, undone and redone in place
// by what separates the two.
class TreeStep : public DocStep {
public:
    // replacement is taken (left empty) when the step is made.
    TreeStep(QuarnBibDoc& doc, const QString& text, MoveTree&& replacement);
    void redo() override;
    void undo() override;
    const TreeDiff& Diff() const { return m_diff; }

private:
    TreeDiff m_diff;
    MoveTree m_replacement; // until the first redo
};

// A move deleted with everything only it reaches (Delete Move); undone by putting back what
// the deletion recorded. Both renumber the nodes: the view is rebuilt and shows the item of
// the step (the move's parent after the deletion, the move after the undo).
class DeleteMoveStep : public DocStep {
public:
    DeleteMoveStep(QuarnBibDoc& doc, const QString& text, const SearchPath& item);
    void redo() override;
    void undo() override;
    const DeletedMove& Record() const { return m_record; }

private:
    SearchPath m_item;
    DeletedMove m_record;
};
