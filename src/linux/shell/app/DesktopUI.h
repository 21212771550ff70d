#pragma once
// The desktop side's widgets, once GTK runs: the tray item and its menu, the settings window,
// the main menu bar and its items bound to the application's actions. The objects they show
// and drive (the main menu's table of actions among them) are made by the compose step and
// handed in; they outlive this. Main thread only.
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "base/Anchor.h"
#include "core/VeskState.h"
#include "menus/HotKeyCenter.h"
#include "menus/LoginItem.h"
#include "menus/MainMenuActions.h"
#include "menus/StatusItemController.h"
#include "platform/BundleInfo.h"
#include "platform/Notifier.h"
#include "platform/Preferences.h"

namespace zuroru {
class AppDelegate;
class DesktopAppConsent;
}  // namespace zuroru

namespace zuroru::shell {

class GtkAppShell;
class GtkTray;
class GtkSettingsWindow;
class GtkMainMenu;
class GtkMainMenuActions;

class DesktopUI {
  public:
    struct Services {
        platform::Preferences& prefs;
        base::MainQueue& mainQueue;
        base::NotificationCenter& center;
        platform::Notifier& notifier;
        VeskState& state;
        std::string appID, displayName;
        std::function<bool()> signedIn;
        // Runs its argument on the main thread once signedIn() answers without waiting.
        std::function<void(std::function<void()>)> whenSignInKnown;
        std::function<void()> signIn, signOut, promptForCode;
        // The apps the person allowed the page to see and use, listed in the settings.
        DesktopAppConsent* desktopAppConsent = nullptr;
        std::string notifyKey;
        std::function<bool()> notifyEnabled;
        // What this session cannot do, shown at the top of the settings.
        std::optional<std::string> sessionNotice;
    };
    // The logic objects the widgets show and drive.
    struct Parts {
        HotKeyCenter& hotKeys;
        LoginItem& loginItem;
        StatusItemController& status;
        MainMenuActions& menuActions;
    };

    DesktopUI(Services services, Parts parts, GtkApplication* app, AppDelegate& delegate,
              GtkAppShell& shell);
    ~DesktopUI();

    void showSettings();
    void openTrayMenu();  // once the tray is there

  private:
    void installMainMenu();

    Services s_;
    Parts parts_;
    GtkApplication* app_;
    AppDelegate& delegate_;
    GtkAppShell& shell_;
    std::unique_ptr<GtkTray> tray_;
    std::unique_ptr<GtkSettingsWindow> settings_;
    std::unique_ptr<GtkMainMenuActions> appActions_;
    std::unique_ptr<GtkMainMenu> mainMenu_;
    base::Anchor<DesktopUI> anchor_{this};
};

}  // namespace zuroru::shell
