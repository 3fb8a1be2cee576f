#pragma once

// "Create Polyglot Book": where the Polyglot book (.bin) goes, how deep, the least games of a
// move, whose moves and where the weights come from; the settings of `quarnbook
// export-polyglot`, which writes the same file from them. OK refuses numbers that are not
// integers of 0 or more.

#include <cstdint>

#include <QDialog>
#include <QString>

#include "book/Polyglot.h"

class QButtonGroup;
class QLineEdit;
class QPushButton;

class ExportPolyglotBook : public QDialog {
    Q_OBJECT

public:
    explicit ExportPolyglotBook(QWidget* parent = nullptr);

    QString m_fileName;
    PolyglotOptions m_options;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Browse();

    QLineEdit* m_fileEdit;
    QPushButton* m_browse;
    QLineEdit* m_depthEdit;
    QLineEdit* m_minGamesEdit;
    QButtonGroup* m_sides;    // ids: PolyglotSides
    QButtonGroup* m_weights;  // ids: PolyglotWeights
};
