#pragma once

// Up and down buttons beside an integer edit, as a spin control beside its buddy: a click or
// the arrow keys in the edit step the number by one within a range. The edit stays a plain
// text edit, so what is typed is checked by whoever reads it, not refused while typing.

#include <cstdint>

#include <QWidget>

class QLineEdit;

class SpinButtons : public QWidget {
    Q_OBJECT

public:
    SpinButtons(QLineEdit* buddy, std::int32_t min, std::int32_t max, QWidget* parent = nullptr);

    // Steps the buddy's number (read as far as it is a number; none counts as 0) by delta,
    // clamped to the range, and writes it back without thousands separators.
    void Step(int delta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_buddy;
    std::int32_t m_min, m_max;
};
