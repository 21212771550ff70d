#include "linux/adapters/x11/KeybinderHotKeys.h"

#include <keybinder.h>

#include "base/Log.h"

namespace zuroru::adapters {

KeybinderHotKeys::KeybinderHotKeys() {
    keybinder_init();
    // Cooked accelerators break letter keys while Caps Lock is on.
    keybinder_set_use_cooked_accelerators(FALSE);
}

KeybinderHotKeys::~KeybinderHotKeys() {
    while (!bindings_.empty()) unregisterKey(bindings_.begin()->first);
}

std::string KeybinderHotKeys::accelerator(uint32_t keyCode, uint32_t modifiers) {
    std::string key;
    if (keyCode == space) key = "space";
    if (keyCode == keyK) key = "k";
    if (key.empty()) return "";
    std::string mods;
    if (modifiers & control) mods += "<Control>";
    if (modifiers & option) mods += "<Alt>";
    if (modifiers & shift) mods += "<Shift>";
    if (modifiers & command) mods += "<Super>";
    return mods + key;
}

int KeybinderHotKeys::registerKey(uint32_t number, uint32_t keyCode, uint32_t modifiers) {
    if (bindings_.contains(number)) unregisterKey(number);
    std::string accel = accelerator(keyCode, modifiers);
    if (accel.empty()) return unknownKey;
    auto* binding = new Binding{this, number, accel};
    if (!keybinder_bind_full(accel.c_str(), &KeybinderHotKeys::pressed, binding, nullptr)) {
        delete binding;
        base::log("hot key " + accel + " could not be grabbed");
        return badAccess;
    }
    bindings_[number] = binding;
    return 0;
}

void KeybinderHotKeys::unregisterKey(uint32_t number) {
    auto it = bindings_.find(number);
    if (it == bindings_.end()) return;
    keybinder_unbind(it->second->accelerator.c_str(), &KeybinderHotKeys::pressed);
    delete it->second;
    bindings_.erase(it);
}

void KeybinderHotKeys::pressed(const char*, void* data) {
    auto* binding = static_cast<Binding*>(data);
    if (binding->owner->handler_) binding->owner->handler_(binding->number);
}

}  // namespace zuroru::adapters
