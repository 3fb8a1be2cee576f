#pragma once

// "Generates FEN File": the file of the FEN list, its depth in half-moves (0 to 500) and the
// minimum number of games of a position in it (0 to 1000000). OK refuses numbers outside
// their ranges; the file name is not checked here.

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

class GenFEN : public QDialog {
    Q_OBJECT

public:
    explicit GenFEN(QWidget* parent = nullptr);

    std::int32_t m_depth = 0;
    QString m_fileName;
    std::int32_t m_minGames = 0;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Browse();

    QLineEdit* m_fileEdit;
    QLineEdit* m_depthEdit;
    QLineEdit* m_minGamesEdit;
    QPushButton* m_browse;
};
