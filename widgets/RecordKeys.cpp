/*
 * Turns keys into record moves, and steps a recordset so that it ends on a record whenever it has
 * one.
 */
#include "widgets/RecordKeys.h"

#include "common/Recordset.h"
#include "common/Ui.h"

RecordMove recordMoveForKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Arrow keys can carry the keypad bit, so it is masked out. Ctrl+Shift+Up is not Ctrl alone
    // and gives Previous.
    const bool ctrlAlone = (modifiers & ~Qt::KeypadModifier) == Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Home: return RecordMove::First;
    case Qt::Key_End: return RecordMove::Last;
    case Qt::Key_Up:
    case Qt::Key_PageUp: return ctrlAlone ? RecordMove::First : RecordMove::Previous;
    case Qt::Key_Down:
    case Qt::Key_PageDown: return ctrlAlone ? RecordMove::Last : RecordMove::Next;
    default: return RecordMove::None;
    }
}

void stepNextClamped(Recordset& rs)
{
    if (!rs.eof())
        rs.MoveNext();
    // Without the count, an empty recordset would beep and be sent to a last record it does not
    // have.
    if (rs.eof() && rs.RecordCount() > 0) {
        ui().beep();
        rs.MoveLast();
    }
}

void stepPreviousClamped(Recordset& rs)
{
    if (!rs.bof())
        rs.MovePrevious();
    if (rs.bof() && rs.RecordCount() > 0) {
        ui().beep();
        rs.MoveFirst();
    }
}
