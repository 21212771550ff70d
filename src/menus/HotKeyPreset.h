#pragma once
// The fixed list of show/hide hot keys the user can choose from, and which one is chosen.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/PlatformWords.h"

namespace zuroru {

namespace platform {
class BundleInfo;
class Preferences;
}  // namespace platform

struct HotKeyPreset {
    static constexpr const char* savedKey = "vesk.hotkey";
    static constexpr const char* bundleKey = "VeskDefaultHotKey";

    std::string id;
    uint32_t keyCode = 0;
    uint32_t modifiers = 0;
    bool operator==(const HotKeyPreset&) const = default;

    // What menus and the settings show: "Alt+Space" here ("⌥ Space" on the Mac), or "Off".
    std::string title(const PlatformWords& words) const;

    // In menu order; the last one, "off", registers nothing.
    static const std::vector<HotKeyPreset>& all();
    static std::optional<HotKeyPreset> preset(const std::string& id);
    static const HotKeyPreset& off();
    static const HotKeyPreset& fallback();  // "ctrl-opt-space"
    // The bundle's choice when it names a preset, else "opt-space".
    static HotKeyPreset defaultPreset(const platform::BundleInfo& bundle);
    // The user's choice when it names a preset, else defaultPreset.
    static HotKeyPreset saved(const platform::Preferences& prefs,
                              const platform::BundleInfo& bundle);
};

}  // namespace zuroru
