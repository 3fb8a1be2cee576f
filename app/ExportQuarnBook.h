#pragma once

// "Export as Quarn Compressed Book (qcb) File": where the engine's book goes, how deep, and the
// three texts of its header; it shows how many moves the tree holds. Choosing an existing
// book with "..." reads its header texts back into the dialog. OK refuses a depth that is not
// an integer; nothing else is checked.

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

class ExportQuarnBook : public QDialog {
    Q_OBJECT

public:
    explicit ExportQuarnBook(QWidget* parent = nullptr);

    QString m_fileName;
    std::int32_t m_moveAmount = 0;
    QString m_author;
    QString m_bookName;
    QString m_version;
    std::int32_t m_depth = 0; // half-moves; 0 for the whole tree

    // Takes fileName as the chosen book file (what "..." does after its file dialog): the
    // typed texts are kept, and the header of an existing book replaces the three texts as
    // far as it can be read.
    void ChooseFile(const QString& fileName);

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Browse();
    void TextsFromControls();
    void TextsToControls();

    QLineEdit* m_fileEdit;
    QLineEdit* m_depthEdit;
    QLineEdit* m_amountEdit;
    QLineEdit* m_authorEdit;
    QLineEdit* m_nameEdit;
    QLineEdit* m_versionEdit;
    QPushButton* m_browse;
};
