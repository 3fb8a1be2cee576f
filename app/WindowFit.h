#pragma once

// Room for text that a layout does not measure by itself: a window's caption, and labels of
// several groups that should line up.

#include <initializer_list>

class QGridLayout;
class QLayout;
class QWidget;

// Keeps window at least as wide as its caption needs in a window manager's title bar (the
// caption in bold, and room for the bar's icon and buttons), so that a small dialog or
// message box does not cut its own caption. layout is the window's top layout: a grid or a
// vertical box (a row of buttons is wide enough of itself).
void KeepCaptionWhole(QWidget* window, QLayout* layout);

// Gives the first column of each grid (the labels) the width of the widest of them, so that
// the fields of several groups stand in one line.
void AlignLabelColumns(std::initializer_list<QGridLayout*> grids);
