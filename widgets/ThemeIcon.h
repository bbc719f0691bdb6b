#pragma once
#include <QIcon>
#include <QStyle>

// A picture from the desktop's icon theme (Adwaita when the desktop names none),
// or the style's own when the theme lacks it.
QIcon themeIcon(const QString& name, QStyle::StandardPixmap fallback);
