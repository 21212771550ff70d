// The composition root: picks the Linux adapters, builds every service and subsystem object
// once, hands each what it needs, and runs either the windowed application or a command-line
// action.
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "account/AuthManager.h"
#include "app/AppDelegate.h"
#include "app/ShortcutActions.h"
#include "base/Clock.h"
#include "core/AppConfig.h"
#include "core/CommandLine.h"
#include "core/NotificationPermission.h"
#include "core/VeskState.h"
#include "device/DeviceAgent.h"
#include "server/ClientIdentity.h"
#include "server/Keychain.h"
#include "server/VeskAPI.h"
#include "watcher/SessionWatcher.h"
#include "web/WebViewController.h"
#include "linux/adapters/AtspiAccessibility.h"
#include "linux/adapters/CurlTransport.h"
#include "linux/adapters/DesktopWorkspace.h"
#include "linux/adapters/GlibLog.h"
#include "linux/adapters/GlibMainQueue.h"
#include "linux/adapters/GtkDialogs.h"
#include "linux/adapters/GtkSelectionClipboard.h"
#include "linux/adapters/JsonBundleInfo.h"
#include "linux/adapters/JsonFilePreferences.h"
#include "linux/adapters/LibnotifyNotifier.h"
#include "linux/adapters/LibsecretStore.h"
#include "linux/adapters/PixbufImageDecoder.h"
#include "linux/adapters/Proc.h"
#include "linux/adapters/UnityLauncherBadge.h"
#include "linux/adapters/X11WindowServer.h"
#include "linux/shell/account/GtkSignInWindow.h"
#include "linux/shell/app/ActionRunner.h"
#include "linux/shell/app/GtkApplicationRunner.h"
#include "linux/shell/device/GtkOwnerPrompt.h"
#include "platform/Platform.h"

namespace zuroru {
// The composition root names every adapter and every piece of glue.
using namespace adapters;
using namespace shell;

namespace {

std::string userFolder(const char* root, const std::string& appID) {
    return std::string(root) + "/" + appID;
}

}  // namespace
}  // namespace zuroru

int main(int argc, char** argv) {
    using namespace zuroru;
    Invocation invocation = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (invocation.kind == Invocation::Kind::Usage) {
        std::fputs(invocation.usage.c_str(), stderr);
        return 2;
    }
    // Shared-memory rendering: the web process needs about a third less memory and works on
    // virtual displays without GPU buffers.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);

    installGlibLogSink();
    adapters::JsonBundleInfo bundle;
    base::SteadyClock clock;
    adapters::GlibMainQueue mainQueue;
    const AppConfig config(bundle);
    const ClientIdentity identity(bundle);
    const std::string& appID = config.appID();

    adapters::JsonFilePreferences preferences(adapters::JsonFilePreferences::defaultPath(appID));
    adapters::LibnotifyNotifier notifier(config.displayName(), appID + ".desktop", mainQueue);
    adapters::UnityLauncherBadge badge(appID + ".desktop");
    adapters::LibsecretStore secrets(
        {appID + ".Session", config.displayName() + " session", std::chrono::seconds(5)});
    adapters::CurlTransport http;
    const std::string websiteData = userFolder(g_get_user_data_dir(), appID) + "/website-data";
    const std::string websiteCache = userFolder(g_get_user_cache_dir(), appID) + "/website-data";
    adapters::GtkDialogs dialogs;
    shell::GtkSignInWindow signInWindow(config.displayName(), websiteData, websiteCache,
                                        mainQueue);

    // The device agent's services.
    adapters::GtkSelectionClipboard clipboard;
    adapters::DesktopWorkspace workspace;
    adapters::X11WindowServer windowServer;
    adapters::AtspiAccessibility accessibility;
    shell::GtkOwnerPrompt ownerPrompt;
    ProcRunner processes;
    adapters::PixbufImageDecoder images;
    // Only for the device agent, until it takes its services by constructor.
    platform::install({&mainQueue, &clock, &preferences, &bundle, &notifier, &badge, &secrets,
                       &http, &dialogs, &signInWindow, &clipboard, &workspace, &windowServer,
                       &accessibility, &ownerPrompt, &processes, &images});

    Keychain keychain(secrets, mainQueue, Keychain::serviceName(bundle, config));
    VeskState& state = VeskState::shared();  // the device agent's store too
    const VeskAPI api(config, keychain, http, clock, mainQueue, state);
    const ShortcutActions actions(api);
    auto runAction = [&actions](const Invocation& inv) { return actions.run(inv); };
    if (isAction(invocation))
        return runActionFromCommandLine(appID, argc, argv, invocation, runAction);

    NotificationPermission notifications(preferences, notifier);
    auto auth = std::make_shared<AuthManager>(AuthManager::Services{
        config, keychain, identity, mainQueue, http, dialogs, signInWindow});
    auto watcher = std::make_shared<SessionWatcher>(
        SessionWatcher::Services{config, keychain, preferences, notifier, mainQueue, http});
    const WebViewController::Services web{config,        keychain, identity, *auth,
                                          notifications, clock,    mainQueue};

    ApplicationOptions options;
    options.appID = appID;
    options.mainQueue = &mainQueue;
    options.dialogs = &dialogs;
    options.websiteDataDir = websiteData;
    options.websiteCacheDir = websiteCache;
    options.runAction = runAction;
    options.makeController = [&web](WebPage& page) { return WebViewController::make(page, web); };
    options.makeDelegate = [&](AppShell& shell) {
        return std::make_shared<AppDelegate>(
            shell, AppDelegate::Services{config, keychain, state, preferences, notifier, badge,
                                         notifications, watcher,
                                         [] { DeviceAgent::shared().start(); }});
    };
    // Sign-in and setup links (zuroru://...) from the command line or a later launch.
    options.openLink = [&auth](const std::string& link) { auth->handleOpenURL(link); };
    DeviceAgent::shared().setStartEnabled(true);

    int status = runApplication(argc, argv, std::move(options));
    DeviceAgent::shared().stop();  // before the services it uses go away
    return status;
}
