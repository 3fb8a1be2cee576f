#include "app/DialogFields.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include "app/AppMessages.h"
#include "app/QtText.h"
#include "core/IntegerField.h"

namespace {
// Keeps a read-only field's background at the window's colour of the palette in force.
class ReadOnlyLook : public QObject {
public:
    explicit ReadOnlyLook(QLineEdit* edit) : QObject(edit), m_edit(edit) { Apply(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_edit && event->type() == QEvent::ApplicationPaletteChange) Apply();
        return QObject::eventFilter(watched, event);
    }

private:
    void Apply()
    {
        QPalette palette = m_edit->palette();
        const QPalette application = QApplication::palette(m_edit);
        for (const QPalette::ColorGroup group :
             {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setBrush(group, QPalette::Base, application.brush(group, QPalette::Window));
        m_edit->setPalette(palette);
    }

    QLineEdit* m_edit;
};

bool Refuse(QLineEdit* edit, const String& message)
{
    ShowMessage(edit->window(), Qs(message));
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    return false;
}
} // namespace

bool ReadIntField(QLineEdit* edit, std::int32_t min, std::int32_t max, std::int32_t& value)
{
    const auto refused = ReadIntegerField(FromQs(edit->text()).c_str(), min, max, value);
    return refused ? Refuse(edit, *refused) : true;
}

bool ReadIntField(QLineEdit* edit, std::int32_t& value)
{
    const auto refused = ReadIntegerField(FromQs(edit->text()).c_str(), value);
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

void MarkReadOnly(QLineEdit* edit)
{
    edit->setReadOnly(true);
    auto* look = new ReadOnlyLook(edit);
    edit->installEventFilter(look);
}

QPushButton* BrowseButton(QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("..."), parent);
    button->setObjectName(QStringLiteral("browse"));
    NameControl(button, QStringLiteral("Choose file"));
    return button;
}

QString ChooseOutputFile(QWidget* parent, const QString& current, const QStringList& filters,
                         const QString& suffix, const QString& defaultName)
{
    QFileDialog dialog(parent, QStringLiteral("Save As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(current.isEmpty() ? defaultName : current);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
}
