#include "common/Windows.h"

#include <QList>

namespace {
QList<QPointer<QWidget>>& made()
{
    static QList<QPointer<QWidget>> windows;
    return windows;
}
}

namespace Windows {
void remember(QWidget* window)
{
    made().removeAll(nullptr);
    made().append(window);
}

void destroyAll()
{
    const QList<QPointer<QWidget>> windows = made();
    made().clear();
    for (const QPointer<QWidget>& w : windows) {
        if (w) {
            w->hide();
            delete w.data();
        }
    }
}
}
