#pragma once

// "Processing PGN": the modeless import dialog. The document makes it on the first Import PGN
// and shows the same dialog again later with the values it held; OK and Cancel only hide it.
//
// The user picks PGN files and the filters, may scan the files for player names and choose
// players, and presses Import: the filter (PGNFilter) reads the games on its worker thread
// into a working tree of their own, which starts empty, while the dialog shows the counters,
// the error reports and how far the run has come. Runs add up in the working tree until OK
// hands it to whoever made the dialog (the document, which adds the games to the book as it
// is then; the book may have changed meanwhile) or Cancel throws it away. The dialog knows
// nothing of the document or the view.
//
// The layout is ProcessPGNForm's; the run and the scan are in ProcessPGNRun.cpp.
//
// The worker reaches the dialog only through its notifications, delivered on this thread.
// Each run has its own number; what arrives from a run that has been cancelled, taken over
// or followed by another is dropped.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QUrl>

#include "app/ProcessPGNForm.h"
#include "core/String.h"
#include "pgn/ImportQueue.h"
#include "pgn/ImportSettings.h"

class MoveTree;
class PGNFilter;
class QListWidget;
class QTimer;

class ProcessPGN : public QDialog {
    Q_OBJECT

public:
    // Receives the working tree when OK (or the end of the application) takes an import over:
    // the games imported, as a book of their own, which the receiver adds to its book
    // (MoveTree::Merge gives what importing them into the book gives). The tree is the
    // receiver's to keep.
    using TakeOverTree = std::function<void(MoveTree&& games)>;

    explicit ProcessPGN(TakeOverTree takeOver, QWidget* parent = nullptr);
    // Stops a scan and a run that are still going, waiting for their threads, first.
    ~ProcessPGN() override;

    // The import command. Unless a run is going, the working tree becomes an empty one (games
    // imported and not taken over with OK are discarded) and the dialog is Ready; while a run
    // is going nothing changes.
    void Restart();
    // The book the games were imported for has gone: a scan and a run are stopped and the
    // working tree is thrown away (Hidden); the dialog stays on screen if it was.
    void Discard();

    // Where the import stands; the buttons Import, Stop Import and OK follow it.
    //   Hidden     no working tree (before the import command, after OK and Cancel)
    //   Ready      a working tree and no run: Import and OK enabled
    //   Importing  a run is going: only Stop Import enabled
    //   Stopped    the run was stopped, its end not yet delivered: Import enabled
    enum class State { Hidden, Ready, Importing, Stopped };
    State ImportState() const { return m_state; }
    bool IsScanning() const { return m_scan != nullptr; }
    // The working tree, or nullptr in the Hidden state. Read it only while no run is going.
    const MoveTree* WorkingTree() const;

    // Stops a run that is going and waits for its worker (the application is closing); the
    // working tree stays. Does nothing otherwise.
    void StopImport();

    // True when the working tree holds games that were imported and not taken over with OK
    // (a run going counts once it has read a game).
    bool HoldsImportedGames() const;
    // The book is closing and the user wants the imported games: stops a run that is going
    // and hands the working tree over as OK does.
    void TakeOverImportedGames();

    // The dialog's values, exchanged with the controls in this order when the dialog reads
    // (ReadFields) or shows (ShowFields) them. A number that is not accepted stops the reading
    // at its control; the action that read goes on with the values read so far.
    std::int32_t m_games = 0;
    std::int32_t m_successful = 0;
    std::int32_t m_errors = 0;
    QString m_fileList; // the PGN files, names separated by ";"
    // The settings of the next run: load depth, game limit, engine name, only engine games,
    // the player filter, min game depth, then the more filters. Its files and players are
    // taken from the file list and "Use games from players:" at Import.
    ImportSettings m_settings;
    std::int32_t m_skipped = 0;
    std::int32_t m_filtered = 0;

    // The longest file list the file dialog and drops may give, in characters.
    static constexpr int MaxFileListLength = 32767;

    // True when name is what the file dialog lists as PGN (plain or compressed).
    static bool IsPgnFileName(const QString& name);
    // Adds the PGN files among the dropped local files (on this dialog or the main window) to
    // the file list; false when none of them is one.
    bool AddDroppedFiles(const QList<QUrl>& urls);

signals:
    // A notification of the current run has been handled (ImportProgress, ImportFinished or
    // ImportError); emitted on the dialog's thread, after the display was brought up to date.
    void ImportNotified(int message);
    // The player scan has ended and "Found players:" holds its names.
    void ScanFinished();

public slots:
    // OK: with a working tree and no run, hands the tree over and hides.
    void accept() override;
    // Cancel, Escape and the close box: stops a scan and a run, throws the working tree away
    // and hides.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class RunQueue;
    class PlayerScan;

    // Controls and fields
    void ConnectControls();
    bool ReadFields();
    void ShowFields();
    void ShowCounters();
    void SetState(State state);
    void UpdateControls();
    void AddFiles(const QStringList& names, bool replace);

    // Commands
    void OnBrowse();
    void OnScan();
    void OnImport();
    void OnStopImport();
    void MoveSelected(QListWidget* from, QListWidget* to);
    void MoveAll(QListWidget* from, QListWidget* to);
    void InsertName(QListWidget* list, const QByteArray& name);
    // The names of "Use games from players:", in list order, as the filter compares them.
    std::vector<String> ChosenPlayers() const;
    // Fills "Found players:" with the names a scan found, sorted as the lists are.
    void ShowFoundPlayers(std::vector<QByteArray> names);

    // The run and the scan
    void Deliver(int run, ImportNotification note);
    void FlushReports();
    void OnTick();
    void ShowPace();
    // After a run that could not read all of its input: says so in the pace line and in a
    // message box.
    void TellIncompleteInput();
    void EndScan(int scan);
    void CancelScan();
    void DropRun();
    void TakeOver();

    TakeOverTree m_takeOver;
    ProcessPGNForm m_form;
    bool m_heldBeforeRun = false;      // the working tree held imported games when the run began
    std::int32_t m_addedBeforeRun = 0; // the games the filter had added when the run began

    std::unique_ptr<PGNFilter> m_filter;
    std::unique_ptr<RunQueue> m_queue;
    State m_state = State::Hidden;
    int m_run = 0; // number of the current run; notifications of others are dropped
    std::int64_t m_totalBytes = 0;
    QElapsedTimer m_runClock;
    double m_runSeconds = 0;  // of the last run, once it has ended
    QString m_pendingReports; // reports not yet in the information box
    bool m_countersDue = false;
    QElapsedTimer m_lastShown;

    std::unique_ptr<PlayerScan> m_scan;
    int m_scanNumber = 0;
    QTimer* m_ticker;
    bool m_shown = false;
};
