#include "app/OptionDlg.h"

#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/DialogFields.h"
#include "app/WindowFit.h"

OptionDlg::OptionDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Options"));
    m_fontEdit = new QLineEdit(this);
    m_fontEdit->setObjectName(QStringLiteral("pieceFont"));
    m_whiteEdit = new QLineEdit(this);
    m_whiteEdit->setObjectName(QStringLiteral("whiteLetters"));
    m_blackEdit = new QLineEdit(this);
    m_blackEdit->setObjectName(QStringLiteral("blackLetters"));
    m_fontButton = new QPushButton(QStringLiteral("..."), this);
    m_fontButton->setObjectName(QStringLiteral("chooseFont"));
    NameControl(m_fontButton, QStringLiteral("Choose piece font"));
    connect(m_fontButton, &QPushButton::clicked, this, &OptionDlg::ChooseFont);

    auto* grid = new QGridLayout;
    AddRow(grid, 0, QStringLiteral("Piece font"), m_fontEdit);
    grid->addWidget(m_fontButton, 0, 2);
    AddRow(grid, 1, QStringLiteral("White Piece Letters"), m_whiteEdit);
    AddRow(grid, 2, QStringLiteral("Black Piece Letters"), m_blackEdit);
    int row = 3;
    // The colours cannot be chosen yet: their buttons are there, and visibly disabled.
    for (const char* label :
         {"White Piece Color", "Black  Piece Color", "White Square Color", "Black Square Color"}) {
        auto* button = new QPushButton(QStringLiteral("..."), this);
        button->setEnabled(false);
        AddRow(grid, row++, QString::fromLatin1(label), button);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    KeepCaptionWhole(this, layout);
}

void OptionDlg::FromControls()
{
    m_fontName = m_fontEdit->text();
    m_whiteLetters = m_whiteEdit->text();
    m_blackLetters = m_blackEdit->text();
}

void OptionDlg::ToControls()
{
    m_fontEdit->setText(m_fontName);
    m_whiteEdit->setText(m_whiteLetters);
    m_blackEdit->setText(m_blackLetters);
}

void OptionDlg::showEvent(QShowEvent* event)
{
    ToControls();
    QDialog::showEvent(event);
}

void OptionDlg::ChooseFont()
{
    FromControls();
    bool chosen = false;
    const QFont font =
        QFontDialog::getFont(&chosen, QFont(m_fontName), this, QStringLiteral("Font"));
    if (chosen) m_fontName = font.family();
    ToControls();
}

void OptionDlg::accept()
{
    FromControls();
    QDialog::accept();
}
