#pragma once

// Registration of the application with the desktop for the user: the desktop entry, the MIME
// type of .book files and the icon, written into the user's data folder when neither the
// user's nor the system's folders hold them (an installed copy has them in the system's).

#include <QString>
#include <QStringList>

// Writes what is missing and returns the files written (empty when everything was there). An
// entry an earlier start wrote into the user's folder for a program that has moved since (a
// build folder moved or removed) is brought up to executable; an entry made or changed by
// hand is left alone.
// Never fails: a folder that cannot be written is left alone, and the desktop's caches are
// refreshed only when their tools are installed.
QStringList RegisterWithDesktop(const QString& executable);
