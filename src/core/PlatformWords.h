#pragma once
// The user-visible words that name the computer and its system. One table per platform, so the
// texts of menus, settings, refusals and notes read right where the application runs; the
// names the service and the page rely on (registration kind, link hosts, preference keys) are
// not words and never come from here.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zuroru {

// How the platform writes a key with its modifiers: "Alt+Super+K" as GTK labels accelerators,
// "⌥⌘K" on the Mac.
struct KeyNames {
    // The modifier names in the order the platform writes them, each with its mask
    // (platform::HotKeys: Command, Shift, Option, Control).
    std::vector<std::pair<uint32_t, std::string>> modifiers;
    std::string space;       // the Space key's name
    std::string join;        // between the names, and before the key
    std::string presetJoin;  // before the key in a hot-key preset's title
    // `keyCode` (Space or K) with `modifiers`.
    std::string label(uint32_t keyCode, uint32_t modifiers) const;
    std::string presetLabel(uint32_t keyCode, uint32_t modifiers) const;
};

struct PlatformWords {
    std::string thisComputer;      // "Allow Vesk to act on " + thisComputer
    std::string couldNotOpen;      // + the link, when the desktop refuses to open it
    std::string desktopApps;       // the tray's submenu title
    std::string desktopAppsLower;  // "No " + desktopAppsLower + " on the Vesk desktop yet"
    std::string appLibrary;        // the app library folder as shown to the user
    std::string screenCapture;     // what window capture needs
    std::string accessibility;     // what reading and driving other apps needs
    std::string allowPermissions;  // the tray item that asks for both
    std::string windowTitleNeeds;  // what reading another app's window title needs
    std::string screenshotNeeds;   // a screenshot failed: what it needs; "{app}" is the name
    std::string hotKeyRefusedWhy;  // why a preset may be refused, after the error number
    std::string loginItemsPlace;   // where login items are approved
    KeyNames keys;                 // how keys are written
    // The local route's texts, which the page's in-page desktop shows: its messages by answer
    // state, and the details of three failures.
    std::map<std::string, std::string> routeMessages;
    std::string screenLocked;     // "this computer is locked"
    std::string displayAsleep;    // "this computer's display is asleep"
    std::string appNotInstalled;  // "that app is not installed on this computer"
};

// The seed's words, kept for a build on the Mac.
const PlatformWords& macWords();
// The words of this build's platform.
const PlatformWords& linuxWords();
const PlatformWords& platformWords();

// `text` with every "{app}" replaced by `app`.
std::string withAppName(const std::string& text, const std::string& app);

}  // namespace zuroru
