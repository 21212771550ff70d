/*
 * Holds the user-visible words in two constant tables, one for the Mac and one for Linux, and
 * builds key labels and app-specific sentences from them. Both tables are compiled into every
 * build; platformWords() picks the one that fits, while macWords() and linuxWords() can be called
 * directly anywhere. Both label methods of KeyNames go through keyText and differ only in the
 * joiner they pass for the place before the key. Texts with an app placeholder stay templates in
 * the tables until withAppName fills them in.
 */
#include "core/PlatformWords.h"

#include "platform/HotKeys.h"

namespace zuroru {

using platform::HotKeys;

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. The named initializers must follow the order in which PlatformWords declares its
// fields, and a field left out here would silently be an empty string.
const PlatformWords& macWords() {
    static const PlatformWords words{
        .thisComputer = "this Mac",
        .couldNotOpen = "macOS could not open ",
        .desktopApps = "Mac Apps",
        .desktopAppsLower = "Mac apps",
        .appLibrary = "~/Library/Application Support/Vesk AI/Apps",
        .screenCapture = "Screen Recording",
        .accessibility = "Accessibility",
        .allowPermissions = "Allow Screen Recording + Accessibility…",
        .windowTitleNeeds = "Screen Recording or Accessibility permission",
        .screenshotNeeds = "grant {app} Screen Recording in System Settings > Privacy & Security",
        .hotKeyRefusedWhy = "; macOS 15 and later do not allow Option-only global shortcuts",
        .loginItemsPlace = "System Settings > General > Login Items",
        .keys = {.modifiers = {{HotKeys::control, "⌃"},
                               {HotKeys::option, "⌥"},
                               {HotKeys::shift, "⇧"},
                               {HotKeys::command, "⌘"}},
                 .space = "Space",
                 .join = "",
                 .presetJoin = " "},
        .routeMessages = {{"asleep", "Your Mac is asleep"},
                          {"locked", "Your Mac is locked"},
                          {"busy", "Vesk is using the Mac right now"},
                          {"not_running", "The app is not open on your Mac"},
                          {"no_window", "The app has no window open on your Mac"},
                          {"not_installed", "That app is not installed on your Mac"},
                          {"unreachable", "Vesk cannot reach your Mac right now"}},
        .screenLocked = "the Mac is locked",
        .displayAsleep = "the Mac's display is asleep",
        .appNotInstalled = "that app is not installed on the Mac",
    };
    return words;
}

// The modifier list starts with Shift here but with Control on the Mac, and that order is what the
// labels show. The route message keys are the same seven in both tables, so a state added to one
// belongs in the other as well.
const PlatformWords& linuxWords() {
    static const PlatformWords words{
        .thisComputer = "this computer",
        .couldNotOpen = "The desktop could not open ",
        .desktopApps = "Desktop Apps",
        .desktopAppsLower = "desktop apps",
        .appLibrary = "~/.local/share/Vesk AI/Apps",
        // The person's own grants, per app, stand in for the system's two permissions.
        .screenCapture = "See desktop apps",
        .accessibility = "Use desktop apps",
        .allowPermissions = "Allow desktop apps…",
        .windowTitleNeeds = "an X11 session or the accessibility bus",
        .screenshotNeeds = "{app} needs an X11 session for screenshots",
        .hotKeyRefusedWhy = "; the window manager or another app already holds that key",
        .loginItemsPlace = "the desktop's autostart settings",
        // As GTK labels the accelerators the menus show.
        .keys = {.modifiers = {{HotKeys::shift, "Shift"},
                               {HotKeys::control, "Ctrl"},
                               {HotKeys::option, "Alt"},
                               {HotKeys::command, "Super"}},
                 .space = "Space",
                 .join = "+",
                 .presetJoin = "+"},
        .routeMessages = {{"asleep", "This computer's display is asleep"},
                          {"locked", "This computer is locked"},
                          {"busy", "Vesk is using this computer right now"},
                          {"not_running", "The app is not open on this computer"},
                          {"no_window", "The app has no window open on this computer"},
                          {"not_installed", "That app is not installed on this computer"},
                          {"unreachable", "Vesk cannot reach this computer right now"}},
        .screenLocked = "this computer is locked",
        .displayAsleep = "this computer's display is asleep",
        .appNotInstalled = "that app is not installed on this computer",
    };
    return words;
}

namespace {
// Joins the modifiers with names.join, but puts beforeKey ahead of the key itself. With the Mac
// table, Control and Option plus Space give "⌃⌥Space" when beforeKey is empty and "⌃⌥ Space" when
// it is a blank.
std::string keyText(const KeyNames& names, uint32_t keyCode, uint32_t modifiers,
                    const std::string& beforeKey) {
    std::string text;
    // The table's order decides the order of the names, not the value of the masks. The joiner
    // goes in only once text has something in it, so a label never starts with "+". Bits without
    // an entry in the table add nothing.
    for (const auto& [mask, name] : names.modifiers)
        if (modifiers & mask) text += (text.empty() ? "" : names.join) + name;
    // Just Space and K have names. Another hot key needs its own case here, or its label would
    // lack the key.
    std::string key = keyCode == HotKeys::space ? names.space : keyCode == HotKeys::keyK ? "K" : "";
    // Without modifiers the joiner is dropped too, so K alone reads "K" and not "+K".
    return text.empty() ? key : text + beforeKey + key;
}
}  // namespace

std::string KeyNames::label(uint32_t keyCode, uint32_t modifiers) const {
    return keyText(*this, keyCode, modifiers, join);
}

// The two labels differ only on the Mac, since the Linux table uses "+" for both joiners.
std::string KeyNames::presetLabel(uint32_t keyCode, uint32_t modifiers) const {
    return keyText(*this, keyCode, modifiers, presetJoin);
}

// The search runs over text and never over the output, so an app whose name itself contains the
// placeholder is not expanded again and the loop always ends. A text without the placeholder comes
// back unchanged.
std::string withAppName(const std::string& text, const std::string& app) {
    std::string out;
    size_t from = 0;
    // The step of 5 is the length of "{app}". For "{app} needs" and "Files", the match at 0 adds
    // "Files", the search goes on from 5, and the return adds " needs".
    for (size_t at; (at = text.find("{app}", from)) != std::string::npos; from = at + 5)
        out += text.substr(from, at - from) + app;
    return out + text.substr(from);
}

const PlatformWords& platformWords() {
#ifdef __APPLE__
    return macWords();
#else
    return linuxWords();
#endif
}

}  // namespace zuroru
