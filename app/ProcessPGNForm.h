#pragma once

// The controls of "Processing PGN" and their layout: what the dialog shows, apart from what it
// does (ProcessPGN). The controls are made in the order of the layout, which is also the
// order in which the keyboard and assistive technology reach them; each has an object name
// ("fileList", "loadDepth", "import", ...), by which the tests find it.

class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

struct ProcessPGNForm {
    // Makes the controls as children of dialog, laid out in it.
    void Build(QDialog* dialog);

    // The progress bar counts thousandths of the input.
    static constexpr int ProgressSteps = 1000;

    QLineEdit* fileEdit = nullptr;
    QPushButton* browse = nullptr;
    QLineEdit* loadDepthEdit = nullptr;
    QLineEdit* minDepthEdit = nullptr;
    QLineEdit* gameLimitEdit = nullptr;
    QLineEdit* engineEdit = nullptr;
    QCheckBox* onlyEnginesBox = nullptr;
    QPushButton* scanButton = nullptr;
    QLabel* scanLine = nullptr;
    QListWidget* found = nullptr;
    QPushButton* add = nullptr;
    QPushButton* remove = nullptr;
    QPushButton* addAll = nullptr;
    QPushButton* removeAll = nullptr;
    QListWidget* chosen = nullptr;
    QRadioButton* loadAll = nullptr;
    QRadioButton* oneSide = nullptr;
    QRadioButton* bothSides = nullptr;
    // "More filters"
    QLineEdit* minEloEdit = nullptr;
    QLineEdit* maxEloEdit = nullptr;
    QLineEdit* minAverageEloEdit = nullptr;
    QCheckBox* keepUnratedBox = nullptr;
    QLineEdit* fromEdit = nullptr;
    QLineEdit* toEdit = nullptr;
    QLineEdit* eventEdit = nullptr;
    QLineEdit* siteEdit = nullptr;
    // One for each class a time control filter can name, in the order of TimeClass.
    QCheckBox* timeClassBoxes[5] = {};
    QCheckBox* keepUnknownTimeBox = nullptr;
    QCheckBox* decisiveBox = nullptr;
    QCheckBox* noDuplicatesBox = nullptr;
    QPlainTextEdit* information = nullptr;
    QLineEdit* gamesEdit = nullptr;
    QLineEdit* successfulEdit = nullptr;
    QLineEdit* skippedEdit = nullptr;
    QLineEdit* filteredEdit = nullptr;
    QLineEdit* errorsEdit = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* paceLine = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* import = nullptr;
    QPushButton* stop = nullptr;
};
