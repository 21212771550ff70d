#pragma once
// Launch at login: the user's switch (from the tray menu and the settings), and the one
// automatic registration on first run, remembered by a preference and a marker file.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/LoginItems.h"

namespace zuroru {

namespace platform {
class BundleInfo;
class Preferences;
}  // namespace platform

class LoginItem {
  public:
    static constexpr const char* autoEnabledKey = "vesk.mac.loginItemAutoEnabled";
    static constexpr const char* bundleKey = "VeskAutoLaunchAtLogin";
    static constexpr const char* markerName = "login-item-auto-enabled";
    static constexpr const char* markerText = "auto-enabled once\n";

    struct Services {
        platform::LoginItems& items;
        platform::Preferences& prefs;
        std::string displayName;
        std::string loginItemsPlace;  // where the user approves it, as the alert names it
        std::optional<std::string> markerFolder;  // of the marker file; absent when none
    };
    explicit LoginItem(Services services) : s_(std::move(services)) {}

    // Turns launching at login on or off; a message for the user, or absent.
    std::optional<std::string> set(bool on);
    // After every set() (whatever came of it).
    std::function<void()> onChange;
    platform::LoginItems::Status status() const { return s_.items.status(); }
    bool enabled() const { return status() == platform::LoginItems::Status::enabled; }
    // The first-run registration, unless the build forbids it or it was done before.
    void enableOnce(bool allowed);

    // The tray menu's switch: what to tell the user (absent: nothing) and whether to offer
    // the login-items settings (only where there is a place to open).
    struct Alert {
        std::string text;
        bool offerSettings = false;
    };
    std::optional<Alert> toggle();
    bool canOpenSettings() const { return s_.items.canOpenSettings(); }
    void openSettings() { s_.items.openSettings(); }

    // Whether this build may register itself: never for an identifier ending ".betatest";
    // otherwise the bundle's boolean, or its string unless it reads NO, 0, FALSE or OFF.
    static bool autoLaunchAtLoginAllowed(const platform::BundleInfo& bundle,
                                         const std::string& bundleID);

  private:
    std::optional<std::string> apply(bool on);

    Services s_;
};

}  // namespace zuroru
