#include "app/AboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/AppIcons.h"
#include "app/WindowFit.h"

AboutDlg::AboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Info about Quarn Book Creator"));
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon().pixmap(48, 48));
    icon->setAccessibleName(QStringLiteral("Quarn Book Creator icon"));
    auto* text = new QLabel(QStringLiteral("Quarn Book Creator Version 0.8"), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    KeepCaptionWhole(this, layout);
}
