// The composition root: picks the Linux adapters, installs them for the logic, and runs either
// the windowed application or a command-line action.
#include <gdk/gdk.h>
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "account/AuthManager.h"
#include "app/ShortcutActions.h"
#include "base/Clock.h"
#include "core/AppConfig.h"
#include "core/CommandLine.h"
#include "device/DeviceAgent.h"
#include "linux/adapters/AtspiAccessibility.h"
#include "linux/adapters/ChildGroups.h"
#include "linux/adapters/CurlTransport.h"
#include "linux/adapters/DbusNotifier.h"
#include "linux/adapters/DesktopWorkspace.h"
#include "linux/adapters/GlibLog.h"
#include "linux/adapters/GlibMainQueue.h"
#include "linux/adapters/GtkDialogs.h"
#include "linux/adapters/GtkSelectionClipboard.h"
#include "linux/adapters/JsonBundleInfo.h"
#include "linux/adapters/JsonFilePreferences.h"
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
}  // namespace zuroru

int main(int argc, char** argv) {
    using namespace zuroru;
    Invocation invocation = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (invocation.kind == Invocation::Kind::Usage) {
        std::fputs(invocation.usage.c_str(), stderr);
        return 2;
    }
    // The window's class (WM_CLASS "zuroru", "Zuroru") is named in the desktop entry.
    g_set_prgname("zuroru");
    // The adapters for windows, frames, input and hot keys speak X11: in a Wayland session the
    // application runs through XWayland (and says so once it starts). A GDK_BACKEND naming
    // another backend would leave GDK with none at all, so it is dropped.
    gdk_set_allowed_backends("x11");
    g_unsetenv("GDK_BACKEND");
    // Shared-memory rendering: the web process needs about a third less memory and works on
    // virtual displays without GPU buffers.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);

    installGlibLogSink();
    adapters::JsonBundleInfo bundle;
    base::SteadyClock clock;
    adapters::GlibMainQueue mainQueue;
    platform::install({&mainQueue, &clock, nullptr, &bundle});
    const std::string& appID = AppConfig::appID();

    adapters::JsonFilePreferences preferences(adapters::JsonFilePreferences::defaultPath(appID));
    adapters::DbusNotifier notifier(AppConfig::displayName(), appID + ".desktop");
    adapters::UnityLauncherBadge badge(appID + ".desktop");
    adapters::LibsecretStore secrets(
        {appID + ".Session", AppConfig::displayName() + " session", std::chrono::seconds(5)});
    adapters::CurlTransport http;
    const std::string websiteData = userFolder(g_get_user_data_dir(), appID) + "/website-data";
    const std::string websiteCache = userFolder(g_get_user_cache_dir(), appID) + "/website-data";
    adapters::GtkDialogs dialogs;
    shell::GtkSignInWindow signInWindow(websiteData, websiteCache);
    platform::install({&mainQueue, &clock, &preferences, &bundle, &notifier, &badge, &secrets,
                       &http, &dialogs, &signInWindow});

    if (isAction(invocation))
        return runActionFromCommandLine(appID, argc, argv, invocation, runAction);

    ApplicationOptions options;
    options.appID = appID;
    options.version = "zuroru " + AuthManager::appVersion();
    options.chatURL = chatURL();
    options.websiteDataDir = websiteData;
    options.websiteCacheDir = websiteCache;
    options.runAction = runAction;
    // Sign-in and setup links (zuroru://...) from the command line or a later launch.
    options.openLink = [](const std::string& link) { AuthManager::shared().handleOpenURL(link); };

    // The device agent's services; the agent starts with the application.
    adapters::GtkSelectionClipboard clipboard;
    adapters::DesktopWorkspace workspace;
    adapters::X11WindowServer windowServer;
    adapters::AtspiAccessibility accessibility;
    shell::GtkOwnerPrompt ownerPrompt;
    ChildGroups children;  // the groups of the children it starts, for ending them at quit
    ProcRunner processes(children);
    adapters::PixbufImageDecoder images;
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
