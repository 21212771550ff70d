// The composition root: picks the Linux adapters, installs them for the logic, and runs either
// the windowed application or a command-line action.
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "account/AuthManager.h"
#include "app/AppConfig.h"
#include "app/CommandLine.h"
#include "base/Clock.h"
#include "integrations/ShortcutActions.h"
#include "device/DeviceAgent.h"
#include "device/Proc.h"
#include "platform/Platform.h"
#include "platform/linux/AtspiAccessibility.h"
#include "platform/linux/DesktopWorkspace.h"
#include "platform/linux/GtkSelectionClipboard.h"
#include "platform/linux/PixbufImageDecoder.h"
#include "platform/linux/X11WindowServer.h"
#include "platform/linux/device/GtkOwnerPrompt.h"
#include "platform/linux/CurlTransport.h"
#include "platform/linux/GlibLog.h"
#include "platform/linux/GtkDialogs.h"
#include "platform/linux/GlibMainQueue.h"
#include "platform/linux/JsonBundleInfo.h"
#include "platform/linux/JsonFilePreferences.h"
#include "platform/linux/LibnotifyNotifier.h"
#include "platform/linux/LibsecretStore.h"
#include "platform/linux/UnityLauncherBadge.h"
#include "platform/linux/account/GtkSignInWindow.h"
#include "platform/linux/app/ActionRunner.h"
#include "platform/linux/app/GtkApplicationRunner.h"

namespace {

std::string chatURL() {
    std::string base = AppConfig::baseURL().str();
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/chat";
}

std::string userFolder(const char* root, const std::string& appID) {
    return std::string(root) + "/" + appID;
}

ActionResult runAction(const Invocation& inv) {
    auto r = inv.kind == Invocation::Kind::Ask ? askVesk(inv.text) : sendToVesk(inv.text);
    return {r.exitCode, r.out, r.err};
}

}  // namespace

int main(int argc, char** argv) {
    Invocation invocation = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (invocation.kind == Invocation::Kind::Usage) {
        std::fputs(invocation.usage.c_str(), stderr);
        return 2;
    }
    // Shared-memory rendering: the web process needs about a third less memory and works on
    // virtual displays without GPU buffers.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);

    platform::linux_::installGlibLogSink();
    platform::JsonBundleInfo bundle;
    base::SteadyClock clock;
    platform::GlibMainQueue mainQueue;
    platform::install({&mainQueue, &clock, nullptr, &bundle});
    const std::string& appID = AppConfig::appID();

    platform::JsonFilePreferences preferences(platform::JsonFilePreferences::defaultPath(appID));
    platform::LibnotifyNotifier notifier(AppConfig::displayName(), appID + ".desktop");
    platform::UnityLauncherBadge badge(appID + ".desktop");
    platform::LibsecretStore secrets(
        {appID + ".Session", AppConfig::displayName() + " session", std::chrono::seconds(5)});
    platform::CurlTransport http;
    const std::string websiteData = userFolder(g_get_user_data_dir(), appID) + "/website-data";
    const std::string websiteCache = userFolder(g_get_user_cache_dir(), appID) + "/website-data";
    platform::linux_::GtkDialogs dialogs;
    platform::linux_::GtkSignInWindow signInWindow(websiteData, websiteCache);
    platform::install({&mainQueue, &clock, &preferences, &bundle, &notifier, &badge, &secrets,
                       &http, &dialogs, &signInWindow});

    if (isAction(invocation))
        return runActionFromCommandLine(appID, argc, argv, invocation, runAction);

    ApplicationOptions options;
    options.appID = appID;
    options.chatURL = chatURL();
    options.websiteDataDir = websiteData;
    options.websiteCacheDir = websiteCache;
    options.runAction = runAction;
    // Sign-in and setup links (zuroru://...) from the command line or a later launch.
    options.openLink = [](const std::string& link) { AuthManager::shared().handleOpenURL(link); };

    // The device agent's services; the agent starts with the application.
    platform::GtkSelectionClipboard clipboard;
    platform::DesktopWorkspace workspace;
    platform::X11WindowServer windowServer;
    platform::AtspiAccessibility accessibility;
    platform::GtkOwnerPrompt ownerPrompt;
    ProcRunner processes;
    platform::PixbufImageDecoder images;
    platform::Services withDevice = platform::services();
    withDevice.clipboard = &clipboard;
    withDevice.workspace = &workspace;
    withDevice.windowServer = &windowServer;
    withDevice.accessibility = &accessibility;
    withDevice.ownerPrompt = &ownerPrompt;
    withDevice.processes = &processes;
    withDevice.images = &images;
    platform::install(withDevice);
    DeviceAgent::shared().setStartEnabled(true);

    int status = runApplication(argc, argv, std::move(options));
    DeviceAgent::shared().stop();  // before the services it uses go away
    return status;
}
