#pragma once

// "Info about Quarn Book Creator": the program's name and version beside its icon.

#include <QDialog>

class AboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit AboutDlg(QWidget* parent = nullptr);
};
