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
}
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

    HotKeyCenter(platform::HotKeys& keys, platform::Preferences& prefs,
                 const platform::BundleInfo& bundle, base::MainQueue& mainQueue,
                 const PlatformWords& words);
    ~HotKeyCenter();
    HotKeyCenter(const HotKeyCenter&) = delete;
    HotKeyCenter& operator=(const HotKeyCenter&) = delete;

    std::function<void()> onPress;  // the show/hide key
    std::function<void()> onAsk;    // the Ask key
    // After the show/hide key was applied again: its choice, active key or note may differ.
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

  private:
    void installHandler();
    std::optional<std::string> registerSaved();

    platform::HotKeys& keys_;
    platform::Preferences& prefs_;
    const platform::BundleInfo& bundle_;
    base::MainQueue& mainQueue_;
    const PlatformWords& words_;
    base::Anchor<HotKeyCenter> anchor_;
    bool askActive_ = false;
    bool askRegistered_ = false;
    std::optional<HotKeyPreset> active_;
    std::optional<std::string> note_;
    bool showHideRegistered_ = false;
};

}  // namespace zuroru
