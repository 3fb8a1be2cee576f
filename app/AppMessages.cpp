#include "app/AppMessages.h"

#include <QPushButton>
#include <QApplication>

#include "app/WindowFit.h"

void ShowMessage(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok,
                    parent);
    KeepCaptionWhole(&box, box.layout());
    box.exec();
}

namespace {
// Asks text with the buttons yes, no and Cancel, yes the default; returns yes or no as chosen,
// Cancel for Cancel, Escape and the close box.
QMessageBox::StandardButton AskWithCancel(QWidget* parent, const QString& text,
                                          QMessageBox::StandardButton yes,
                                          QMessageBox::StandardButton no)
{
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), text,
                    yes | no | QMessageBox::Cancel, parent);
    box.setDefaultButton(yes);
    KeepCaptionWhole(&box, box.layout());
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    if (answer == yes || answer == no) return static_cast<QMessageBox::StandardButton>(answer);
    return QMessageBox::Cancel;
}
} // namespace

bool AskYesNo(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    KeepCaptionWhole(&box, box.layout());
    return box.exec() == QMessageBox::Yes;
}

QMessageBox::StandardButton AskToTakeOverImport(QWidget* parent)
{
    return AskWithCancel(parent,
                         QStringLiteral("The imported games have not been taken over into the "
                                        "book. Take them over?"),
                         QMessageBox::Yes, QMessageBox::No);
}

QMessageBox::StandardButton AskToSave(QWidget* parent, const QString& documentName)
{
    return AskWithCancel(parent, QStringLiteral("Save changes to %1?").arg(documentName),
                         QMessageBox::Save, QMessageBox::Discard);
}

bool AskToDeleteMove(QWidget* parent, const QString& move, int games)
{
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(),
                    QStringLiteral("Delete %1? It was played in %2 games, which leave the book "
                                   "with it.")
                        .arg(move)
                        .arg(games),
                    QMessageBox::NoButton, parent);
    QPushButton* remove = box.addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    KeepCaptionWhole(&box, box.layout());
    box.exec();
    return box.clickedButton() == remove;
}
