#include "app/ExportQuarnBook.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/DialogFields.h"
#include "app/QtText.h"
#include "app/WindowFit.h"
#include "book/QcbHeader.h"

ExportQuarnBook::ExportQuarnBook(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Export as Quarn Compressed Book (qcb) File"));
    m_fileEdit = new QLineEdit(this);
    m_fileEdit->setObjectName(QStringLiteral("fileName"));
    // Room for a path; the window's own least size stays the layout's, which grows with the
    // font.
    m_fileEdit->setMinimumWidth(300);
    m_depthEdit = new QLineEdit(this);
    m_depthEdit->setObjectName(QStringLiteral("depth"));
    m_amountEdit = new QLineEdit(this);
    m_amountEdit->setObjectName(QStringLiteral("moveAmount"));
    MarkReadOnly(m_amountEdit);
    m_authorEdit = new QLineEdit(this);
    m_authorEdit->setObjectName(QStringLiteral("author"));
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("bookName"));
    m_versionEdit = new QLineEdit(this);
    m_versionEdit->setObjectName(QStringLiteral("version"));
    m_browse = BrowseButton(this);
    connect(m_browse, &QPushButton::clicked, this, &ExportQuarnBook::Browse);

    auto* settings = new QGroupBox(QStringLiteral("Generation Settings"), this);
    auto* settingsGrid = new QGridLayout(settings);
    QGridLayout* grid = settingsGrid;
    AddRow(grid, 0, QStringLiteral("Filename"), m_fileEdit);
    grid->addWidget(m_browse, 0, 2);
    AddRow(grid, 1, QStringLiteral("QCB Depth (HM)"), m_depthEdit);
    grid->addWidget(new QLabel(QStringLiteral("(Enter 0 for maximum depth)"), settings), 1, 2);

    auto* calculated = new QGroupBox(QStringLiteral("Calculated file information"), this);
    auto* calculatedGrid = new QGridLayout(calculated);
    grid = calculatedGrid;
    AddRow(grid, 0, QStringLiteral("Move Amount"), m_amountEdit);

    auto* info = new QGroupBox(QStringLiteral("Book file information"), this);
    auto* infoGrid = new QGridLayout(info);
    grid = infoGrid;
    AddRow(grid, 0, QStringLiteral("Book Author"), m_authorEdit);
    AddRow(grid, 1, QStringLiteral("Book name"), m_nameEdit);
    AddRow(grid, 2, QStringLiteral("Book Version"), m_versionEdit);

    // The fields of the three groups stand in one column.
    AlignLabelColumns({settingsGrid, calculatedGrid, infoGrid});
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(settings);
    layout->addWidget(calculated);
    layout->addWidget(info);
    layout->addWidget(buttons);
    KeepCaptionWhole(this, layout);
}

void ExportQuarnBook::TextsFromControls()
{
    m_fileName = m_fileEdit->text();
    m_author = m_authorEdit->text();
    m_bookName = m_nameEdit->text();
    m_version = m_versionEdit->text();
}

void ExportQuarnBook::TextsToControls()
{
    m_fileEdit->setText(m_fileName);
    m_authorEdit->setText(m_author);
    m_nameEdit->setText(m_bookName);
    m_versionEdit->setText(m_version);
}

void ExportQuarnBook::showEvent(QShowEvent* event)
{
    TextsToControls();
    m_amountEdit->setText(QString::number(m_moveAmount));
    m_depthEdit->setText(QString::number(m_depth));
    QDialog::showEvent(event);
}

void ExportQuarnBook::Browse()
{
    const QString chosen = ChooseOutputFile(
        this, m_fileEdit->text(),
        {QStringLiteral("Quarn Book Files (*.qcb)"), QStringLiteral("All Files (*)")},
        QStringLiteral("qcb"), QStringLiteral("quarn.qcb"));
    if (!chosen.isEmpty()) ChooseFile(chosen);
}

void ExportQuarnBook::ChooseFile(const QString& fileName)
{
    TextsFromControls();
    m_fileName = QFileInfo(fileName).absoluteFilePath();
    // A new file has no header to offer; only an existing one is read.
    if (QFileInfo(m_fileName).isFile()) {
        QcbHeader header{FromQs(m_author), FromQs(m_bookName), FromQs(m_version)};
        String error;
        // A header that stops early keeps what was read until then; nothing is reported.
        (void)ReadQcbHeader(FileNameOf(m_fileName), header, error);
        m_author = Qs(header.author);
        m_bookName = Qs(header.name);
        m_version = Qs(header.version);
    }
    TextsToControls();
}

void ExportQuarnBook::accept()
{
    TextsFromControls();
    if (!ReadIntField(m_depthEdit, m_depth)) return;
    QDialog::accept();
}
