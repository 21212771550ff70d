#pragma once
// The settings form's values and what each control does: the show/hide hot key, launch at
// login, background notifications, the allow-acting switch, the desktop apps the page may see
// and use, and the account. Every control takes effect at once. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/NotificationCenter.h"
#include "core/PlatformWords.h"

namespace zuroru {

class DesktopAppConsent;
class HotKeyCenter;
class LoginItem;
class VeskState;
namespace platform {
class Preferences;
class Notifier;
}  // namespace platform

class SettingsModel {
  public:
    static constexpr double width = 460;
    static constexpr const char* notificationsAskedKey = "vesk.notificationsAsked";

    struct Services {
        HotKeyCenter& hotKeys;
        LoginItem& loginItem;
        VeskState& state;
        platform::Preferences& prefs;
        platform::Notifier& notifier;
        base::NotificationCenter& notifications;
        const PlatformWords& words;
        std::string displayName;
        std::string notifyKey;  // the notification switch's preference
        std::function<bool()> notifyEnabled;
        std::function<bool()> signedIn;
        std::function<void()> signOut, promptForCode, signIn;
        // What this session cannot do (a Wayland session running through XWayland); shown at
        // the top of the form when present.
        std::optional<std::string> sessionNotice;
        // The apps the person allowed the page to see and use; absent: no such section.
        DesktopAppConsent* desktopApps = nullptr;
    };
    // An app the page may see (and use), as the form lists it.
    struct AllowedApp {
        std::string app;   // its id, which "Remove" takes back
        std::string text;  // its name, and what it is allowed
        bool operator==(const AllowedApp&) const = default;
    };

    explicit SettingsModel(Services services);

    // Called after any value changed (the view re-reads them).
    std::function<void()> onChange;

    std::string hotKey;
    std::string hotKeyNote;
    bool launchAtLogin = false;
    std::string loginNote;
    bool offersLoginItems = false;  // the "Open Login Items" button: only with a place to open
    bool notify = true;
    bool signedIn = false;
    bool allowActions = false;
    std::vector<AllowedApp> allowedApps;

    void setHotKey(const std::string& id);
    void setLaunchAtLogin(bool on);
    void setNotify(bool on);
    void setAllowActions(bool on);
    void refreshSignedIn();
    void signOut();
    void promptForCode();
    void signIn();
    void openLoginItems();
    void removeAllowedApp(const std::string& app);
    bool listsDesktopApps() const { return s_.desktopApps != nullptr; }

    // Texts of the form.
    std::string launchTitle() const { return "Launch " + s_.displayName + " at login"; }
    std::string allowTitle() const { return "Allow Vesk to act on " + s_.words.thisComputer; }
    std::string sectionTitle() const { return "Vesk on " + s_.words.thisComputer; }
    std::string askFootnote() const;
    // Under the picker: the key the desktop chose for the show/hide key, where the desktop
    // rather than the preset decides it; "" otherwise.
    std::string desktopKeyNote() const;
    // The picker's choices in menu order: each preset's id and title.
    std::vector<std::pair<std::string, std::string>> hotKeyChoices() const;
    std::string accountText() const { return signedIn ? "Signed in" : "Not signed in"; }
    static constexpr const char* desktopAppsTitle = "Desktop apps the Vesk page may use";
    static constexpr const char* noAllowedApps =
        "None yet. The page asks you the first time it needs an app.";
    const std::optional<std::string>& sessionNotice() const { return s_.sessionNotice; }

  private:
    void changed();
    void readAllowedApps();

    Services s_;
    base::NotificationCenter::Token authObserver_, sessionObserver_, grantsObserver_,
        hotKeysObserver_;
};

}  // namespace zuroru
