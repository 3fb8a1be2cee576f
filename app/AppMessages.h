#pragma once

// The message boxes of the application: a message with an OK button and no icon, titled with
// the application's name, and the question whether to save a modified book.

#include <QMessageBox>
#include <QString>

class QWidget;

// Shows text modally; returns when the user has pressed OK.
void ShowMessage(QWidget* parent, const QString& text);

// Asks "Save changes to NAME?" with Save, Discard and Cancel; returns the button chosen
// (Cancel for the close box and Escape).
QMessageBox::StandardButton AskToSave(QWidget* parent, const QString& documentName);

// Asks text with Yes and No, No the default (the answer that changes nothing); returns true
// for Yes. Escape and the close box answer No.
bool AskYesNo(QWidget* parent, const QString& text);

// Asks whether the games imported and not taken over go into the book before the application
// closes, with Yes, No and Cancel; returns the button chosen (Cancel for the close box and
// Escape).
QMessageBox::StandardButton AskToTakeOverImport(QWidget* parent);

// Asks "Delete MOVE? It was played in N games, which leave the book with it." with Delete
// and Cancel (Cancel the default, and for Escape and the close box); returns true for Delete.
bool AskToDeleteMove(QWidget* parent, const QString& move, int games);
