#include "app/AppIcons.h"

#include <QDir>
#include <QFileInfo>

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
