#include "app/ProcessPGN.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

ProcessPGN::ProcessPGN(QuarnBibDoc& doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Processing PGN"));
    setModal(false);
    auto* text = new QLabel(
        QStringLiteral("Importing PGN games in the application is coming in the next version.\n"
                       "Until then, import with the command line:\n"
                       "    quarnbook import BOOK GAMES.pgn\n"
                       "and open the book here."),
        this);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Closing hides the dialog; the document keeps it for the next Import PGN.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(buttons);
}

ProcessPGN::~ProcessPGN() = default;
