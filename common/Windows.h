#pragma once
#include <QPointer>
#include <QWidget>

// Every window exists once and is made on first use. A window that is destroyed
// when it closes is made anew by the next use.
namespace Windows {
void remember(QWidget* window);
// Closes and destroys every window made through window<W>().
void destroyAll();
// The same for every window but `keep`.
void destroyAllExcept(QWidget* keep);
}

template <class W>
QPointer<W>& windowSlot()
{
    static QPointer<W> instance;
    return instance;
}

template <class W>
W& window()
{
    QPointer<W>& instance = windowSlot<W>();
    if (!instance) {
        instance = new W();
        Windows::remember(instance);
    }
    return *instance;
}

// True when the window has been made and not destroyed since.
template <class W>
bool windowExists()
{
    return !windowSlot<W>().isNull();
}

// For a window closed by its frame: it is destroyed, and the next window<W>() makes a new one
// (the slot is cleared at once, since the deletion itself waits for the event loop).
template <class W>
void discardWindow(W* self)
{
    if (windowSlot<W>() == self)
        windowSlot<W>().clear();
    self->deleteLater();
}
