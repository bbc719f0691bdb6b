#include "messages/KeyIndicators.h"

namespace {
// The core X11 modifier bits, which xkb keeps in the same places.
constexpr quint32 kLockMask = 0x02;
constexpr quint32 kMod2Mask = 0x10;  // Num Lock on every common keyboard map
}

namespace KeyIndicators {
bool platformTellsLocks(const QString& platformName)
{
    return platformName == QLatin1String("xcb") || platformName == QLatin1String("wayland");
}

LockStates fromNativeModifiers(const QString& platformName, quint32 nativeModifiers)
{
    if (!platformTellsLocks(platformName))
        return {};
    return {(nativeModifiers & kLockMask) != 0, (nativeModifiers & kMod2Mask) != 0};
}
}
