#pragma once

#include "core/String.h"

// The sentence a window shows when a file operation failed: lead, the file name and the
// system's reason, e.g. "Cannot write the FEN file /tmp/x/Start.FEN: No such file or
// directory". The reason is taken from errno, so call this right after the failing call
// (TextFile reports on stderr without changing errno); clear errno before that call, and a
// failure that set no errno gives the sentence without a reason.
String FileFailure(const char* lead, const String& fileName);
