#include "app/DialogFields.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "app/AppMessages.h"
#include "core/IntegerField.h"

namespace {
bool Refuse(QLineEdit* edit, const String& message)
{
    ShowMessage(edit->window(), QString::fromUtf8(message.c_str()));
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    return false;
}
} // namespace

bool ReadIntField(QLineEdit* edit, std::int32_t min, std::int32_t max, std::int32_t& value)
{
    const auto refused = ReadIntegerField(edit->text().toUtf8().constData(), min, max, value);
    return refused ? Refuse(edit, *refused) : true;
}

bool ReadIntField(QLineEdit* edit, std::int32_t& value)
{
    const auto refused = ReadIntegerField(edit->text().toUtf8().constData(), value);
    return refused ? Refuse(edit, *refused) : true;
}

void NameControl(QWidget* control, const QString& labelText)
{
    QString name = labelText;
    name.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    name.remove(QLatin1Char('&'));
    name.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    control->setAccessibleName(name.trimmed());
}

QLabel* LabelFor(QWidget* control, const QString& labelText, QWidget* parent)
{
    auto* label = new QLabel(labelText, parent);
    label->setBuddy(control);
    NameControl(control, labelText);
    return label;
}

void AddRow(QGridLayout* grid, int row, const QString& labelText, QWidget* control)
{
    grid->addWidget(LabelFor(control, labelText, grid->parentWidget()), row, 0);
    grid->addWidget(control, row, 1);
}
