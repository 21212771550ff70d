/*
 * Puts the desktop widgets around an application whose logic lives elsewhere: their callbacks
 * forward to the delegate, the shell and the services handed in. The menu bar is installed during
 * construction, the tray follows when the sign-in state is known, and the settings window is made
 * on first request. All of them work on the same services and parts, which are held by reference.
 */
#include "linux/shell/app/DesktopUI.h"
#include "core/NotificationNames.h"

#include "app/AppDelegate.h"
#include "base/Log.h"
#include "core/PlatformWords.h"
#include "core/WaylandNotice.h"
#include "linux/adapters/GRef.h"
#include "linux/adapters/gtk/GdkSession.h"
#include "linux/shell/app/GtkAppShell.h"
#include "linux/shell/menus/GtkMainMenu.h"
#include "linux/shell/menus/GtkMainMenuActions.h"
#include "linux/shell/menus/GtkSettingsWindow.h"
#include "linux/shell/menus/GtkTray.h"
#include "menus/MainMenu.h"
#include "menus/SettingsModel.h"
#include "platform/BundleInfo.h"
#include "platform/Notifier.h"
#include "platform/Preferences.h"
#include "web/WebViewController.h"

namespace zuroru::shell {

// The main window should be built before this runs, because the menu bar is packed into it during
// construction. The callbacks capture this and look up the window or delegate when invoked, not
// now.
DesktopUI::DesktopUI(Services s, Parts parts, GtkApplication* app, AppDelegate& delegate,
                     GtkAppShell& shell)
    : s_(std::move(s)),
      parts_(parts),
      app_(app),
      delegate_(delegate),
      shell_(shell),
      menuWindow_(
          [this] { return shell_.mainWindow() ? shell_.mainWindow()->gtkWindow() : nullptr; }),
      menuActions_(
          {.window = menuWindow_,
           .displayName = s_.displayName,
           .version = s_.bundle.usableString("CFBundleShortVersionString").value_or("")},
          {.hideWindow = [this] { delegate_.windowShouldClose(); },  // hides the main window
           .showWindow = [this] { delegate_.showWindow(); },
           .quit = [this] { g_application_quit(G_APPLICATION(app_)); },
           .newChat = [this] { delegate_.newChat(); },
           .reloadPage = [this] { delegate_.reloadPage(); },
           .zoomReset = [this] { delegate_.zoomReset(); },
           .zoomIn = [this] { delegate_.zoomIn(); },
           .zoomOut = [this] { delegate_.zoomOut(); },
           .openHelp = [this] { delegate_.openHelp(); },
           .showSettings = [this] { showSettings(); },
           .promptForCode = s_.promptForCode,
           .sendSelection = [this] { sendSelectionFromMenu(); },
           .toggleVoiceFullScreen = [this] { return delegate_.toggleVoiceFullScreen(); }}) {
    // Done in the body, after the initializer list, since it uses the preferences, the shell and
    // the table of menu actions.
    installMainMenu();
    // The tray's menu says whether the user is signed in: it is made once the token is known,
    // so a slow or locked keyring never holds up the main thread here.
    s_.whenSignInKnown([this, weak = anchor_.weak()] {
        // The sign-in answer may come after this object is destroyed, so the weak anchor is
        // checked before any member is touched.
        if (!weak.get()) return;
        tray_ = std::make_unique<GtkTray>(
            ExportedStatusMenu::Services{.controller = parts_.status,
                                         .state = s_.state,
                                         .hotKeys = parts_.hotKeys,
                                         .loginItem = parts_.loginItem,
                                         .notifications = s_.center,
                                         .mainQueue = s_.mainQueue},
            GtkTray::Options{.id = s_.appID,
                             .iconName = "starred",
                             .displayName = s_.displayName,
                             .toggleWindow = [this] { delegate_.toggleWindowFromMenuBar(); }});
    });
}

DesktopUI::~DesktopUI() {
    // Tray first, then settings, both ahead of the menu bar and its actions. Left to the members'
    // reverse order, the menu bar and actions would go first. The destructor is defined here
    // because the header only forward-declares the widget types, and unique_ptr needs them
    // complete to delete them.
    tray_.reset();
    settings_.reset();
}

void DesktopUI::openTrayMenu() {
    // Does nothing until the sign-in state is known and the tray exists.
    if (tray_) tray_->open();
}

void DesktopUI::sendSelectionFromMenu() {
    parts_.selection.sendToVesk([this](const std::optional<std::string>& error) {
        // No error means success, which is left silent; a failure is both logged and shown as a
        // notification.
        if (!error) return;
        base::log("ZuroRU: " + *error);
        platform::UserNotification n;
        n.identifier = "send-selection";
        n.title = s_.displayName;
        n.body = *error;
        n.sound = false;
        s_.notifier.deliver(n);
    });
}

void DesktopUI::showSettings() {
    // Made once and kept, so later calls show the same window again. The model comes from the
    // factory passed here, so the Wayland notice and the signed-in services are read when the
    // factory runs, not when this method does.
    if (!settings_) {
        settings_ = std::make_unique<GtkSettingsWindow>(s_.displayName + " Settings", [this] {
            auto notice =
                waylandNotice(g_getenv("WAYLAND_DISPLAY"), adapters::gdkDisplayIsWayland());
            SettingsModel::Services m{.hotKeys = parts_.hotKeys,
                                      .loginItem = parts_.loginItem,
                                      .state = s_.state,
                                      .prefs = s_.prefs,
                                      .notifier = s_.notifier,
                                      .notifications = s_.center,
                                      .words = platformWords(),
                                      .displayName = s_.displayName,
                                      .notifyKey = s_.notifyKey,
                                      .notifyEnabled = s_.notifyEnabled,
                                      .signedIn = s_.signedIn,
                                      .signOut = s_.signOut,
                                      .promptForCode = s_.promptForCode,
                                      .signIn = s_.signIn,
                                      .sessionNotice = notice,
                                      .desktopApps = s_.desktopAppConsent};
            return std::make_unique<SettingsModel>(m);
        });
    }
    settings_->show();
}

void DesktopUI::installMainMenu() {
    // A missing preference counts as true. The value is read once and given to both the actions
    // and the menu, so the two agree, but a later change of the preference does not reach them.
    bool voice = s_.prefs.boolean(AppDelegate::voiceFullScreenKey).value_or(true);
    appActions_ =
        std::make_unique<GtkMainMenuActions>(app_, menuActions_, [voice](auto&) { return voice; });
    GtkMainWindow* main = shell_.mainWindow();
    // Without a main window the application's actions are still registered; only the menu bar is
    // left out.
    if (!main) return;
    GtkWindow* window = main->gtkWindow();
    mainMenu_ = std::make_unique<GtkMainMenu>(app_, MainMenu::build(s_.displayName, voice));
    // The bar goes above the window's content.
    // The content is held while it moves, or leaving the window would destroy it.
    auto content = adapters::GRef<GtkWidget>::retain(gtk_bin_get_child(GTK_BIN(window)));
    // A GtkWindow holds a single child, so the old content has to leave before a column with the
    // bar and the content can take its place.
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    if (content) gtk_container_remove(GTK_CONTAINER(window), content.get());
    gtk_box_pack_start(GTK_BOX(column), mainMenu_->widget(), FALSE, FALSE, 0);
    if (content) {
        // The content expands into all the height left over, while the bar above keeps its natural
        // height.
        gtk_box_pack_start(GTK_BOX(column), content.get(), TRUE, TRUE, 0);
        // The column holds its own reference by now, so the extra one can go.
        content.reset();
    }
    gtk_container_add(GTK_CONTAINER(window), column);
    // Shows only the column itself, leaving the content's own visibility as it was.
    gtk_widget_show(column);
}

}  // namespace zuroru::shell
