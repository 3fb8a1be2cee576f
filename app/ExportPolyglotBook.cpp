/*
 * Asks for the output file and the settings of a Polyglot book. The constructor only builds the
 * controls; their values come from m_fileName and m_options when the dialog is shown, and go back
 * there when OK is accepted. The radio buttons carry the numeric values of their enums as group
 * ids, so both directions are plain casts. Number checks, row labels and the file dialog come from
 * the shared dialog field helpers.
 */
#include "app/ExportPolyglotBook.h"

#include <climits>
#include <iterator>

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/DialogFields.h"

ExportPolyglotBook::ExportPolyglotBook(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Create Polyglot Book"));
    // The edits start as children of the dialog; adding them to the grid makes them children of
    // the group box.
    m_fileEdit = new QLineEdit(this);
    m_fileEdit->setObjectName(QStringLiteral("fileName"));
    m_browse = BrowseButton(this);
    connect(m_browse, &QPushButton::clicked, this, &ExportPolyglotBook::Browse);
    m_depthEdit = new QLineEdit(this);
    m_depthEdit->setObjectName(QStringLiteral("depth"));
    m_minGamesEdit = new QLineEdit(this);
    m_minGamesEdit->setObjectName(QStringLiteral("minGames"));
    auto* settings = new QGroupBox(QStringLiteral("Generation Settings"), this);
    auto* grid = new QGridLayout(settings);
    AddRow(grid, 0, QStringLiteral("Filename"), m_fileEdit);
    // AddRow fills columns 0 and 1, which leaves column 2 for the button here and for the depth
    // hint below.
    grid->addWidget(m_browse, 0, 2);
    AddRow(grid, 1, QStringLiteral("Depth (HM)"), m_depthEdit);
    grid->addWidget(new QLabel(QStringLiteral("(Enter 0 for maximum depth)"), settings), 1, 2);
    AddRow(grid, 2, QStringLiteral("Min Games"), m_minGamesEdit);

    // Radio buttons, which read their own texts as names (a combo box reads its value).
    auto* sides = new QGroupBox(QStringLiteral("Side"), this);
    auto* sidesLayout = new QVBoxLayout(sides);
    m_sides = new QButtonGroup(this);
    const QString sideTexts[] = {QStringLiteral("Both sides"), QStringLiteral("White's moves only"),
                                 QStringLiteral("Black's moves only")};
    // The id i must equal the PolyglotSides value the text describes, because showEvent and accept
    // cast between the two. A reordered enum needs sideTexts reordered with it.
    for (int i = 0; i < 3; ++i) {
        auto* button = new QRadioButton(sideTexts[i], sides);
        button->setObjectName(QStringLiteral("side%1").arg(i));
        m_sides->addButton(button, i);
        sidesLayout->addWidget(button);
    }
    // The command line's names of the weightings.
    auto* weights = new QGroupBox(QStringLiteral("Weights"), this);
    auto* weightsLayout = new QVBoxLayout(weights);
    m_weights = new QButtonGroup(this);
    const QString tips[] = {QStringLiteral("The weights of the book, for the moves the qcb keeps"),
                            QStringLiteral("The games through each move"),
                            QStringLiteral("2 x wins + draws, as polyglot make-book weighs"),
                            QStringLiteral("1 for each move polyglot takes")};
    // One index picks the name, the tip and the PolyglotWeights value, so the three must keep the
    // same order, and a new name needs a tip as well.
    for (int i = 0; i < static_cast<int>(std::size(PolyglotWeightNames)); ++i) {
        auto* button = new QRadioButton(QString::fromLatin1(PolyglotWeightNames[i]), weights);
        button->setObjectName(QString::fromLatin1(PolyglotWeightNames[i]));
        button->setToolTip(tips[i]);
        m_weights->addButton(button, i);
        weightsLayout->addWidget(button);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept is virtual, so OK runs the override below, which can keep the dialog open by
    // returning early.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(settings);
    layout->addWidget(sides);
    layout->addWidget(weights);
    layout->addWidget(buttons);
    setMinimumWidth(520);
}

void ExportPolyglotBook::showEvent(QShowEvent* event)
{
    m_fileEdit->setText(m_fileName);
    m_depthEdit->setText(QString::number(m_options.depth));
    m_minGamesEdit->setText(QString::number(m_options.minGames));
    // button() returns null for an id the group does not hold, so m_options must hold one of the
    // values given a button above. Checking one here also means that checkedId in accept finds a
    // selection.
    m_sides->button(static_cast<int>(m_options.sides))->setChecked(true);
    m_weights->button(static_cast<int>(m_options.weights))->setChecked(true);
    QDialog::showEvent(event);
}

void ExportPolyglotBook::Browse()
{
    const QString chosen = ChooseOutputFile(
        this, m_fileEdit->text(),
        {QStringLiteral("Polyglot Books (*.bin)"), QStringLiteral("All Files (*)")},
        QStringLiteral("bin"), QStringLiteral("book.bin"));
    if (chosen.isEmpty()) return;
    // The numbers typed so far stay in their edits.
    m_fileName = chosen;
    m_fileEdit->setText(m_fileName);
}

void ExportPolyglotBook::accept()
{
    // Works on a copy, so that a refusal changes no stored option: with depth 12 and min games
    // "x", the 12 reaches only the copy, and the dialog stays open at the second field. Starting
    // from m_options also keeps any option that has no control here.
    PolyglotOptions options = m_options;
    // The lower bound lets 0 through, which the hint beside the field offers as maximum depth.
    if (!ReadIntField(m_depthEdit, 0, INT_MAX, options.depth)) return;
    if (!ReadIntField(m_minGamesEdit, 0, INT_MAX, options.minGames)) return;
    options.sides = static_cast<PolyglotSides>(m_sides->checkedId());
    options.weights = static_cast<PolyglotWeights>(m_weights->checkedId());
    m_options = options;
    m_fileName = m_fileEdit->text();
    QDialog::accept();
}
