#pragma once

// "Add Child Move": a move typed in SAN at the selected position, and the weight it gets. OK
// refuses a move the SAN reader does not accept (its message is shown; the move text is
// selected for correcting) and a weight that is not an integer.

#include <QDialog>
#include <QString>

#include "chess/Position.h"

class QLineEdit;

class SelMoveDlg : public QDialog {
    Q_OBJECT

public:
    explicit SelMoveDlg(QWidget* parent = nullptr);

    QString m_move;      // the SAN text, read again by the caller after OK
    Position m_position; // where the move is played; the start position unless set
    std::int32_t m_weight = 10;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_moveEdit;
    QLineEdit* m_weightEdit;
};
