#pragma once

// "Enter FEN": one line of text, read after OK.

#include <QDialog>
#include <QString>

class QLineEdit;

class LineInput : public QDialog {
    Q_OBJECT

public:
    explicit LineInput(QWidget* parent = nullptr);

    QString m_text;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_edit;
};
