#pragma once
#include <Qt>

// The keys that step through records in the windows that show one record at a
// time: Home and End to the ends, Up and Page Up back, Down and Page Down on;
// with Ctrl alone the arrows and pages go to the ends.
enum class RecordMove { None, First, Previous, Next, Last };
RecordMove recordMoveForKey(int key, Qt::KeyboardModifiers modifiers);
