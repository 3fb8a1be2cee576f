#pragma once

// Every window of the application, each made as the application makes it (the main window on
// its document, the import dialog a child of it), for the tests that look at all of them: a
// window added to the application is added here, and every such test then covers it.

#include <vector>

#include "app/AboutDlg.h"
#include "app/ExportPolyglotBook.h"
#include "app/ExportQuarnBook.h"
#include "app/GenFEN.h"
#include "app/LineInput.h"
#include "app/MainFrame.h"
#include "app/OptionDlg.h"
#include "app/ProcessPGN.h"
#include "app/QuarnBibDoc.h"
#include "app/RecentFileList.h"
#include "app/SelMoveDlg.h"
#include "app/SelectPromote.h"
#include "app/WeightDialog.h"
#include "tests/app/AppTestSupport.h"

struct EveryWindow {
    // First, so that no window reads a setting of an earlier test.
    struct SettingsCleared {
        SettingsCleared() { ClearSettings(); }
    } settingsCleared;
    RecentFileList recent;
    QuarnBibDoc doc;
    MainFrame frame{doc, recent};
    ProcessPGN import{[](MoveTree&&) {}, &frame};
    WeightDialog weights;
    ExportQuarnBook book;
    ExportPolyglotBook polyglot;
    GenFEN fen;
    SelMoveDlg move;
    SelectPromote promote;
    LineInput line;
    OptionDlg options;
    AboutDlg about;

    // All of them, the main window first.
    std::vector<QWidget*> All()
    {
        return {&frame, &import,  &weights, &book,    &polyglot, &fen,
                &move,  &promote, &line,    &options, &about};
    }
};
