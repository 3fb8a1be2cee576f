/*
 * Builds every control of the PGN import dialog and arranges them from top to bottom as file
 * choice, player filter, further filters, run information and a row of buttons. Build stores a
 * pointer to each control that the dialog works with later in a member of the form, while boxes,
 * captions and layouts stay local. It connects no signals and fills in no settings: the dialog's
 * constructor calls it first and only then connects the controls. Small lambdas make the repeated
 * kinds of control, so that each gets its name, parent and place in the same way.
 */
#include "app/ProcessPGNForm.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include "app/DialogFields.h"
#include "app/WindowFit.h"

// Has to run before any member is used, since they are all null until then, and once per dialog: a
// second call would point the members at new controls while the old ones stayed in the window. The
// form deletes nothing, because Qt's parent and child ownership frees the controls along with the
// dialog.
void ProcessPGNForm::Build(QDialog* dialog)
{
    auto* files =
        new QGroupBox(QStringLiteral("Select PGN Files (multi selection is allowed)"), dialog);
    auto* fileGrid = new QGridLayout(files);
    fileEdit = new QLineEdit(files);
    fileEdit->setObjectName(QStringLiteral("fileList"));
    browse = new QPushButton(QStringLiteral("..."), files);
    browse->setObjectName(QStringLiteral("browse"));
    NameControl(browse, QStringLiteral("Choose PGN files"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and would then take the
    // Enter key while focused. Turning this off here and on the other buttons leaves Enter to OK.
    browse->setAutoDefault(false);
    loadDepthEdit = new QLineEdit(files);
    loadDepthEdit->setObjectName(QStringLiteral("loadDepth"));
    minDepthEdit = new QLineEdit(files);
    minDepthEdit->setObjectName(QStringLiteral("minGameDepth"));
    gameLimitEdit = new QLineEdit(files);
    gameLimitEdit->setObjectName(QStringLiteral("gameLimit"));
    engineEdit = new QLineEdit(files);
    engineEdit->setObjectName(QStringLiteral("engineName"));
    onlyEnginesBox = new QCheckBox(QStringLiteral("Use only engines games"), files);
    onlyEnginesBox->setObjectName(QStringLiteral("onlyEngines"));
    fileGrid->addWidget(LabelFor(fileEdit, QStringLiteral("Filename"), files), 0, 0);
    // The name field spans columns 1 to 3, over both pairs of label and field in the row below,
    // which leaves column 4 to the browse button.
    fileGrid->addWidget(fileEdit, 0, 1, 1, 3);
    fileGrid->addWidget(browse, 0, 4);
    fileGrid->addWidget(LabelFor(loadDepthEdit, QStringLiteral("Load to depth (HM)"), files), 1, 0);
    fileGrid->addWidget(loadDepthEdit, 1, 1);
    fileGrid->addWidget(LabelFor(minDepthEdit, QStringLiteral("Min game depth (HM):"), files), 1,
                        2);
    fileGrid->addWidget(minDepthEdit, 1, 3);
    fileGrid->addWidget(LabelFor(gameLimitEdit, QStringLiteral("Load games"), files), 2, 0);
    fileGrid->addWidget(gameLimitEdit, 2, 1);
    fileGrid->addWidget(LabelFor(engineEdit, QStringLiteral("Engine name"), files), 3, 0);
    fileGrid->addWidget(engineEdit, 3, 1);
    fileGrid->addWidget(onlyEnginesBox, 3, 2, 1, 2);
    // Only the columns with fields stretch, so extra width goes to the fields and not to their
    // labels.
    fileGrid->setColumnStretch(1, 1);
    fileGrid->setColumnStretch(3, 1);

    auto* players = new QGroupBox(
        QStringLiteral("Filter Players to load games from (select \"One Side\" or \"Both Sides\" "
                       "to activate the player filter)"),
        dialog);
    auto* playerRow = new QHBoxLayout(players);
    auto* left = new QVBoxLayout;
    scanButton = new QPushButton(QStringLiteral("Scan"), players);
    scanButton->setObjectName(QStringLiteral("scan"));
    scanButton->setAutoDefault(false);
    auto* foundColumn = new QVBoxLayout;
    found = new QListWidget(players);
    found->setObjectName(QStringLiteral("found"));
    foundColumn->addWidget(LabelFor(found, QStringLiteral("Found players:"), players));
    foundColumn->addWidget(found);
    auto* arrows = new QVBoxLayout;
    // The visible text is only a sign such as ">>", which says little when read aloud, so each
    // button also gets an accessible name in words.
    const auto arrow = [&](const char* text, const char* name, const char* accessible) {
        auto* button = new QPushButton(QString::fromLatin1(text), players);
        button->setObjectName(QString::fromLatin1(name));
        button->setAccessibleName(QString::fromLatin1(accessible));
        button->setAutoDefault(false);
        button->setMaximumWidth(60);
        return button;
    };
    add = arrow(">", "add", "Use the selected player");
    remove = arrow("<", "remove", "Drop the selected player");
    addAll = arrow(">>", "addAll", "Use all found players");
    removeAll = arrow("<<", "removeAll", "Drop all players");
    // Equal stretches above and below keep the arrows centred beside the lists at any height.
    arrows->addStretch();
    arrows->addWidget(add);
    arrows->addWidget(remove);
    arrows->addSpacing(12);
    arrows->addWidget(addAll);
    arrows->addWidget(removeAll);
    arrows->addStretch();
    auto* chosenColumn = new QVBoxLayout;
    chosen = new QListWidget(players);
    chosen->setObjectName(QStringLiteral("chosen"));
    chosenColumn->addWidget(LabelFor(chosen, QStringLiteral("Use games from players:"), players));
    chosenColumn->addWidget(chosen);
    for (QListWidget* list : {found, chosen}) {
        // Scans of large databases find hundreds of thousands of names.
        list->setUniformItemSizes(true);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    auto* filter = new QGroupBox(QStringLiteral("Filter"), players);
    auto* filterColumn = new QVBoxLayout(filter);
    // Radio buttons with the same parent exclude each other, so these three need a box of their
    // own and no button group. None is checked here.
    loadAll = new QRadioButton(QStringLiteral("Load all"), filter);
    loadAll->setObjectName(QStringLiteral("loadAll"));
    oneSide = new QRadioButton(QStringLiteral("One Side"), filter);
    oneSide->setObjectName(QStringLiteral("oneSide"));
    bothSides = new QRadioButton(QStringLiteral("Both Sides"), filter);
    bothSides->setObjectName(QStringLiteral("bothSides"));
    filterColumn->addWidget(loadAll);
    filterColumn->addWidget(oneSide);
    filterColumn->addWidget(bothSides);
    scanLine = new QLabel(players);
    scanLine->setObjectName(QStringLiteral("scanProgress"));
    // Wrapping keeps a long progress text from widening the left column. The line stays hidden,
    // taking no room, until OnScan shows it; CancelScan hides it again.
    scanLine->setWordWrap(true);
    scanLine->hide();
    left->addWidget(scanButton);
    left->addWidget(scanLine);
    left->addStretch();
    left->addWidget(filter);
    playerRow->addLayout(left);
    playerRow->addLayout(foundColumn, 1);
    playerRow->addLayout(arrows);
    playerRow->addLayout(chosenColumn, 1);

    // The further filters: a game the ones above take may still be left out (Filtered).
    auto* more = new QGroupBox(QStringLiteral("More filters"), dialog);
    more->setObjectName(QStringLiteral("moreFilters"));
    auto* moreGrid = new QGridLayout(more);
    // Puts the label at the given column and the field one further right: "maxElo" at column 2 has
    // its label in 2 and its field in 3. Labels thus take columns 0, 2 and 4, and fields 1, 3 and
    // 5, the columns stretched below.
    const auto field = [&](const char* name, int row, int column, const char* labelText) {
        auto* edit = new QLineEdit(more);
        edit->setObjectName(QString::fromLatin1(name));
        moreGrid->addWidget(LabelFor(edit, QString::fromLatin1(labelText), more), row, column);
        moreGrid->addWidget(edit, row, column + 1);
        return edit;
    };
    // Only makes the box and leaves placing it to the caller, since some boxes go into the grid
    // and others into the time control row.
    const auto check = [&](const char* name, const char* text) {
        auto* box = new QCheckBox(QString::fromLatin1(text), more);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    minEloEdit = field("minElo", 0, 0, "Min Elo (both)");
    maxEloEdit = field("maxElo", 0, 2, "Max Elo (both)");
    minAverageEloEdit = field("minAverageElo", 0, 4, "Min average Elo");
    keepUnratedBox = check("keepUnrated", "Keep unrated players");
    moreGrid->addWidget(keepUnratedBox, 0, 6);
    fromEdit = field("fromDate", 1, 0, "From date");
    toEdit = field("toDate", 1, 2, "To date");
    for (QLineEdit* date : {fromEdit, toEdit}) {
        // The form of a date, shown whole while the field is empty.
        date->setPlaceholderText(QStringLiteral("YYYY.MM.DD"));
        // The style turns the width of the text into that of a whole line edit, frame included.
        // Two average characters are added as slack: a text 70 pixels wide with an average of 7
        // asks for 84 plus what the style adds. The placeholder must be set before this, as it is
        // the text measured.
        QStyleOptionFrame option;
        option.initFrom(date);
        const QFontMetrics metrics = date->fontMetrics();
        const QSize text(metrics.horizontalAdvance(date->placeholderText()) +
                             2 * metrics.averageCharWidth(),
                         metrics.height());
        date->setMinimumWidth(
            date->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, date).width());
    }
    eventEdit = field("event", 2, 0, "Event");
    siteEdit = field("site", 2, 2, "Site");
    decisiveBox = check("decisive", "Decisive games only");
    noDuplicatesBox = check("noDuplicates", "No duplicates");
    moreGrid->addWidget(decisiveBox, 2, 4, 1, 2);
    moreGrid->addWidget(noDuplicatesBox, 2, 6);
    auto* timeRow = new QHBoxLayout;
    // Both arrays run in step with timeClassBoxes: index 0 is bullet and 4 is correspondence. A
    // change of order has to be made in both and must still match TimeClass, or a box would stand
    // for another class.
    const char* const timeNames[] = {"bullet", "blitz", "rapid", "classical", "correspondence"};
    const char* const timeTexts[] = {"Bullet", "Blitz", "Rapid", "Classical", "Correspondence"};
    for (int i = 0; i < 5; ++i) {
        timeClassBoxes[i] = check(timeNames[i], timeTexts[i]);
        timeRow->addWidget(timeClassBoxes[i]);
    }
    keepUnknownTimeBox = check("keepUnknownTimeControl", "Keep unknown time control");
    timeRow->addWidget(keepUnknownTimeBox);
    timeRow->addStretch();
    // A plain label, as it heads a whole row of boxes and belongs to no single control.
    auto* timeLabel = new QLabel(QStringLiteral("Time control:"), more);
    moreGrid->addWidget(timeLabel, 3, 0);
    // Spans columns 1 to 6, so the row of boxes does not widen any single column of the grid.
    moreGrid->addLayout(timeRow, 3, 1, 1, 6);
    for (int column : {1, 3, 5}) moreGrid->setColumnStretch(column, 1);

    const QString infoTitle =
        QStringLiteral("Information about loaded games (you cannot edit anything in here)");
    auto* infoBox = new QGroupBox(infoTitle, dialog);
    auto* infoColumn = new QVBoxLayout(infoBox);
    information = new QPlainTextEdit(infoBox);
    information->setObjectName(QStringLiteral("information"));
    information->setReadOnly(true);
    // Each report line stays on one line and is scrolled sideways. Being read-only stops the
    // user's typing but not FlushReports, which inserts through a cursor on the document.
    information->setLineWrapMode(QPlainTextEdit::NoWrap);
    NameControl(information, infoTitle);
    infoColumn->addWidget(information);
    auto* counters = new QHBoxLayout;
    const auto counter = [&](const char* labelText, const char* name) {
        auto* edit = new QLineEdit(infoBox);
        edit->setObjectName(QString::fromLatin1(name));
        MarkReadOnly(edit);
        // The counts can be reached with the Tab key, but a click does not move the focus into
        // them.
        edit->setFocusPolicy(Qt::TabFocus);
        counters->addWidget(LabelFor(edit, QString::fromLatin1(labelText), infoBox));
        counters->addWidget(edit, 1);
        return edit;
    };
    gamesEdit = counter("Games", "games");
    successfulEdit = counter("Successful", "successful");
    skippedEdit = counter("Skipped", "skipped");
    filteredEdit = counter("Filtered", "filtered");
    errorsEdit = counter("Errors", "errors");
    infoColumn->addLayout(counters);
    progress = new QProgressBar(infoBox);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setAccessibleName(QStringLiteral("Part of the input read"));
    // ShowPace scales the fraction read to this range and rounds it: 0.4567 of the input gives
    // 457.
    progress->setRange(0, ProgressSteps);
    progress->setValue(0);
    progress->setTextVisible(false);
    // Holds the pace text in place of a percentage on the bar; TellIncompleteInput appends a
    // second line when input was read only in part.
    paceLine = new QLabel(infoBox);
    paceLine->setObjectName(QStringLiteral("pace"));
    infoColumn->addWidget(progress);
    infoColumn->addWidget(paceLine);

    auto* buttons = new QHBoxLayout;
    ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    import = new QPushButton(QStringLiteral("Import"), dialog);
    import->setObjectName(QStringLiteral("import"));
    stop = new QPushButton(QStringLiteral("Stop Import"), dialog);
    stop->setObjectName(QStringLiteral("stopImport"));
    // Without this, Enter on a focused button would press that one, starting or stopping an
    // import, instead of OK.
    for (QPushButton* b : {cancel, import, stop}) b->setAutoDefault(false);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(import);
    buttons->addWidget(stop);

    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(files);
    layout->addWidget(players);
    layout->addWidget(more);
    // The information box alone stretches, so extra height goes to the reports.
    layout->addWidget(infoBox, 1);
    layout->addLayout(buttons);
    KeepCaptionWhole(dialog, layout);
    dialog->resize(680, 800);
}
