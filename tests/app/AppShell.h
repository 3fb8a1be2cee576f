#pragma once

// The application as most tests drive it: the document and its main window, made as the
// application starts them, the settings emptied first and the recent-file list read from them.
// A test class adds what it needs by deriving its own shell from it.

#include "app/MainFrame.h"
#include "app/QuarnBibDoc.h"
#include "app/RecentFileList.h"
#include "tests/app/AppTestSupport.h"

struct AppShell {
    AppShell() { recent.Load(); }
    // First, so that the window reads no setting of an earlier test.
    struct SettingsCleared {
        SettingsCleared() { ClearSettings(); }
    } settingsCleared;
    RecentFileList recent;
    QuarnBibDoc doc;
    MainFrame frame{doc, recent};
};
