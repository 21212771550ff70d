#include "menus/HotKeyCenter.h"

#include "base/MainQueue.h"
#include "base/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "platform/HotKeys.h"
#include "platform/Preferences.h"

namespace zuroru {

HotKeyCenter::HotKeyCenter(Services s)
    : keys_(s.keys),
      prefs_(s.prefs),
      bundle_(s.bundle),
      mainQueue_(s.mainQueue),
      notifications_(s.notifications),
      words_(s.words),
      anchor_(this) {
    // The desktop may choose other keys, or let the user rebind them, at any time.
    auto weak = anchor_.weak();
    keys_.setTriggersChanged([this, weak] {
        mainQueue_.post([weak] {
            HotKeyCenter* self = weak.get();
            if (!self) return;
            if (self->onChange) self->onChange();
            self->notifications_.post(veskHotKeysChanged);
        });
    });
}

HotKeyCenter::~HotKeyCenter() {
    keys_.setHandler(nullptr);
    keys_.setTriggersChanged(nullptr);
}

HotKeyPreset HotKeyCenter::saved() const {
    return HotKeyPreset::saved(prefs_, bundle_);
}

void HotKeyCenter::installHandler() {
    // Presses are queued, so the callbacks run after the system's handler has returned; a
    // press that arrives after the center is gone does nothing.
    auto weak = anchor_.weak();
    keys_.setHandler([this, weak](uint32_t number) {
        mainQueue_.post([weak, number] {
            HotKeyCenter* self = weak.get();
            if (!self) return;
            auto& callback = number == askNumber ? self->onAsk : self->onPress;
            if (callback) callback();
        });
    });
}

std::optional<std::string> HotKeyCenter::applySaved() {
    auto note = registerSaved();
    if (onChange) onChange();
    return note;
}

std::optional<std::string> HotKeyCenter::registerSaved() {
    HotKeyPreset preset = saved();
    installHandler();
    if (showHideRegistered_) keys_.unregisterKey(showHideNumber);
    showHideRegistered_ = false;
    active_.reset();
    note_.reset();
    if (preset == HotKeyPreset::off()) return std::nullopt;

    int error = keys_.registerKey(showHideNumber, preset.keyCode, preset.modifiers);
    if (error == 0) {
        showHideRegistered_ = true;
        active_ = preset;
        return std::nullopt;
    }
    const HotKeyPreset& fallback = HotKeyPreset::fallback();
    if (preset == fallback ||
        keys_.registerKey(showHideNumber, fallback.keyCode, fallback.modifiers) != 0) {
        note_ = preset.title(words_) + " could not be registered (error " + std::to_string(error) +
                "); another app may be using it.";
    } else {
        showHideRegistered_ = true;
        active_ = fallback;
        note_ = preset.title(words_) + " could not be registered on " + words_.thisComputer +
                " (error " + std::to_string(error) + words_.hotKeyRefusedWhy + "). Using " +
                fallback.title(words_) + " instead.";
    }
    return note_;
}

std::optional<std::string> HotKeyCenter::shownTrigger(uint32_t number) const {
    auto trigger = keys_.trigger(number);
    if (trigger && trigger->empty()) return "no key set in the desktop";
    return trigger;
}

std::optional<std::string> HotKeyCenter::showHideTrigger() const {
    if (!active_) return std::nullopt;
    return shownTrigger(showHideNumber);
}

std::optional<std::string> HotKeyCenter::askTrigger() const {
    if (!askActive_) return std::nullopt;
    return shownTrigger(askNumber);
}

bool HotKeyCenter::registerAsk() {
    installHandler();
    if (askRegistered_) keys_.unregisterKey(askNumber);
    askRegistered_ = false;
    askActive_ = keys_.registerKey(askNumber, askKeyCode, askModifiers) == 0;
    askRegistered_ = askActive_;
    return askActive_;
}

std::optional<std::optional<std::string>> HotKeyCenter::choose(const std::string& id) {
    auto preset = HotKeyPreset::preset(id);
    if (!preset) return std::nullopt;
    prefs_.set(HotKeyPreset::savedKey, preset->id);
    return applySaved();
}

}  // namespace zuroru
