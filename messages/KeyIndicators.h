#pragma once
#include <QString>
#include <optional>

// Caps Lock and Num Lock as far as the platform lets a program see them: Qt has no
// call for them, but on X11 (and Wayland's xkb state) every key event carries the
// lock bits in its native modifiers. Elsewhere they are not known.
namespace KeyIndicators {
struct LockStates {
    std::optional<bool> capsLock;
    std::optional<bool> numLock;
};
bool platformTellsLocks(const QString& platformName);
LockStates fromNativeModifiers(const QString& platformName, quint32 nativeModifiers);
}
