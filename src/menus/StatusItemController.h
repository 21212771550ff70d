#pragma once
// The tray item's logic: builds the menu on each opening, answers its items, and refreshes the
// jobs count and the desktop-apps list in the background. The tray glue shows what
// menuNeedsUpdate() returns and calls activate() with the chosen item. Main thread only.
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/Anchor.h"
#include "menus/StatusMenu.h"

namespace zuroru {

namespace base {
class MainQueue;
}
class HotKeyCenter;
class LoginItem;

// What the tray needs of the desktop-app host: its permissions and input mode. Main thread.
// requestPermissions() asks the person about the app the page last wanted; false when there
// is none to ask about (the tray then shows the settings, where the allowed apps are listed).
class DesktopAppsHost {
  public:
    virtual ~DesktopAppsHost() = default;
    virtual bool screenCaptureAllowed() const = 0;
    virtual bool accessibilityAllowed() const = 0;
    virtual bool inputModeInside() const = 0;
    virtual void setInputModeInside(bool inside) = 0;
    virtual bool requestPermissions() = 0;
};

class StatusItemController {
  public:
    struct Services {
        VeskState& state;
        HotKeyCenter& hotKeys;
        LoginItem& loginItem;
        base::MainQueue& mainQueue;
        const PlatformWords& words;
        std::string displayName;
        std::function<bool()> signedIn;
        std::function<void(std::function<void(std::stop_token)>)> runInBackground;
        std::function<std::optional<int64_t>(std::stop_token)> runningServerJobs;
        // The server's desktop-apps list answer; throws on failure.
        std::function<nlohmann::json(std::stop_token)> listDesktopApps;
        DesktopAppsHost* desktopApps = nullptr;  // absent: no desktop-apps submenu
        // The app library folder as the library line shows it; empty: the word table's.
        std::string appLibrary;
    };
    // The application's side of the items.
    struct Actions {
        std::function<void()> askVesk;
        std::function<void(const VeskState::Answer&)> showAnswer;
        std::function<void()> openVesk, newChat, toggleLaunchAtLogin, connectWithCode, showSettings,
            quit;
        std::function<void(const std::string& presetID)> pickHotKey;
        std::function<void(const std::string& name, const std::string& title)> openDesktopApp;
    };

    StatusItemController(Services services, Actions actions);
    ~StatusItemController();

    // The menu as it is about to open: its items, and the two refreshes started (a refresh
    // still under way is not started again).
    std::vector<MenuItem> menuNeedsUpdate();
    // The items from what is known now, starting nothing (for a menu kept current between
    // openings).
    std::vector<MenuItem> items();
    void activate(const MenuItem& item);

    // Called when a refresh changed what an open menu shows.
    std::function<void(const std::string& jobsTitle)> onJobsTitle;
    std::function<void(const std::vector<MenuItem>& desktopApps)> onDesktopApps;

    const std::vector<nlohmann::json>& macApps() const { return macApps_; }

  private:
    // One item action: its name in the menu and its work.
    struct Action {
        const char* name;
        std::function<void(StatusItemController&, const MenuItem&)> run;
    };
    static const std::vector<Action>& actions();
    std::optional<StatusMenu::DesktopApps> desktopApps() const;
    void refreshJobs();
    void refreshDesktopApps();
    void toggleAllow();

    Services s_;
    Actions a_;
    std::vector<nlohmann::json> macApps_;
    bool refreshingJobs_ = false, refreshingApps_ = false;
    base::Anchor<StatusItemController> anchor_;
};

}  // namespace zuroru
