#include "desktopapps/AppLauncher.h"

#include <algorithm>

#include "core/PlatformWords.h"
#include "desktopapps/Fail.h"

namespace zuroru {

LaunchResult AppLauncher::launch(const LaunchRequest& r) {
    auto& catalog = ctx_.s.catalog;
    library_.refuseOwnApp(r.app);
    auto url = library_.appURL(r.app, r.path);
    if (!url) throw Fail(platformWords().appNotInstalled, "not_installed");
    const std::string id = catalog.read(*url) ? AppLibrary::desktopFileID(*url) : r.app;
    library_.refuseOwnApp(id);
    library_.knowDesktopFile(id, *url);
    const auto instances = catalog.instances(id, *url);
    const bool wasRunning = !instances.empty();
    // A running app with a window (minimised ones count) is brought forward, not started a
    // second time. Asked forward without any window, it is opened again: a single-instance app
    // (a GApplication) then opens a window in its running instance.
    const bool windowless = std::all_of(instances.begin(), instances.end(), [&](const auto& app) {
        return catalog.windowsOf(app.pid).empty();
    });
    const bool needOpen = !wasRunning || (r.activate && windowless);
    if (needOpen) {
        std::string error = catalog.launch(*url);
        if (!error.empty()) throw Fail("could not open it: " + error, "error");
    }
    const auto deadline =
        ctx_.s.clock.now() + (needOpen ? base::seconds(r.wait) : base::Clock::Duration{});
    std::vector<AppWindow> ws;
    while (true) {
        ws = windows_.list(id);
        if (!ws.empty() || ctx_.s.clock.now() >= deadline || ctx_.stop.stop_requested()) break;
        ctx_.sleep(std::chrono::milliseconds(150));
    }
    if (r.activate && !ws.empty())
        ctx_.s.windows.activate(ws.front().id);
    else if (!r.activate)
        activateSelfLater();
    return {id, *url, wasRunning, ws};
}

void AppLauncher::bringToFront(const std::string& bundle) {
    if (!AppLibrary::isAppName(bundle)) throw Fail("app must be a bundle id", "bad_request");
    library_.refuseOwnApp(bundle);
    if (library_.instances(bundle).empty()) launch({bundle, "", true, 8});
    auto instances = library_.instances(bundle);
    if (instances.empty()) throw Fail("the app is not running", "not_running");
    // Every window of the first instance comes forward, its frontmost last.
    auto ids = ctx_.s.catalog.windowsOf(instances.front().pid);
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) ctx_.s.windows.activate(*it);
}

QuitResult AppLauncher::quit(const QuitRequest& r) {
    auto instances = library_.instances(r.app);
    if (instances.empty()) return {true, false, ""};
    for (const auto& app : instances) {
        if (r.force) {
            ctx_.s.catalog.terminate(app.pid);
            continue;
        }
        bool closing = false;
        for (uint64_t id : ctx_.s.catalog.windowsOf(app.pid))
            closing = ctx_.s.windows.close(id) || closing;
        // Nothing to close, or no window manager to ask (Wayland's): an app that offers a quit
        // action of its own is asked through it.
        if (!closing) ctx_.s.catalog.askToQuit(r.app, app.pid);
    }
    const auto asked = ctx_.s.clock.now();
    while (!library_.instances(r.app).empty() &&
           ctx_.s.clock.now() - asked < std::chrono::seconds(5) && !ctx_.stop.stop_requested())
        ctx_.sleep(std::chrono::milliseconds(100));
    const bool quit = library_.instances(r.app).empty();
    return {quit, true, quit ? "" : "it is still open (it may be asking to save a document)"};
}

void AppLauncher::returnToVesk() {
    activateSelfLater();
    ctx_.sleep(std::chrono::milliseconds(120));
}

void AppLauncher::activateSelfLater() {
    ctx_.s.mainQueue.post([activateSelf = ctx_.s.activateSelf] {
        if (activateSelf) activateSelf();
    });
}

}  // namespace zuroru
