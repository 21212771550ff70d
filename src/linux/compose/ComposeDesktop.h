#pragma once
// The compose step once GTK runs: the desktop side's adapters (global hot keys: the desktop
// portal's in a Wayland session that offers them, X11 grabs otherwise; the autostart entry,
// the primary selection, the main window's operations for the menu) and its logic objects
// (hot keys, launch at login, the Ask panel, the tray's controller, links, the selection
// service, the main menu's actions), made once each, and the widgets that show them.
// Everything here lives as long as the application. Main thread only.
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/DesktopActions.h"
#include "app/LinkHandler.h"
#include "app/SelectionService.h"
#include "ask/AskModel.h"
#include "ask/AskPanelController.h"
#include "base/TaskGroup.h"
#include "linux/adapters/files/XdgAutostart.h"
#include "linux/adapters/gtk/GtkSelectionClipboard.h"
#include "linux/adapters/portal/GDBusPortalBus.h"
#include "linux/shell/app/DesktopUI.h"
#include "linux/shell/app/GtkMenuWindow.h"
#include "menus/HotKeyCenter.h"
#include "menus/LoginItem.h"
#include "menus/MainMenuActions.h"
#include "menus/StatusItemController.h"

namespace zuroru {

struct DesktopServices {
    platform::Preferences& prefs;
    const platform::BundleInfo& bundle;
    base::MainQueue& mainQueue;
    base::NotificationCenter& center;
    base::Clock& clock;
    platform::Notifier& notifier;
    platform::Dialogs& dialogs;
    platform::Clipboard& clipboard;
    VeskState& state;
    std::string appID, displayName, executable;
    std::optional<std::string> dataFolder;  // where the login marker goes
    // The account and the service, as the rest of the application provides them.
    std::function<bool()> signedIn;
    // Runs its argument on the main thread once signedIn() answers without waiting.
    std::function<void(std::function<void()>)> whenSignInKnown;
    std::function<void(const std::string& link)> signInLink;
    std::function<void()> signIn, signOut, promptForCode;
    std::function<std::string(const std::string&, const std::string&, double, std::stop_token)> ask;
    std::function<std::optional<int64_t>(std::stop_token)> runningServerJobs;
    std::function<nlohmann::json(std::stop_token)> listDesktopApps;
    // The desktop-app host as the tray's submenu sees it, and its library as shown.
    DesktopAppsHost* desktopApps = nullptr;
    // The apps the person allowed the page to see and use, listed in the settings.
    DesktopAppConsent* desktopAppConsent = nullptr;
    std::string appLibrary;
    std::function<std::string(const std::string&)> notificationBody;
    std::string notifyKey;
    std::function<bool()> notifyEnabled;
};

class ComposedDesktop {
  public:
    ComposedDesktop(DesktopServices services, GtkApplication* app, AppDelegate& delegate,
                    shell::GtkAppShell& shell);
    ~ComposedDesktop();
    ComposedDesktop(const ComposedDesktop&) = delete;
    ComposedDesktop& operator=(const ComposedDesktop&) = delete;

    void openLinks(const std::vector<std::string>& links) { links_.open(links); }
    void sendSelection(std::function<void(const std::optional<std::string>&)> done) {
        selection_.sendToVesk(std::move(done));
    }

  private:
    void openDesktopApp(const std::string& name, const std::string& title);
    void sendSelectionFromMenu();
    // The portal's hot keys in a Wayland session (WAYLAND_DISPLAY names a compositor that is
    // there) whose desktop offers GlobalShortcuts; X11 grabs otherwise.
    std::unique_ptr<platform::HotKeys> makeHotKeys();

    DesktopServices s_;
    GtkApplication* app_;
    AppDelegate& delegate_;
    shell::GtkAppShell& shell_;
    base::TaskGroup tasks_{"desktop"};
    std::unique_ptr<adapters::GDBusPortalBus> portalBus_;  // only in a Wayland session
    bool portalHotKeys_ = false;                           // set by makeHotKeys
    std::unique_ptr<platform::HotKeys> keys_;
    adapters::XdgAutostart autostart_;
    adapters::GtkSelectionClipboard primary_{adapters::GtkSelectionClipboard::Selection::primary};
    HotKeyCenter hotKeys_;
    LoginItem loginItem_;
    AskModel askModel_;
    AskPanelController askPanel_;
    DesktopActions actions_;
    StatusItemController status_;
    LinkHandler links_;
    SelectionService selection_;
    shell::GtkMenuWindow menuWindow_;
    MainMenuActions menuActions_;
    std::unique_ptr<shell::DesktopUI> ui_;  // last: it shows the objects above
};

}  // namespace zuroru
