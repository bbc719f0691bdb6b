/*
 * Tracks the windows made on demand through guarded pointers, so that they can be destroyed
 * together.
 */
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
    destroyAllExcept(nullptr);
}

void destroyAllExcept(QWidget* keep)
{
    const QList<QPointer<QWidget>> windows = made();
    made().clear();
    for (const QPointer<QWidget>& w : windows)
        if (w && w.data() == keep)
            made().append(w);
    // Deleting one window may take others with it; their pointers are then null and are skipped.
    for (const QPointer<QWidget>& w : windows) {
        if (w && w.data() != keep) {
            w->hide();
            delete w.data();
        }
    }
}
}
