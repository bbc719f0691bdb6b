#pragma once
#include <QUrl>

// Opens a file or an address in the desktop's program for it (xdg-open), and says
// whether that worked: a desktop without a browser, or without xdg-open, is a
// failure, where a started opener alone would pass for success. The opener is
// waited for at most `waitMs` while the windows keep painting and take no input;
// one that is still running then (it stays with the program it opened) counts as
// having opened it.
bool openWithDesktop(const QUrl& url, int waitMs = 5000);
