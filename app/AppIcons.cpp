#include "app/AppIcons.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

static void InitResourcesOnce()
{
    Q_INIT_RESOURCE(quarnbib);
}

void EnsureAppResources()
{
    static const bool done = (InitResourcesOnce(), true);
    (void)done;
}

QIcon AppIcon()
{
    EnsureAppResources();
    QIcon icon;
    icon.addFile(QStringLiteral(":/quarnbib/quarnbib-48.png"), QSize(48, 48));
    icon.addFile(QStringLiteral(":/quarnbib/quarnbib-256.png"), QSize(256, 256));
    return icon;
}

void PrepareIconTheme()
{
    QStringList paths = QIcon::themeSearchPaths();
    if (!paths.contains(QStringLiteral("/usr/share/icons")) &&
        QDir(QStringLiteral("/usr/share/icons")).exists())
        paths.append(QStringLiteral("/usr/share/icons"));
    QIcon::setThemeSearchPaths(paths);
    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme == QStringLiteral("hicolor")) {
        for (const QString& candidate :
             {QStringLiteral("Adwaita"), QStringLiteral("breeze"), QStringLiteral("gnome")}) {
            if (QFileInfo::exists(QStringLiteral("/usr/share/icons/") + candidate +
                                  QStringLiteral("/index.theme"))) {
                QIcon::setThemeName(candidate);
                break;
            }
        }
    }
}

QIcon ThemeIcon(const QString& name, const QIcon& fallback)
{
    if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
    const QString symbolic = name + QStringLiteral("-symbolic");
    if (QIcon::hasThemeIcon(symbolic)) return QIcon::fromTheme(symbolic);
    return fallback;
}

namespace {
// A 16-pixel icon drawn by paint with the pen and fill of the palette's text and base.
template <typename Paint> QIcon Drawn(Paint paint)
{
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 16.0, size / 16.0);
        const QPalette palette = QApplication::palette();
        painter.setPen(QPen(palette.color(QPalette::WindowText), 1.2));
        painter.setBrush(palette.color(QPalette::Base));
        paint(painter);
        icon.addPixmap(pixmap);
    }
    return icon;
}
} // namespace

QIcon CopyIcon()
{
    return Drawn([](QPainter& p) {
        p.drawRect(QRectF(1.5, 1.5, 8, 10));
        p.drawRect(QRectF(6.5, 4.5, 8, 10));
    });
}

QIcon PasteIcon()
{
    return Drawn([](QPainter& p) {
        p.drawRoundedRect(QRectF(2.5, 2.5, 10, 12), 1, 1);
        p.drawRect(QRectF(5.5, 1.5, 4, 2.5));
        p.drawRect(QRectF(7.5, 6.5, 7, 8));
    });
}
