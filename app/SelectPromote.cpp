#include "app/SelectPromote.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>

SelectPromote::SelectPromote(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select Piece"));
    struct Choice {
        const char* text;
        int value; // added to the colour: the white piece codes
    };
    const Choice choices[] = {{"Queen", 9}, {"Rook", 7}, {"Bishop", 5}, {"Knight", 3}};
    auto* layout = new QHBoxLayout(this);
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(QString::fromLatin1(choices[i].text), this);
        button->setObjectName(QString::fromLatin1(choices[i].text).toLower());
        // The form's 37 by 32 dialog units, or the room the piece's name needs in a larger
        // font.
        const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        const int text = button->fontMetrics().horizontalAdvance(button->text());
        button->setMinimumSize(std::max(56, text + 2 * frame + 8), 52);
        button->setAutoDefault(true);
        const int value = choices[i].value;
        connect(button, &QPushButton::clicked, this, [this, value] {
            m_piece += value;
            QDialog::accept();
        });
        layout->addWidget(button);
        if (i == 0) button->setDefault(true);
    }
}
