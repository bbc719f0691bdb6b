#pragma once
#include <Qt>

class Recordset;

// The keys that step through records in the windows that show one record at a
// time: Home and End to the ends, Up and Page Up back, Down and Page Down on;
// with Ctrl alone the arrows and pages go to the ends.
enum class RecordMove { None, First, Previous, Next, Last };
RecordMove recordMoveForKey(int key, Qt::KeyboardModifiers modifiers);

// Runs the window's move for `key` (its cmdFirst_Click ... cmdLast_Click); true when
// the key was one of the moves.
template <class Window>
bool stepRecordByKey(Window& window, int key, Qt::KeyboardModifiers modifiers)
{
    switch (recordMoveForKey(key, modifiers)) {
    case RecordMove::First: window.cmdFirst_Click(); return true;
    case RecordMove::Previous: window.cmdPrevious_Click(); return true;
    case RecordMove::Next: window.cmdNext_Click(); return true;
    case RecordMove::Last: window.cmdLast_Click(); return true;
    case RecordMove::None: break;
    }
    return false;
}

// The Next and Prior of those windows: one record on or back, and at the end of the
// records a beep and the last (or first) record again, never past it.
void stepNextClamped(Recordset& rs);
void stepPreviousClamped(Recordset& rs);
