#pragma once

// "Quarn Book Builder Help": what the labels, the book options, the import filters, the files
// and the keys mean, shown in the application (no browser needed). The text is the resource
// help.md, which the README holds too.

#include <QDialog>

class HelpDlg : public QDialog {
    Q_OBJECT

public:
    explicit HelpDlg(QWidget* parent = nullptr);

    // The help text (Markdown).
    static QString Text();
};
