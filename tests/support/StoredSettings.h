#pragma once
// Changing the stored settings in a test as the Options window's Apply does, the
// password going to the keyring.
#include "settings/Settings.h"

#include <functional>

inline Settings::Saved storeSettings(const std::function<void(Settings&)>& change)
{
    Settings settings = Settings::load(Settings::Password::NotRead);
    change(settings);
    return settings.save();
}
