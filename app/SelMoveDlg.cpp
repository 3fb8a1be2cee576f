#include "app/SelMoveDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/AppMessages.h"
#include "app/DialogFields.h"
#include "app/QtText.h"
#include "app/SpinButtons.h"
#include "app/WindowFit.h"
#include "core/TextError.h"

SelMoveDlg::SelMoveDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Add Child Move"));
    m_position.SetStart();
    m_moveEdit = new QLineEdit(this);
    m_moveEdit->setObjectName(QStringLiteral("move"));
    m_weightEdit = new QLineEdit(this);
    m_weightEdit->setObjectName(QStringLiteral("weight"));
    auto* grid = new QGridLayout;
    AddRow(grid, 0, QStringLiteral("Move"), m_moveEdit);
    AddRow(grid, 1, QStringLiteral("Weight"), m_weightEdit);
    grid->addWidget(new SpinButtons(m_weightEdit, 0, 100000, this), 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    KeepCaptionWhole(this, layout);
}

void SelMoveDlg::showEvent(QShowEvent* event)
{
    m_moveEdit->setText(m_move);
    m_weightEdit->setText(QString::number(m_weight));
    QDialog::showEvent(event);
}

void SelMoveDlg::accept()
{
    m_move = m_moveEdit->text();
    try {
        const Position copy = m_position;
        (void)copy.ReadSAN(FromQs(m_move));
    } catch (const TextError& e) {
        ShowMessage(this, Decode(e.text));
        m_moveEdit->setFocus(Qt::OtherFocusReason);
        m_moveEdit->selectAll();
        return;
    }
    if (!ReadIntField(m_weightEdit, m_weight)) return;
    QDialog::accept();
}
