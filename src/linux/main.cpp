// The composition root: picks the Linux adapters, makes every service and subsystem object once
// from them, and runs either the windowed application or a command-line action.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "account/AuthManager.h"
#include "app/ShortcutActions.h"
#include "base/Clock.h"
#include "base/Log.h"
#include "base/QuitSequence.h"
#include "base/TaskGroup.h"
#include "core/AppConfig.h"
#include "core/CommandLine.h"
#include "core/GdkBackends.h"
#include "core/NotificationPermission.h"
#include "core/VeskState.h"
#include "desktopapps/MacAppsBridge.h"
#include "device/DeviceAgent.h"
#include "linux/adapters/GOwned.h"
#include "linux/adapters/atspi/AtspiAccessibility.h"
#include "linux/adapters/atspi/AtspiAccessibleWindows.h"
#include "linux/adapters/dbus/DbusNotifier.h"
#include "linux/adapters/dbus/LibsecretStore.h"
#include "linux/adapters/dbus/UnityLauncherBadge.h"
#include "linux/adapters/files/JsonBundleInfo.h"
#include "linux/adapters/files/JsonFilePreferences.h"
#include "linux/adapters/glib/GlibLog.h"
#include "linux/adapters/glib/GlibMainQueue.h"
#include "linux/adapters/gtk/GtkDialogs.h"
#include "linux/adapters/gtk/GtkSelectionClipboard.h"
#include "linux/adapters/gtk/PixbufImageDecoder.h"
#include "linux/adapters/net/CurlTransport.h"
#include "linux/adapters/process/ChildEnvironment.h"
#include "linux/adapters/process/ChildGroups.h"
#include "linux/adapters/process/Proc.h"
#include "linux/compose/ComposeDesktop.h"
#include "linux/compose/DesktopAppAdapters.h"
#include "linux/shell/account/GtkSignInWindow.h"
#include "linux/shell/app/ActionRunner.h"
#include "linux/shell/app/GtkApplicationRunner.h"
#include "linux/shell/desktopapps/GtkSelfWindows.h"
#include "linux/shell/device/GtkOwnerPrompt.h"
#include "linux/shell/web/ChatWebView.h"
#include "menus/HostDesktopApps.h"
#include "menus/StatusMenu.h"
#include "server/ClientIdentity.h"
#include "server/Keychain.h"
#include "server/VeskAPI.h"
#include "watcher/AnswerNotifications.h"
#include "watcher/SessionWatcher.h"
#include "web/WebViewController.h"

namespace zuroru {
// The composition root names every adapter and every piece of glue.
using namespace adapters;
using namespace shell;

namespace {

std::string userFolder(const char* root, const std::string& appID) {
    return std::string(root) + "/" + appID;
}

// How long the quit may take, and when children that ignore the terminate signal are killed.
constexpr auto quitBudget = std::chrono::seconds(3);
constexpr auto childGrace = std::chrono::seconds(1);

// At quit: nothing more runs on the main thread (threads waiting for it are told), every owner
// of background work is asked to stop and the children are ended, all within the budget. When
// a thread overruns it, the process ends at once, without destroying what that thread may
// still use.
int quit(int status, base::MainQueue& mainQueue, base::QuitSequence& sequence) {
    mainQueue.close();
    auto late = sequence.run(std::chrono::steady_clock::now() + quitBudget);
    if (late.empty()) return status;
    base::log(base::LogLevel::Error, "", "quitting without waiting any longer");
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace
}  // namespace zuroru

int main(int argc, char** argv) {
    using namespace zuroru;
    // Two malloc arenas, set before any thread starts. The C library's default gives threads
    // up to eight per core, and what the threads of requests, asks and commands free stays
    // scattered over all of them: under server faults the process grew steadily that way
    // (docs/reliability.md, "Server faults").
    mallopt(M_ARENA_MAX, 2);
    Invocation invocation = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (invocation.kind == Invocation::Kind::Usage) {
        std::fputs(invocation.usage.c_str(), stderr);
        return 2;
    }
    // The window's class (WM_CLASS "zuroru", "Zuroru") is named in the desktop entry.
    g_set_prgname("zuroru");
    // Native Wayland windows in a Wayland session, X11 elsewhere; the user's GDK_BACKEND comes
    // first (x11: through XWayland), and the programs we start get it back unchanged.
    const std::string backends =
        allowedGdkBackends(g_getenv("WAYLAND_DISPLAY"), g_getenv("GDK_BACKEND"));
    gdk_set_allowed_backends(backends.c_str());
    adapters::ChildEnvironment::remove("GDK_BACKEND");
    // Shared-memory rendering: the web process needs about a third less memory and works on
    // virtual displays without GPU buffers. Programs the application starts get the user's
    // environment without either change.
    adapters::ChildEnvironment::setDefault("WEBKIT_DISABLE_DMABUF_RENDERER", "1");

    // Every log line goes to the system log from here on.
    const base::LogSinkScope logging(glibLogSink());
    adapters::JsonBundleInfo bundle;
    base::SteadyClock clock;
    adapters::GlibMainQueue mainQueue;
    const AppConfig config(bundle);
    const ClientIdentity identity(bundle);
    const std::string& appID = config.appID();
    const std::string versionText = "zuroru " + identity.appVersion();
    // Help and version print and end here, before the keyring, the buses or the display are
    // touched.
    if (invocation.printsOnly) return printOptionsText(argc, argv, appID, versionText);

    adapters::JsonFilePreferences preferences(adapters::JsonFilePreferences::defaultPath(appID),
                                              clock);
    adapters::DbusNotifier notifier(config.displayName(), appID + ".desktop", mainQueue);
    adapters::UnityLauncherBadge badge(appID + ".desktop");
    adapters::LibsecretStore secrets(
        {appID + ".Session", config.displayName() + " session", std::chrono::seconds(5)});
    adapters::CurlTransport http;
    const std::string websiteData = userFolder(g_get_user_data_dir(), appID) + "/website-data";
    const std::string websiteCache = userFolder(g_get_user_cache_dir(), appID) + "/website-data";
    adapters::GtkDialogs dialogs(clock);
    shell::GtkSignInWindow signInWindow(websiteData, websiteCache, config.displayName(), mainQueue);

    // Where the parts announce their changes (sign-in, session, grants) and hear each other's.
    base::NotificationCenter center;
    // Reads the stored token on its own thread from here on; writes go to the keyring behind.
    Keychain keychain(secrets, mainQueue, center, Keychain::serviceName(bundle, config));
    VeskState state(preferences, clock, &mainQueue);
    const VeskAPI api(config, keychain, http, clock, mainQueue, state);
    const ShortcutActions actions(api);
    auto runAction = [&actions](const Invocation& inv, std::stop_token stop) {
        return actions.run(inv, stop);
    };
    if (isAction(invocation))
        return runActionFromCommandLine(appID, argc, argv, invocation, runAction);

    // The subsystems of the windowed application.
    auto auth = std::make_shared<AuthManager>(AuthManager::Services{.config = config,
                                                                    .keychain = keychain,
                                                                    .identity = identity,
                                                                    .mainQueue = mainQueue,
                                                                    .center = center,
                                                                    .http = http,
                                                                    .dialogs = dialogs,
                                                                    .webAuth = signInWindow});
    base::TaskGroup watcherThreads("watcher"), actionThreads("actions");
    auto watcher = std::make_shared<SessionWatcher>(
        SessionWatcher::Services{.config = config,
                                 .keychain = keychain,
                                 .preferences = preferences,
                                 .notifier = notifier,
                                 .mainQueue = mainQueue,
                                 .http = http},
        [&watcherThreads](std::function<void(std::stop_token)> work) {
            watcherThreads.run(std::move(work));
        });
    NotificationPermission notifications(preferences, notifier);
    const AppDelegate::Services appServices{.config = config,
                                            .keychain = keychain,
                                            .state = state,
                                            .mainQueue = mainQueue,
                                            .center = center,
                                            .preferences = preferences,
                                            .notifier = notifier,
                                            .badge = badge,
                                            .notifications = notifications};
    const WebViewController::Services webServices{.config = config,
                                                  .keychain = keychain,
                                                  .auth = *auth,
                                                  .identity = identity,
                                                  .mainQueue = mainQueue,
                                                  .center = center,
                                                  .clock = clock,
                                                  .notifications = notifications};

    ApplicationOptions options;
    options.appID = appID;
    options.version = versionText;
    options.chatURL = config.chatURL();
    options.websiteDataDir = websiteData;
    options.websiteCacheDir = websiteCache;
    options.runAction = runAction;
    options.mainQueue = &mainQueue;
    // The chat view's parts: its controller is made on the view's page once GTK runs.
    const shell::ChatViewParts webParts{
        .config = config, .identity = identity, .makeController = [&webServices](WebPage& page) {
            return WebViewController::make(page, webServices);
        }};
    options.web = &webParts;
    options.dialogs = &dialogs;

    // The device agent and its services; the agent starts with the application.
    adapters::GtkSelectionClipboard clipboard;
    adapters::AtspiAccessibility accessibility;
    shell::GtkOwnerPrompt ownerPrompt(clock);
    ChildGroups children;  // the groups of the children it starts, for ending them at quit
    ProcRunner processes(children);
    // The session's adapters for other applications' windows, frames and input: GDK's display
    // (opened here) tells the session.
    gtk_init_check(nullptr, nullptr);
    auto appAdapters = makeDesktopAppAdapters({.mainQueue = mainQueue,
                                               .clock = clock,
                                               .processes = processes,
                                               .accessibility = accessibility,
                                               .displayName = config.displayName(),
                                               .ownAppID = appID});
    adapters::PixbufImageDecoder images;
    const DeviceServices deviceServices{.mainQueue = mainQueue,
                                        .clock = clock,
                                        .preferences = preferences,
                                        .state = state,
                                        .notifier = notifier,
                                        .clipboard = clipboard,
                                        .workspace = appAdapters->workspace(),
                                        .windowServer = appAdapters->windowServer(),
                                        .accessibility = accessibility,
                                        .ownerPrompt = ownerPrompt,
                                        .processes = processes,
                                        .images = images,
                                        .displayName = config.displayName()};
    const DeviceCommands deviceCommands(
        deviceServices, FileReader::userDenyList(appID),
        {DeviceTools::installedShortcutsTool(), g_get_user_runtime_dir(), config.displayName()});
    DeviceAgent deviceAgent(deviceServices, deviceCommands, DeviceAgent::veskServer(keychain, api),
                            identity);
    // The delegate, made on the shell once GTK runs; it starts the watcher and the agent once
    // launching is done.
    options.makeDelegate = [&appServices, watcher, &deviceAgent](AppShell& shell) {
        return std::make_shared<AppDelegate>(shell, appServices, watcher,
                                             [&deviceAgent] { deviceAgent.start(); });
    };

    // The Mac app host on the session's adapters, the app library under the user's data
    // folder, and the page's bridge to it.
    adapters::AtspiAccessibleWindows accessibleWindows(mainQueue, accessibility,
                                                       appAdapters->accessibilityWindowRelative()
                                                           ? adapters::AtspiCoords::window
                                                           : adapters::AtspiCoords::screen);
    // No app is the page's until the person allows it (our dialog, or the desktop's).
    AppGrants appGrants(preferences);
    DesktopAppConsent appConsent({.grants = appGrants,
                                  .asker = appAdapters->consentAsker(),
                                  .mainQueue = mainQueue,
                                  .notifications = center});
    MacAppHost macAppHost(
        {.windows = appAdapters->windows(),
         .capture = appAdapters->capture(),
         .codec = appAdapters->codec(),
         .catalog = appAdapters->catalog(),
         .screen = appAdapters->screen(),
         .accessible = accessibleWindows,
         .preferences = preferences,
         .clock = clock,
         .mainQueue = mainQueue,
         .activateSelf = shell::presentOwnWindow,
         .selfInFullScreen = [&mainQueue] { return shell::ownWindowInFullScreen(mainQueue); },
         .input = appAdapters->input(),
         .consent = &appConsent},
        {.queueLabel = appID + ".mac.macapps",
         .libraryDir = std::string(g_get_user_data_dir()) + "/Vesk AI/Apps",
         .appVersion = identity.shortVersion(),
         .displayName = config.displayName(),
         .ownAppID = appID});
    MacAppsBridge macAppsBridge(
        {.host = macAppHost, .mainQueue = mainQueue, .consent = appConsent, .config = config});
    options.macApps = &macAppsBridge;
    // The tray's desktop-apps submenu: the host's permissions, input mode and library.
    HostDesktopApps trayDesktopApps(macAppHost, appAdapters->screen(), preferences, appConsent);
    mainQueue.post([&] { appAdapters->start(macAppHost); });

    // The owners of background work, stopped in this order at quit.
    base::QuitSequence stopping;
    stopping.add("the device agent", deviceAgent.threads());
    stopping.add("the session watcher", watcherThreads);
    stopping.add("sign-in requests", auth->requests());
    stopping.add("command-line actions", actionThreads);
    // Ends once a sign-in or sign-out still being written is in the keyring.
    stopping.add("the session token's writes", keychain.threads());
    stopping.add({"child processes", [&children] { children.terminateAll(); },
                  [&children](base::QuitSequence::Deadline deadline) {
                      auto killAt =
                          std::min(deadline, std::chrono::steady_clock::now() + childGrace);
                      return children.waitUntil(killAt, deadline);
                  }});

    // The desktop side: Ask panel, hot keys, tray, settings, main menu, links, selection.
    ComposedDesktop* desktop = nullptr;
    options.launchDesktop = [&](GtkApplication* app, AppDelegate& delegate,
                                shell::GtkAppShell& shell) -> std::shared_ptr<void> {
        // Without the link the name it was started by serves.
        adapters::GChars exe{g_file_read_link("/proc/self/exe", nullptr)};
        DesktopServices s{
            .prefs = preferences,
            .bundle = bundle,
            .mainQueue = mainQueue,
            .center = center,
            .clock = clock,
            .notifier = notifier,
            .dialogs = dialogs,
            .clipboard = clipboard,
            .state = state,
            .appID = appID,
            .displayName = config.displayName(),
            .executable = exe ? exe.str() : argv[0],
            .dataFolder = userFolder(g_get_user_data_dir(), appID),
            .signedIn = [&keychain] { return keychain.token().has_value(); },
            .whenSignInKnown = [&keychain](auto then) { keychain.whenLoaded(std::move(then)); },
            .signInLink = [auth](const std::string& link) { auth->handleOpenURL(link); },
            .signIn = [auth] { auth->signIn(); },
            .signOut = [auth] { auth->signOut(); },
            .promptForCode = [auth] { auth->promptForCode(); },
            .ask = [&api](const std::string& q, const std::string& via, double limit,
                          std::stop_token stop) { return api.ask(q, via, limit, stop); },
            .runningServerJobs =
                [&api](std::stop_token stop) { return api.runningServerJobs(stop); },
            .listDesktopApps =
                [&api](std::stop_token stop) {
                    return api.call("GET", "/macapps?do=list", std::nullopt, 20, stop);
                },
            .desktopApps = &trayDesktopApps,
            .desktopAppConsent = &appConsent,
            .appLibrary = StatusMenu::shownFolder(macAppHost.libraryDir(), g_get_home_dir()),
            .notificationBody =
                [](const std::string& answer) {
                    return SessionWatcher::plain(answer, "Vesk answered.");
                },
            .notifyKey = AnswerNotifications::notifyKey,
            .notifyEnabled = [&preferences] { return AnswerNotifications::enabled(preferences); }};
        auto ui = std::make_shared<ComposedDesktop>(std::move(s), app, delegate, shell);
        desktop = ui.get();
        return ui;
    };
    options.openLinks = [&](const std::vector<std::string>& links) {
        if (desktop) desktop->openLinks(links);
    };
    options.sendSelection = [&](auto done) {
        if (desktop) desktop->sendSelection(std::move(done));
    };

    options.actionThreads = &actionThreads;
    options.quit = [&](int status) { return quit(status, mainQueue, stopping); };
    return runApplication(argc, argv, std::move(options));
}
