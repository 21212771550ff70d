#pragma once
// The two system-wide keys: the show/hide key chosen among the presets (with a fallback when
// the system refuses it) and the fixed Ask key. Delivers their presses; what a press does is
// the application's business. Main thread only.
#include <functional>
#include <optional>
#include <string>

#include "base/Anchor.h"
#include "core/PlatformWords.h"
#include "menus/HotKeyPreset.h"
#include "platform/HotKeys.h"

namespace zuroru {

namespace base {
class MainQueue;
class NotificationCenter;
}  // namespace base
namespace platform {
class BundleInfo;
class Preferences;
}  // namespace platform

class HotKeyCenter {
  public:
    static constexpr uint32_t showHideNumber = 1, askNumber = 2;
    static constexpr uint32_t askKeyCode = platform::HotKeys::keyK;
    static constexpr uint32_t askModifiers = platform::HotKeys::command | platform::HotKeys::option;
    // The Ask key as menus and the settings show it: "Alt+Super+K" here, "⌥⌘K" on the Mac.
    static std::string askTitle(const PlatformWords& words) {
        return words.keys.label(askKeyCode, askModifiers);
    }

    // The keys as a desktop that binds them itself lists them: an id and what the key does.
    static constexpr const char* showHideShortcut = "toggle-window";
    static constexpr const char* showHideDescription = "Show or hide Vesk";
    static constexpr const char* askShortcut = "ask";
    static constexpr const char* askDescription = "Ask Vesk";

    struct Services {
        platform::HotKeys& keys;
        platform::Preferences& prefs;
        const platform::BundleInfo& bundle;
        base::MainQueue& mainQueue;
        // Told veskHotKeysChanged when the desktop's keys for the two changed.
        base::NotificationCenter& notifications;
        const PlatformWords& words;
    };

    explicit HotKeyCenter(Services services);
    ~HotKeyCenter();
    HotKeyCenter(const HotKeyCenter&) = delete;
    HotKeyCenter& operator=(const HotKeyCenter&) = delete;

    std::function<void()> onPress;  // the show/hide key
    std::function<void()> onAsk;    // the Ask key
    // After the show/hide key was applied again, or the desktop changed the keys it chose:
    // its choice, active key, note or shown key may differ.
    std::function<void()> onChange;

    // (Re-)registers the show/hide key from the saved choice; a note when the choice could not
    // be honoured as asked.
    std::optional<std::string> applySaved();
    bool registerAsk();
    // Stores `id` as the choice and applies it. Absent (nothing changed) for an unknown id.
    std::optional<std::optional<std::string>> choose(const std::string& id);

    const std::optional<HotKeyPreset>& active() const { return active_; }
    const std::optional<std::string>& note() const { return note_; }
    bool askActive() const { return askActive_; }
    HotKeyPreset saved() const;

    // The desktop's words for the key it chose, where the desktop rather than the preset
    // decides it: for the show/hide key (absent while none is active) and the Ask key.
    std::optional<std::string> showHideTrigger() const;
    std::optional<std::string> askTrigger() const;
    // The Ask key as the menus and the settings show it: the desktop's, else askTitle.
    std::string askShown() const { return askTrigger().value_or(askTitle(words_)); }

  private:
    void installHandler();
    std::optional<std::string> registerSaved();

    std::optional<std::string> shownTrigger(uint32_t number) const;

    platform::HotKeys& keys_;
    platform::Preferences& prefs_;
    const platform::BundleInfo& bundle_;
    base::MainQueue& mainQueue_;
    base::NotificationCenter& notifications_;
    const PlatformWords& words_;
    base::Anchor<HotKeyCenter> anchor_;
    bool askActive_ = false;
    bool askRegistered_ = false;
    std::optional<HotKeyPreset> active_;
    std::optional<std::string> note_;
    bool showHideRegistered_ = false;
};

}  // namespace zuroru
