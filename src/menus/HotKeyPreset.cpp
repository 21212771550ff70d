#include "menus/HotKeyPreset.h"

#include "platform/BundleInfo.h"
#include "platform/HotKeys.h"
#include "platform/Preferences.h"

namespace zuroru {

using platform::HotKeys;

const std::vector<HotKeyPreset>& HotKeyPreset::all() {
    static const std::vector<HotKeyPreset> list{
        {"opt-space", HotKeys::space, HotKeys::option},
        {"ctrl-opt-space", HotKeys::space, HotKeys::control | HotKeys::option},
        {"cmd-shift-space", HotKeys::space, HotKeys::command | HotKeys::shift},
        {"ctrl-space", HotKeys::space, HotKeys::control},
        {"cmd-shift-k", HotKeys::keyK, HotKeys::command | HotKeys::shift},
        {"ctrl-opt-k", HotKeys::keyK, HotKeys::control | HotKeys::option},
        {"off", 0, 0},
    };
    return list;
}

std::string HotKeyPreset::title(const PlatformWords& words) const {
    if (*this == off()) return "Off";
    return words.keys.presetLabel(keyCode, modifiers);
}

std::optional<HotKeyPreset> HotKeyPreset::preset(const std::string& id) {
    for (const auto& p : all())
        if (p.id == id) return p;
    return std::nullopt;
}

const HotKeyPreset& HotKeyPreset::off() {
    return all().back();
}

const HotKeyPreset& HotKeyPreset::fallback() {
    return all()[1];
}

HotKeyPreset HotKeyPreset::defaultPreset(const platform::BundleInfo& bundle) {
    auto v = bundle.value(bundleKey);
    if (v && v->is_string())
        if (auto p = preset(v->get<std::string>())) return *p;
    return all().front();
}

HotKeyPreset HotKeyPreset::saved(const platform::Preferences& prefs,
                                 const platform::BundleInfo& bundle) {
    auto id = prefs.string(savedKey);
    if (id)
        if (auto p = preset(*id)) return *p;
    return defaultPreset(bundle);
}

}  // namespace zuroru
