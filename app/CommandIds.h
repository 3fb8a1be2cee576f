#pragma once

// The command ids of the menu, the tool bar and the accelerators. They name each command in
// MainFrame::Action and keep the numbers the book builder has always used.
enum CommandId : int {
    CmdFileNew = 57600,
    CmdFileOpen = 57601,
    CmdFileSave = 57603,
    CmdFileSaveAs = 57604,
    CmdImportPgn = 130,
    CmdCreateBook = 132,
    CmdGenerateFen = 148,
    CmdCreatePolyglotBook = 170,
    CmdImportPolyglotBook = 171,
    CmdMergeBook = 172,
    CmdRecentFile = 57616, // the first recent file; the list uses 57616..57625
    CmdAppExit = 57665,
    CmdEditUndo = 57643,
    CmdEditRedo = 57644,
    CmdEditCut = 57635,
    CmdEditCopy = 57634,
    CmdEditPaste = 57637,
    CmdAddChildMove = 137,
    CmdCalculateWeight = 139,
    CmdViewToolbar = 59392,
    CmdViewStatusBar = 59393,
    CmdOrderByGames = 133,
    CmdOrderByLikeliness = 134,
    CmdFindNextLost = 140,
    CmdFindNextManual = 145,
    CmdFindFen = 159,
    CmdBoardOptions = 146,
    CmdBookOptions = 150,
    CmdAppAbout = 57664,
    CmdFilePrint = 57607,
    // Beyond the book builder's first commands.
    CmdEditCopyLine = 180,
    CmdDeleteMove = 181,
    CmdShowResultBars = 182,
    CmdHelpContents = 183,
    CmdGoToOtherPath = 184,
};
