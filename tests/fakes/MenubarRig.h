#pragma once
// The menu bar's logic on fakes: a platform, the state, hot keys and launch at login, as the
// tray, settings and their benchmarks use them.
#include "core/PlatformWords.h"
#include "core/VeskState.h"
#include "fakes/FakeDesktop.h"
#include "fakes/FakePlatform.h"
#include "menus/HotKeyCenter.h"
#include "menus/LoginItem.h"

namespace zuroru::fakes {

struct MenubarRig {
    FakePlatform platform;
    VeskState state{platform.preferences, platform.clock, &platform.mainQueue};
    FakeHotKeys keys;
    FakeLoginItems loginItems;
    HotKeyCenter hotKeys{{.keys = keys,
                          .prefs = platform.preferences,
                          .bundle = platform.bundle,
                          .mainQueue = platform.mainQueue,
                          .notifications = platform.center,
                          .words = linuxWords()}};
    LoginItem loginItem{{.items = loginItems,
                         .prefs = platform.preferences,
                         .displayName = "Vesk AI",
                         .loginItemsPlace = "the place",
                         .markerFolder = std::nullopt}};
};

}  // namespace zuroru::fakes
