#pragma once

// "Book options": the ten weight settings of the book. The document loads the values into the
// dialog, runs it and on OK stores them back. OK checks every typed value against its range,
// in the order of the fields; the engine's win, draw and loss values are shown read-only and
// pass through unchecked (they cannot be corrected here).

#include <QDialog>

#include "book/BookOptions.h"

class QLineEdit;

class WeightDialog : public QDialog {
    Q_OBJECT

public:
    explicit WeightDialog(QWidget* parent = nullptr);

    void LoadOptions(const BookOptions& options);
    void StoreOptions(BookOptions& options) const;

    // The values as the dialog holds them: loaded, and replaced field by field on OK.
    BookOptions m_values;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Row {
        std::int32_t BookOptions::*field;
        QLineEdit* edit;
        bool readOnly;
    };
    QList<Row> m_rows; // in the order the values are read
};
