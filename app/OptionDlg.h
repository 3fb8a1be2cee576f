#pragma once

// "Options" of the board: the piece font (chosen with the font dialog) and the piece letters.
// Only the font name is used by the caller. Cancelling the font dialog keeps the font that was
// there.

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

class OptionDlg : public QDialog {
    Q_OBJECT

public:
    explicit OptionDlg(QWidget* parent = nullptr);

    QString m_fontName;
    QString m_whiteLetters;
    QString m_blackLetters;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ChooseFont();
    void FromControls();
    void ToControls();

    QLineEdit* m_fontEdit;
    QLineEdit* m_whiteEdit;
    QLineEdit* m_blackEdit;
    QPushButton* m_fontButton;
};
