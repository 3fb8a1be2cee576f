#include "app/WeightDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/DialogFields.h"
#include "app/WindowFit.h"

namespace {
struct Field {
    const char* label;
    int group; // 0 PGN, 1 engine, 2 likeliness
    std::int32_t BookOptions::*field;
    bool readOnly;
};
const Field Fields[] = {
    {"Min Games", 0, &BookOptions::pgnMinGames, false},
    {"Win", 0, &BookOptions::pgnWin, false},
    {"Draw", 0, &BookOptions::pgnDraw, false},
    {"Loss", 0, &BookOptions::pgnLoss, false},
    {"Min Games", 1, &BookOptions::engineMinGames, false},
    {"Win", 1, &BookOptions::engineWin, true},
    {"Draw", 1, &BookOptions::engineDraw, true},
    {"Loss", 1, &BookOptions::engineLoss, true},
    {"Relevance (%)", 1, &BookOptions::relevance, false},
    {"Min. rel. weight (%)", 2, &BookOptions::minRelWeight, false},
};
const char* const GroupTitles[] = {"PGN weight settings", "Engine weight settings",
                                   "Likeliness Settings"};
} // namespace

WeightDialog::WeightDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Book options"));
    for (const BookOptionField& f : BookOptionFields) m_values.*f.field = 0;

    QGroupBox* groups[3];
    QGridLayout* grids[3];
    int rows[3] = {0, 0, 0};
    for (int g = 0; g < 3; ++g) {
        groups[g] = new QGroupBox(QString::fromLatin1(GroupTitles[g]), this);
        grids[g] = new QGridLayout(groups[g]);
    }
    for (const Field& f : Fields) {
        auto* edit = new QLineEdit(groups[f.group]);
        // Named as the command line names the option.
        edit->setObjectName(QString::fromLatin1(FindBookOption(f.field)->name));
        if (f.readOnly) MarkReadOnly(edit);
        AddRow(grids[f.group], rows[f.group]++, QString::fromLatin1(f.label), edit);
        // Two fields of each name: the group tells them apart.
        edit->setAccessibleName(edit->accessibleName() + QStringLiteral(" (") +
                                QString::fromLatin1(GroupTitles[f.group]) + QLatin1Char(')'));
        m_rows.append({f.field, edit, f.readOnly});
    }
    // The rows of the groups side by side line up: the shorter group keeps its rows at the
    // top, its spare height below them.
    for (int g = 0; g < 3; ++g) grids[g]->setRowStretch(rows[g], 1);
    AlignLabelColumns({grids[0], grids[1], grids[2]});
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(groups[0]);
    top->addWidget(groups[1]);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(groups[2]);
    layout->addWidget(buttons);
    KeepCaptionWhole(this, layout);
}

void WeightDialog::LoadOptions(const BookOptions& options)
{
    m_values = options;
}

void WeightDialog::StoreOptions(BookOptions& options) const
{
    options = m_values;
}

void WeightDialog::showEvent(QShowEvent* event)
{
    // Values outside their ranges are shown as they are.
    for (const Row& row : m_rows) row.edit->setText(QString::number(m_values.*row.field));
    QDialog::showEvent(event);
}

void WeightDialog::accept()
{
    for (const Row& row : m_rows) {
        if (row.readOnly) continue;
        const BookOptionField* range = FindBookOption(row.field);
        // A refused value stops the reading; the values read before it keep their new values.
        if (!ReadIntField(row.edit, range->min, range->max, m_values.*row.field)) return;
    }
    QDialog::accept();
}
