#pragma once

// The application: start-up, and the objects that live for the whole run (one document, one
// frame with its view, the recent-file list). The QApplication itself is made by main (or by a
// test), before this object.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/RecentFileList.h"

class MainFrame;
class QuarnBibDoc;

class QuarnBibApp {
public:
    // The names the settings and the message boxes use: organisation "Quarn", application
    // "Quarn Book Builder".
    static void SetNames();

    // The options that print something and end instead of starting the window: --help (or
    // -h) and --version. Returns the text to print for the command line's arguments (without
    // the program), or nothing when the window is to start. Needs no QApplication (and so no
    // display).
    static std::optional<std::string> InfoText(const std::vector<std::string>& arguments);

    QuarnBibApp();
    ~QuarnBibApp();

    // Start-up: settings and recent files, the document, the frame with its view, the desktop
    // registration (when registerDesktop), the command line (arguments without the program:
    // none for a new book, or one book to open), then the window is shown. Returns false when
    // start-up ends: a book named on the command line could not be opened (after its
    // message), or more than one argument was given.
    bool InitInstance(const QStringList& arguments, bool registerDesktop = true);

    MainFrame* Frame() const { return m_frame.get(); }
    QuarnBibDoc* Document() const { return m_doc.get(); }
    RecentFileList& RecentFiles() { return m_recentFiles; }

private:
    RecentFileList m_recentFiles;
    std::unique_ptr<QuarnBibDoc> m_doc;
    std::unique_ptr<MainFrame> m_frame;
};
