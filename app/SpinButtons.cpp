#include "app/SpinButtons.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>

SpinButtons::SpinButtons(QLineEdit* buddy, std::int32_t min, std::int32_t max, QWidget* parent)
    : QWidget(parent), m_buddy(buddy), m_min(min), m_max(max)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QString name = buddy->accessibleName();
    for (int delta : {1, -1}) {
        auto* button = new QToolButton(this);
        button->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedHeight(buddy->sizeHint().height() / 2);
        button->setAccessibleName(
            (delta > 0 ? QStringLiteral("Increase ") : QStringLiteral("Decrease ")) + name);
        connect(button, &QToolButton::clicked, this, [this, delta] { Step(delta); });
        layout->addWidget(button);
    }
    buddy->installEventFilter(this);
}

void SpinButtons::Step(int delta)
{
    // Read like "%ld": blanks, a sign and digits; the rest is ignored.
    const long value = std::strtol(m_buddy->text().toLatin1().constData(), nullptr, 10);
    long next = value + delta;
    if (next < m_min) next = m_min;
    if (next > m_max) next = m_max;
    m_buddy->setText(QString::number(next));
}

bool SpinButtons::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_buddy && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
