/*
 * Shows the Markdown help from the application's resources in a text browser with a Close button.
 */
#include "app/HelpDlg.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/AppIcons.h"

HelpDlg::HelpDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Quarn Book Builder Help"));
    auto* text = new QTextBrowser(this);
    text->setObjectName(QStringLiteral("helpText"));
    text->setAccessibleName(QStringLiteral("Help text"));
    // Without this a click on a link would make the browser leave the help text for the link's
    // target.
    text->setOpenLinks(false);
    text->setMarkdown(Text());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(buttons);
    // About 90 characters by 40 lines of the font.
    const QFontMetrics fm = fontMetrics();
    resize(90 * fm.averageCharWidth(), 40 * fm.lineSpacing());
}

QString HelpDlg::Text()
{
    // Must come before the open, as a path with ":/" is looked up among the resources. If the file
    // cannot be opened, the text is empty.
    EnsureAppResources();
    QFile file(QStringLiteral(":/quarnbib/help.md"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}
