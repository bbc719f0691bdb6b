/*
 * Locks the box without disabling it: m_locked turns away the popup, the stepping keys and the
 * wheel, while the line edit becomes read-only.
 */
#include "widgets/LockableComboBox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>

LockableComboBox::LockableComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(true);
    // Typed text must never turn into an entry of its own.
    setInsertPolicy(QComboBox::NoInsert);
}

void LockableComboBox::setLocked(bool locked)
{
    m_locked = locked;
    lineEdit()->setReadOnly(locked);
}

int LockableComboBox::selectedEntry() const
{
    const int index = currentIndex();
    // Typing leaves currentIndex() where it was, so the text must match too: with "Red" at index 0
    // and "Redd" typed over it, the result is -1.
    return index >= 0 && currentText() == itemText(index) ? index : -1;
}

void LockableComboBox::showPopup()
{
    if (!m_locked)
        QComboBox::showPopup();
}

void LockableComboBox::keyPressEvent(QKeyEvent* event)
{
    if (m_locked) {
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_F4: event->accept(); return;
        default: break;
        }
    }
    QComboBox::keyPressEvent(event);
}

void LockableComboBox::wheelEvent(QWheelEvent* event)
{
    if (m_locked) {
        // An ignored wheel event goes on to the parent, so a scroll area around a locked box still
        // scrolls.
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}
