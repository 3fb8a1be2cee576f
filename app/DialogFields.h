#pragma once

// What every dialog shares: reading an integer field on OK (the words come from the model's
// core/IntegerField.h, so the command line refuses the same texts), labels that name the
// control they stand beside, for keyboard users and for assistive technology, and the "..."
// of an output file with its file dialog.

#include <cstdint>

#include <QString>
#include <QStringList>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Reads edit as an integer in [min, max]. A refused text is reported in a message box ("Please
// enter an integer." / "Please enter an integer between MIN and MAX."); the focus then goes to
// the edit with its text selected, and the result is false (value unchanged).
[[nodiscard]] bool ReadIntField(QLineEdit* edit, std::int32_t min, std::int32_t max,
                                std::int32_t& value);
// The same without a range.
[[nodiscard]] bool ReadIntField(QLineEdit* edit, std::int32_t& value);

// Gives control the label's text (without the "&" of its shortcut) as accessible name.
void NameControl(QWidget* control, const QString& labelText);

// A label for control: its buddy (so Alt+letter reaches the control) and its accessible name.
QLabel* LabelFor(QWidget* control, const QString& labelText, QWidget* parent);

// Gives a read-only field the look of one: the window's colour behind its text instead of the
// colour of a field that takes typing, following the palette when it changes.
void MarkReadOnly(QLineEdit* edit);

// Adds "label | control" as a row of grid, the label naming the control.
void AddRow(QGridLayout* grid, int row, const QString& labelText, QWidget* control);

// The "..." beside a file name field (object name "browse", accessible name "Choose file").
QPushButton* BrowseButton(QWidget* parent);
// The file dialog of an output's "...": "Save As" with filters (the first the output's kind)
// and their default suffix, starting at current, or at defaultName for an empty field. An
// existing file is not asked about (the write that follows says what it does with it).
// Returns the absolute name chosen, or "" when the dialog was cancelled.
QString ChooseOutputFile(QWidget* parent, const QString& current, const QStringList& filters,
                         const QString& suffix, const QString& defaultName);
