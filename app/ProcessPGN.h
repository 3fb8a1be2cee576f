#pragma once

// "Processing PGN": the modeless import dialog. The document makes it on the first Import PGN
// and shows the same dialog again later; it hides on close and lives until the document goes.
// This version tells the user that the importer is not in the application yet (the command
// line's import does the work today); the interface is the one the document and the view use.

#include <QDialog>

class MoveTree;
class QuarnBibDoc;
class QuarnBibView;

class ProcessPGN : public QDialog {
    Q_OBJECT

public:
    ProcessPGN(QuarnBibDoc& doc, QWidget* parent = nullptr);
    ~ProcessPGN() override;

    // The tree the import starts from (the document's); copied when an import starts.
    void SetTree(const MoveTree* tree) { m_tree = tree; }
    // The view that takes an import over (RebuildTree) when OK is pressed.
    void SetReportView(QuarnBibView* view) { m_view = view; }

private:
    QuarnBibDoc& m_doc;
    const MoveTree* m_tree = nullptr;
    QuarnBibView* m_view = nullptr;
};
