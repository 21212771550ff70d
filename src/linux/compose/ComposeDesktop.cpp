/*
 * Wires the desktop side together: the constructor builds the logic objects from the given
 * services and joins them through callbacks, then makes the widgets and registers the hot keys.
 * Input from keys, tray, links, menu and selection ends in a few targets: the Ask panel, the
 * delegate, the actions object, the web view's controller and the UI. The callbacks capture this
 * and look their target up when they run, so they may name members that are built later but must
 * not run before those exist. Destruction first stops the background work, then removes the
 * widgets, then the objects they show.
 */
#include "linux/compose/ComposeDesktop.h"

#include <gdk/gdkwayland.h>

#include "app/AppDelegate.h"
#include "base/Log.h"
#include "core/NotificationNames.h"
#include "core/PlatformWords.h"
#include "core/WaylandNotice.h"
#include "linux/adapters/GOwned.h"
#include "linux/adapters/gtk/GdkSession.h"
#include "linux/adapters/portal/PortalGlobalShortcuts.h"
#include "linux/adapters/x11/KeybinderHotKeys.h"
#include "linux/shell/app/GtkAppShell.h"
#include "linux/shell/app/GtkMainWindow.h"
#include "linux/shell/ask/GtkAskPanel.h"
#include "web/WebViewController.h"

namespace zuroru {

// Members are built in the order the header declares them, not in the order written here.
// makeHotKeys() runs while keys_ is built and uses s_, portalBus_ and portalHotKeys_, so those
// must stay declared before keys_; declared after it, their own initialisers would run later and
// undo what it stored. The initialisers read s_ and not s, since s has been moved from. askModel_
// asks askPanel_ whether it is key although the panel is built after it, which works only because
// the lambda runs later.
ComposedDesktop::ComposedDesktop(DesktopServices s, GtkApplication* app, AppDelegate& delegate,
                                 shell::GtkAppShell& shell)
    : s_(std::move(s)),
      app_(app),
      delegate_(delegate),
      shell_(shell),
      keys_(makeHotKeys()),
      autostart_(adapters::XdgAutostart::defaultFolder(), s_.appID, s_.displayName, s_.executable),
      hotKeys_({.keys = *keys_,
                .prefs = s_.prefs,
                .bundle = s_.bundle,
                .mainQueue = s_.mainQueue,
                .notifications = s_.center,
                .words = platformWords()}),
      loginItem_({.items = autostart_,
                  .prefs = s_.prefs,
                  .displayName = s_.displayName,
                  .loginItemsPlace = platformWords().loginItemsPlace,
                  .markerFolder = s_.dataFolder}),
      askModel_(
          {.ask = s_.ask,
           .runInBackground =
               [this](std::function<void(std::stop_token)> work) { tasks_.run(std::move(work)); },
           .mainQueue = s_.mainQueue,
           .clock = s_.clock,
           .clipboard = s_.clipboard,
           .notifier = s_.notifier,
           .formatTime = [&state = s_.state](VeskState::Time t) { return state.time(t); },
           .notificationBody = s_.notificationBody,
           .panelIsKey = [this] { return askPanel_.isKey(); }}),
      askPanel_(askModel_,
                [](AskPanelController& c) { return std::make_unique<shell::GtkAskPanel>(c); }),
      actions_(hotKeys_, loginItem_, s_.dialogs),
      status_(
          {.state = s_.state,
           .hotKeys = hotKeys_,
           .loginItem = loginItem_,
           .mainQueue = s_.mainQueue,
           .words = platformWords(),
           .displayName = s_.displayName,
           .signedIn = s_.signedIn,
           .runInBackground =
               [this](std::function<void(std::stop_token)> work) { tasks_.run(std::move(work)); },
           .runningServerJobs = s_.runningServerJobs,
           .listDesktopApps = s_.listDesktopApps,
           .desktopApps = s_.desktopApps,
           .appLibrary = s_.appLibrary},
          {.askVesk = [this] { askPanel_.show(std::nullopt, false, "hotkey"); },
           .showAnswer = [this](const VeskState::Answer& a) { askPanel_.showAnswer(a); },
           .openVesk = [this] { delegate_.openVesk(); },
           .newChat = [this] { delegate_.newChat(); },
           .toggleLaunchAtLogin = [this] { actions_.toggleLaunchAtLogin(); },
           .connectWithCode = s_.promptForCode,
           .showSettings =
               [this] {
                   // ui_ is made in the constructor's body, after status_, links_ and
                   // menuActions_, and is reset at the start of destruction. Callbacks that reach
                   // it outside that span do nothing.
                   if (ui_) ui_->showSettings();
               },
           .quit = [this] { g_application_quit(G_APPLICATION(app_)); },
           .pickHotKey = [this](const std::string& id) { actions_.pickHotKey(id); },
           .openDesktopApp = [this](const std::string& name,
                                    const std::string& title) { openDesktopApp(name, title); }}),
      links_({.showAsk =
                  [this](const std::optional<std::string>& q) {
                      // The optional is passed on as it is, so a link without a question opens the
                      // panel just as the tray's askVesk does; only the last argument differs.
                      askPanel_.show(q, false, "shortcut");
                  },
              .showWindow = [this] { delegate_.showWindow(); },
              .openDesktopApp = [this](const std::string& name,
                                       const std::string& title) { openDesktopApp(name, title); },
              .probe =
                  [this](const std::string& app) {
                      // The web view may not exist, and then the probe is dropped, not kept for
                      // later.
                      if (auto* web = shell_.webView()) web->controller().probeMacApp(app);
                  },
              .openMenu =
                  [this] {
                      if (ui_) ui_->openTrayMenu();
                  },
              .signIn = s_.signInLink,
              .log = [](const std::string& line) { base::log(line); }},
             s_.mainQueue),
      selection_(primary_, s_.mainQueue,
                 [this](const std::string& text) { askPanel_.show(text, true, "services"); }),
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
           .showSettings =
               [this] {
                   if (ui_) ui_->showSettings();
               },
           .promptForCode = s_.promptForCode,
           .sendSelection = [this] { sendSelectionFromMenu(); },
           .toggleVoiceFullScreen = [this] { return delegate_.toggleVoiceFullScreen(); }}) {
    // Said once, by the instance that runs (later launches only hand over and end).
    auto notice =
        waylandNotice(g_getenv("WAYLAND_DISPLAY"), adapters::gdkDisplayIsWayland(), portalHotKeys_);
    // portalHotKeys_ was settled while keys_ was built, so the notice can depend on which kind of
    // hot keys is in use. The same text also goes to DesktopUI as sessionNotice.
    if (notice) base::log(*notice);
    // Showing the window comes first, so whoever handles veskReload does so after the window was
    // asked to appear.
    askPanel_.onOpenChat = [this] {
        delegate_.showWindow();
        s_.center.post(veskReload);
    };
    // Made in the body because it needs the notice and references to the finished logic objects.
    // It holds those references for its whole life, so it must go before them; being declared last
    // ensures that too.
    ui_ = std::make_unique<shell::DesktopUI>(
        shell::DesktopUI::Services{.prefs = s_.prefs,
                                   .mainQueue = s_.mainQueue,
                                   .center = s_.center,
                                   .notifier = s_.notifier,
                                   .state = s_.state,
                                   .appID = s_.appID,
                                   .displayName = s_.displayName,
                                   .signedIn = s_.signedIn,
                                   .whenSignInKnown = s_.whenSignInKnown,
                                   .signIn = s_.signIn,
                                   .signOut = s_.signOut,
                                   .promptForCode = s_.promptForCode,
                                   .desktopAppConsent = s_.desktopAppConsent,
                                   .notifyKey = s_.notifyKey,
                                   .notifyEnabled = s_.notifyEnabled,
                                   .sessionNotice = notice},
        shell::DesktopUI::Parts{.hotKeys = hotKeys_,
                                .loginItem = loginItem_,
                                .status = status_,
                                .menuActions = menuActions_},
        app_, delegate_, shell_);

    // Hot keys: the show/hide key toggles the window, the Ask key the panel.
    hotKeys_.onPress = [this] { delegate_.toggleWindow(); };
    // The press handler is set before the saved keys are applied, so a key that works at once
    // already has something to call.
    hotKeys_.applySaved();  // a note here is silent; the menu and settings show it
    // As above, the handler comes before registerAsk().
    hotKeys_.onAsk = [this] { askPanel_.toggle(); };
    // A failure here, for instance a key that another program holds, is only logged; the rest of
    // the desktop still starts.
    if (!hotKeys_.registerAsk()) base::log("the Ask hot key could not be registered");

    // Whether launch at login may be switched on unasked is decided here from the bundle and the
    // app ID, and loginItem_ gets just the answer.
    loginItem_.enableOnce(LoginItem::autoLaunchAtLoginAllowed(s_.bundle, s_.appID));
    base::log("desktop ready (hot keys, tray, Ask panel)");
}

// tasks_ is declared before the Ask model, the panel and the tray's controller, so on its own it
// would be destroyed after them while its work could still call into them. Stopping it by hand
// first closes that gap. The other members then go in reverse order of declaration, so hotKeys_
// goes before keys_, and keys_ before the portal bus it uses.
ComposedDesktop::~ComposedDesktop() {
    tasks_.stop();  // no answer arrives for a panel or a menu that is going
    // reset() clears the pointer before it deletes the object, so a callback that fires while the
    // widgets go finds ui_ null and does nothing.
    ui_.reset();
}

// The menu's send-selection: a failure is told in a notification, since no window asked.
void ComposedDesktop::sendSelectionFromMenu() {
    selection_.sendToVesk([this](const std::optional<std::string>& error) {
        // No error means the selection was handed on, and then nothing is shown.
        if (!error) return;
        base::log(*error);
        platform::UserNotification n;
        // The identifier is fixed, so repeated failures share one and don't each bring a new one.
        n.identifier = "send-selection";
        n.title = s_.displayName;
        n.body = *error;
        n.sound = false;
        s_.notifier.deliver(n);
    });
}

namespace {

// Whether WAYLAND_DISPLAY names a compositor that is there: its socket, by an absolute path or
// in the runtime folder. (A name left over from another session, or none, is no Wayland
// session.)
bool waylandCompositorThere() {
    const char* name = g_getenv("WAYLAND_DISPLAY");
    if (!name || !*name) return false;
    // "wayland-0" becomes a path such as /run/user/1000/wayland-0, while "/tmp/sock" is used as it
    // stands. Both branches allocate, the absolute one by copying, so that one owner can free
    // either result.
    adapters::GChars path{g_path_is_absolute(name)
                              ? g_strdup(name)
                              : g_build_filename(g_get_user_runtime_dir(), name, nullptr)};
    // This tests only that the path exists; no connection is tried.
    return g_file_test(path.get(), G_FILE_TEST_EXISTS);
}

}  // namespace

// Runs once, from the initialiser of keys_, and always returns an object. With a compositor and a
// portal that reports a version, it is the portal's. With a compositor but no version, portalBus_
// stays allocated, the flag stays false and the X11 grabs are used. Without a compositor the
// portal is not asked at all.
std::unique_ptr<platform::HotKeys> ComposedDesktop::makeHotKeys() {
    // Whether our own windows are Wayland or XWayland ones: the desktop's shortcuts fire
    // whichever window has the focus, X grabs only while an XWayland window has it.
    if (waylandCompositorThere()) {
        // Kept as a member because the hot keys returned below work through this bus and need it
        // for as long as they live.
        portalBus_ = std::make_unique<adapters::GDBusPortalBus>();
        if (auto version = portalBus_->versionNow(adapters::PortalGlobalShortcuts::interface)) {
            base::log("global hot keys through the desktop portal (GlobalShortcuts " +
                      std::to_string(*version) + ")");
            // The constructor's body reads this flag for the Wayland notice, so it must be set
            // before returning.
            portalHotKeys_ = true;
            using Shortcut = adapters::PortalGlobalShortcuts::Shortcut;
            // The portal is given its shortcuts as a list with descriptions to show, so both are
            // named here, before HotKeyCenter registers either. The numbers are HotKeyCenter's
            // own, which lets a press be matched to its action.
            return std::make_unique<adapters::PortalGlobalShortcuts>(
                *portalBus_, s_.mainQueue,
                std::vector<Shortcut>{{HotKeyCenter::showHideNumber, HotKeyCenter::showHideShortcut,
                                       HotKeyCenter::showHideDescription},
                                      {HotKeyCenter::askNumber, HotKeyCenter::askShortcut,
                                       HotKeyCenter::askDescription}},
                // No parent: the desktop's dialog stands on its own.
                nullptr);
        }
    }
    return std::make_unique<adapters::KeybinderHotKeys>();
}

// Both the tray and the links end up here. The page's controller does the opening, so without a
// web view the request is dropped silently.
void ComposedDesktop::openDesktopApp(const std::string& name, const std::string& title) {
    if (auto* web = shell_.webView()) web->controller().openDesktopApp(name, title);
}

}  // namespace zuroru
