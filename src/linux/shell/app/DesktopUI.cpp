#include "linux/shell/app/DesktopUI.h"
#include "core/NotificationNames.h"

#include "app/AppDelegate.h"
#include "base/Log.h"
#include "core/PlatformWords.h"
#include "core/WaylandNotice.h"
#include "linux/adapters/GRef.h"
#include "linux/shell/app/GtkAppShell.h"
#include "linux/shell/ask/GtkAskPanel.h"
#include "linux/shell/menubar/GtkMainMenu.h"
#include "linux/shell/menubar/GtkSettingsWindow.h"
#include "linux/shell/menubar/GtkTray.h"
#include "menubar/MainMenu.h"
#include "menubar/SettingsModel.h"
#include "platform/BundleInfo.h"
#include "platform/Notifier.h"
#include "platform/Preferences.h"
#include "web/WebViewController.h"

namespace zuroru::shell {

DesktopUI::DesktopUI(Services s, GtkApplication* app, AppDelegate& delegate, GtkAppShell& shell)
    : s_(std::move(s)),
      app_(app),
      delegate_(delegate),
      shell_(shell),
      autostart_(adapters::XdgAutostart::defaultFolder(), s_.appID, s_.displayName, s_.executable),
      hotKeys_(keys_, s_.prefs, s_.bundle, s_.mainQueue, platformWords()),
      loginItem_(autostart_, s_.prefs, s_.displayName, platformWords().loginItemsPlace,
                 s_.dataFolder),
      askModel_({s_.ask,
                 [this](std::function<void(std::stop_token)> work) { tasks_.run(std::move(work)); },
                 s_.mainQueue, s_.clock, s_.clipboard, s_.notifier,
                 [&state = s_.state](VeskState::Time t) { return state.time(t); },
                 s_.notificationBody, [this] { return askPanel_.isKey(); }}),
      askPanel_(askModel_, [](AskPanelController& c) { return std::make_unique<GtkAskPanel>(c); }),
      actions_(hotKeys_, loginItem_, s_.dialogs),
      status_({s_.state, hotKeys_, loginItem_, s_.mainQueue, platformWords(), s_.displayName,
               s_.signedIn,
               [this](std::function<void(std::stop_token)> work) { tasks_.run(std::move(work)); },
               s_.runningServerJobs, s_.listDesktopApps, s_.desktopApps, s_.appLibrary},
              {[this] { askPanel_.show(std::nullopt, false, "hotkey"); },
               [this](const VeskState::Answer& a) { askPanel_.showAnswer(a); },
               [this] { delegate_.openVesk(); }, [this] { delegate_.newChat(); },
               [this] { actions_.toggleLaunchAtLogin(); }, s_.promptForCode,
               [this] { showSettings(); }, [this] { g_application_quit(G_APPLICATION(app_)); },
               [this](const std::string& id) { actions_.pickHotKey(id); },
               [this](const std::string& name, const std::string& title) {
                   if (auto* web = shell_.webView()) web->controller().openDesktopApp(name, title);
               }}),
      links_({[this](const std::optional<std::string>& q) { askPanel_.show(q, false, "shortcut"); },
              [this] { delegate_.showWindow(); },
              [this](const std::string& name, const std::string& title) {
                  if (auto* web = shell_.webView()) web->controller().openDesktopApp(name, title);
              },
              [this](const std::string& app) {
                  if (auto* web = shell_.webView()) web->controller().probeMacApp(app);
              },
              [this] {
                  if (tray_) tray_->open();
              },
              s_.signInLink, [](const std::string& line) { base::log(line); }},
             s_.mainQueue),
      selection_(primary_, s_.mainQueue,
                 [this](const std::string& text) { askPanel_.show(text, true, "services"); }) {
    askPanel_.onOpenChat = [this] {
        delegate_.showWindow();
        base::NotificationCenter::defaultCenter().post(veskReload);
    };
    installMainMenu();
    // The tray's menu says whether the user is signed in: it is made once the token is known,
    // so a slow or locked keyring never holds up the main thread here.
    s_.whenSignInKnown([this, weak = anchor_.weak()] {
        if (!weak.get()) return;
        tray_ = std::make_unique<GtkTray>(
            ExportedStatusMenu::Services{status_, s_.state, hotKeys_, loginItem_,
                                         base::NotificationCenter::defaultCenter(), s_.mainQueue},
            GtkTray::Options{s_.appID, "starred", s_.displayName,
                             [this] { delegate_.toggleWindowFromMenuBar(); }});
    });

    // Hot keys: the show/hide key toggles the window, the Ask key the panel.
    hotKeys_.onPress = [this] { delegate_.toggleWindow(); };
    hotKeys_.applySaved();  // a note here is silent; the menu and settings show it
    hotKeys_.onAsk = [this] { askPanel_.toggle(); };
    if (!hotKeys_.registerAsk()) base::log("ZuroRU: the Ask hot key could not be registered");

    installSendAction();
    loginItem_.enableOnce(LoginItem::autoLaunchAtLoginAllowed(s_.bundle, s_.appID));
    base::log("ZuroRU: desktop ready (hot keys, tray, Ask panel)");
}

DesktopUI::~DesktopUI() {
    tasks_.stop();
    tray_.reset();
    settings_.reset();
}

void DesktopUI::installSendAction() {
    // "sendToVesk": reachable over D-Bus (gapplication action <id> sendToVesk), for a desktop
    // shortcut bound to it.
    adapters::GRef<GSimpleAction> owned{g_simple_action_new("sendToVesk", nullptr)};
    GSimpleAction* action = owned.get();  // the application keeps its own reference
    g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer ui) {
                         static_cast<DesktopUI*>(ui)->sendSelection(
                             [ui](const std::optional<std::string>& error) {
                                 if (!error) return;
                                 base::log("ZuroRU: " + *error);
                                 platform::UserNotification n;
                                 n.identifier = "send-selection";
                                 n.title = static_cast<DesktopUI*>(ui)->s_.displayName;
                                 n.body = *error;
                                 n.sound = false;
                                 static_cast<DesktopUI*>(ui)->s_.notifier.deliver(n);
                             });
                     }),
                     this);
    g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(action));
}

void DesktopUI::showSettings() {
    if (!settings_) {
        settings_ = std::make_unique<GtkSettingsWindow>(s_.displayName + " Settings", [this] {
            SettingsModel::Services m{hotKeys_,
                                      loginItem_,
                                      s_.state,
                                      s_.prefs,
                                      s_.notifier,
                                      base::NotificationCenter::defaultCenter(),
                                      platformWords(),
                                      s_.displayName,
                                      s_.notifyKey,
                                      s_.notifyEnabled,
                                      s_.signedIn,
                                      s_.signOut,
                                      s_.promptForCode,
                                      s_.signIn,
                                      waylandNotice(g_getenv("WAYLAND_DISPLAY")),
                                      s_.desktopAppConsent};
            return std::make_unique<SettingsModel>(m);
        });
    }
    settings_->show();
}

void DesktopUI::installMainMenu() {
    GtkMainWindow* main = shell_.mainWindow();
    if (!main) return;
    GtkWindow* window = main->gtkWindow();
    bool voice = s_.prefs.boolean(AppDelegate::voiceFullScreenKey).value_or(true);
    mainMenu_ = std::make_unique<GtkMainMenu>(
        window, MainMenu::build(s_.displayName, voice),
        [this](const MenuItem& item, GtkCheckMenuItem* check) { performMenu(item, check); });
    // The bar goes above the window's content.
    // The content is held while it moves, or leaving the window would destroy it.
    auto content = adapters::GRef<GtkWidget>::retain(gtk_bin_get_child(GTK_BIN(window)));
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    if (content) gtk_container_remove(GTK_CONTAINER(window), content.get());
    gtk_box_pack_start(GTK_BOX(column), mainMenu_->widget(), FALSE, FALSE, 0);
    if (content) {
        gtk_box_pack_start(GTK_BOX(column), content.get(), TRUE, TRUE, 0);
        content.reset();
    }
    gtk_container_add(GTK_CONTAINER(window), column);
    gtk_widget_show(column);
}

void DesktopUI::performMenu(const MenuItem& item, GtkCheckMenuItem* check) {
    const std::string& a = item.action;
    GtkWindow* window = shell_.mainWindow() ? shell_.mainWindow()->gtkWindow() : nullptr;
    if (a == "showAbout") {
        std::string version = s_.bundle.usableString("CFBundleShortVersionString").value_or("");
        gtk_show_about_dialog(window, "program-name", s_.displayName.c_str(), "version",
                              version.c_str(), nullptr);
    } else if (a == "connectWithCode") {
        if (s_.promptForCode) s_.promptForCode();
    } else if (a == "showSettings") {
        showSettings();
    } else if (a == "sendToVesk") {
        g_action_group_activate_action(G_ACTION_GROUP(app_), "sendToVesk", nullptr);
    } else if (a == "hide" || a == "hideOtherApplications") {
        delegate_.windowShouldClose();  // hides the main window
    } else if (a == "unhideAllApplications" || a == "arrangeInFront" || a == "openVesk") {
        delegate_.showWindow();
    } else if (a == "terminate") {
        g_application_quit(G_APPLICATION(app_));
    } else if (a == "newChat") {
        delegate_.newChat();
    } else if (a == "performClose") {
        if (window) gtk_window_close(window);  // the main window hides instead
    } else if (a == "reloadPage") {
        delegate_.reloadPage();
    } else if (a == "zoomReset") {
        delegate_.zoomReset();
    } else if (a == "zoomIn") {
        delegate_.zoomIn();
    } else if (a == "zoomOut") {
        delegate_.zoomOut();
    } else if (a == "toggleFullScreen") {
        if (window) {
            GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
            if (gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN))
                gtk_window_unfullscreen(window);
            else
                gtk_window_fullscreen(window);
        }
    } else if (a == "toggleVoiceFullScreen") {
        bool on = delegate_.toggleVoiceFullScreen();
        if (check && gtk_check_menu_item_get_active(check) != on)
            gtk_check_menu_item_set_active(check, on);
    } else if (a == "performMiniaturize") {
        if (window) gtk_window_iconify(window);
    } else if (a == "performZoom") {
        if (window) {
            if (gtk_window_is_maximized(window))
                gtk_window_unmaximize(window);
            else
                gtk_window_maximize(window);
        }
    } else if (a == "openHelp") {
        delegate_.openHelp();
    } else if (window) {
        GtkMainMenu::edit(window, a);
    }
}

}  // namespace zuroru::shell
