#pragma once

#include <string>

#include "gdi/DC.h"

// Writes the bitmap as an 8-bit RGB PNG. The picture goes to a temporary file beside path
// first and replaces path only when complete, so a failed save leaves an older file intact.
// Returns an empty text on success, otherwise the reason.
std::string SavePNG(const Bitmap& bitmap, const std::string& path);

// Reads an 8-bit RGB or RGBA PNG (alpha is dropped) into bitmap. Returns an empty text on
// success, otherwise the reason; bitmap is then left as it was.
std::string LoadPNG(const std::string& path, Bitmap& bitmap);
