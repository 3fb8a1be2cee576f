#pragma once

// Text between the model and Qt, in one place.
//
// The model's texts are bytes: its own words are ASCII, but the names of players, events and
// files come from PGN files and from the file system, which hold UTF-8 mostly and Latin-1 in
// many older databases. Text that is not UTF-8 is shown as Latin-1, so that every byte shows
// as some letter and none is lost to a replacement mark. What goes back to the model is UTF-8;
// a file name goes in the file system's own bytes.

#include <QByteArray>
#include <QString>

#include "core/String.h"

// The model's bytes as Qt text: UTF-8, or Latin-1 when they are not UTF-8.
QString Decode(const char* bytes);
inline QString Qs(const String& text)
{
    return Decode(text.c_str());
}

// Qt text for the model, as UTF-8.
inline String FromQs(const QString& text)
{
    return String(text.toUtf8().constData());
}

// A file name for the model, in the bytes the file system knows it by.
String FileNameOf(const QString& fileName);
