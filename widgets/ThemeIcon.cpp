/*
 * Looks a picture up by name in the icon theme and falls back to the application's style, after
 * settling the fallback theme once, on the first call.
 */
#include "widgets/ThemeIcon.h"

#include <QApplication>

QIcon themeIcon(const QString& name, QStyle::StandardPixmap fallback)
{
    static const bool themed = [] {
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    Q_UNUSED(themed);
    QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(fallback);
    return icon;
}
