#include "app/LineInput.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/DialogFields.h"
#include "app/WindowFit.h"

LineInput::LineInput(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Enter FEN"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("text"));
    m_edit->setMinimumWidth(480);
    // The caption is the only label the edit has.
    NameControl(m_edit, windowTitle());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
    KeepCaptionWhole(this, layout);
}

void LineInput::showEvent(QShowEvent* event)
{
    m_edit->setText(m_text);
    QDialog::showEvent(event);
}

void LineInput::accept()
{
    m_text = m_edit->text();
    QDialog::accept();
}
