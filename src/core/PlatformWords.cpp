#include "core/PlatformWords.h"

namespace zuroru {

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
    };
    return words;
}

const PlatformWords& linuxWords() {
    static const PlatformWords words{
        .thisComputer = "this computer",
        .couldNotOpen = "The desktop could not open ",
        .desktopApps = "Desktop Apps",
        .desktopAppsLower = "desktop apps",
        .appLibrary = "~/.local/share/Vesk AI/Apps",
        .screenCapture = "an X11 session",
        .accessibility = "the accessibility bus",
        .allowPermissions = "Turn on the accessibility bus…",
        .windowTitleNeeds = "an X11 session or the accessibility bus",
        .screenshotNeeds = "{app} needs an X11 session for screenshots",
        .hotKeyRefusedWhy = "; the window manager or another app already holds that key",
        .loginItemsPlace = "the desktop's autostart settings",
    };
    return words;
}

std::string withAppName(const std::string& text, const std::string& app) {
    std::string out;
    size_t from = 0;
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
