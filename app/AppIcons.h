#pragma once

#include <QIcon>
#include <QString>

// Registers the resources of the application library (icons, desktop entry, MIME type); a
// static library's resources are not registered by themselves. Safe to call more than once.
void EnsureAppResources();

// The application's own icon (a book with a chess board on its cover), from the resources.
QIcon AppIcon();

// Makes theme icons findable without a desktop session: /usr/share/icons on the search path
// and, when no theme is set, an installed one.
void PrepareIconTheme();

// The theme icon of name (or its symbolic form); fallback when the theme has neither.
QIcon ThemeIcon(const QString& name, const QIcon& fallback);

// Icons for the clipboard commands drawn in the palette's text colour, for a system without
// an icon theme: two sheets for Copy, a clipboard with a sheet for Paste.
QIcon CopyIcon();
QIcon PasteIcon();
