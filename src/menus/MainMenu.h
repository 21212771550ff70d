#pragma once
// The main window's menu bar as data: every menu, item, separator and key equivalent. Command
// is Control on this platform (so Command-Q is Control+Q); the system's standard items (hide,
// services, full screen) have their nearest window-system meaning. Each item names its row of
// MainMenuActions, which says what choosing it does.
#include <string>
#include <vector>

#include "menus/MenuItem.h"

namespace zuroru {

struct MainMenu {
    struct Menu {
        std::string title;
        std::vector<MenuItem> items;
    };
    // `voiceFullScreen` checks "Full Screen in Voice Mode".
    static std::vector<Menu> build(const std::string& displayName, bool voiceFullScreen);
};

}  // namespace zuroru
