#pragma once

// The chess fonts the board draws its pieces with ("Chess Merida" and its kin). They are not
// installed in the system: set-up unpacks them from Debian's package pychess into the folder
// fonts/ of the source tree, and an installed program keeps them in share/quarnbib/fonts
// beside its bin folder. Without them the board draws the Unicode figurines instead.

#include <string>
#include <vector>

// The folder of piece fonts: share/quarnbib/fonts beside the running program's folder when it
// exists, else the set-up folder of the source tree; "" when neither exists.
std::string PieceFontFolder();

// Registers PieceFontFolder() with the board's font lookup (AddFontFolder), once per process.
// Returns the font files of the folder (.ttf and .otf, sorted), for a window system that keeps
// a font list of its own; empty when there is no folder or fontconfig refused it.
std::vector<std::string> RegisterPieceFonts();
