#include "app/GenFEN.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/DialogFields.h"
#include "app/WindowFit.h"

GenFEN::GenFEN(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Generates FEN File"));
    m_fileEdit = new QLineEdit(this);
    m_fileEdit->setObjectName(QStringLiteral("fileName"));
    // Room for a path; the window's own least size stays the layout's.
    m_fileEdit->setMinimumWidth(340);
    m_depthEdit = new QLineEdit(this);
    m_depthEdit->setObjectName(QStringLiteral("depth"));
    m_minGamesEdit = new QLineEdit(this);
    m_minGamesEdit->setObjectName(QStringLiteral("minGames"));
    m_browse = BrowseButton(this);
    connect(m_browse, &QPushButton::clicked, this, &GenFEN::Browse);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_fileEdit);
    fileRow->addWidget(m_browse);
    auto* infos = new QGroupBox(QStringLiteral("File Infos"), this);
    auto* grid = new QGridLayout(infos);
    AddRow(grid, 0, QStringLiteral("Depth (HM)"), m_depthEdit);
    AddRow(grid, 1, QStringLiteral("Min. Games"), m_minGamesEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelFor(m_fileEdit, QStringLiteral("Filename"), this));
    layout->addLayout(fileRow);
    layout->addWidget(infos);
    layout->addWidget(buttons);
    KeepCaptionWhole(this, layout);
}

void GenFEN::showEvent(QShowEvent* event)
{
    m_depthEdit->setText(QString::number(m_depth));
    m_fileEdit->setText(m_fileName);
    m_minGamesEdit->setText(QString::number(m_minGames));
    QDialog::showEvent(event);
}

void GenFEN::Browse()
{
    const QString chosen = ChooseOutputFile(
        this, m_fileEdit->text(),
        {QStringLiteral("FEN Files (*.FEN)"), QStringLiteral("All Files (*)")},
        QStringLiteral("FEN"), QStringLiteral("Start.FEN"));
    if (chosen.isEmpty()) return;
    // The numbers typed so far stay in their edits.
    m_fileName = chosen;
    m_fileEdit->setText(m_fileName);
}

void GenFEN::accept()
{
    if (!ReadIntField(m_depthEdit, 0, 500, m_depth)) return;
    m_fileName = m_fileEdit->text();
    if (!ReadIntField(m_minGamesEdit, 0, 1000000, m_minGames)) return;
    QDialog::accept();
}
