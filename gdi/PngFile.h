#pragma once

#include <string>

#include "gdi/DC.h"

// Writes the bitmap as an 8-bit RGB PNG through TextFile::OpenReplacing: a new file beside the
// file path leads to replaces it only when complete, so a failed save leaves an older file
// intact; a link stays a link, a device or a FIFO is written into, the permission bits are
// kept. Returns an empty text on success, otherwise "cannot write PATH: REASON" (the reason
// is on stderr too).
std::string SavePNG(const Bitmap& bitmap, const std::string& path);

// Reads an 8-bit RGB or RGBA PNG (alpha is dropped) into bitmap. Returns an empty text on
// success, otherwise the reason; bitmap is then left as it was.
std::string LoadPNG(const std::string& path, Bitmap& bitmap);
