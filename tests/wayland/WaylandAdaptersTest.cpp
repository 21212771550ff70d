// The desktop-app adapters of a Wayland session on the real session: a native Wayland app is
// a running instance of its desktop entry (found on the accessibility bus, as no window list
// exists), the application in front and the shown windows come from that bus, the
// portal's ScreenCast counts as the permission to see windows, and nothing is listed as a
// window before the person shared one. The adapters run on this thread, which is also their
// main thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include <gtk/gtk.h>

#include <filesystem>

#include "base/ManualMainQueue.h"
#include "linux/adapters/atspi/AtspiApplications.h"
#include "linux/adapters/atspi/AtspiWindowServer.h"
#include "linux/adapters/glib/DesktopAppCatalog.h"
#include "linux/adapters/wayland/AccessibleAppWindows.h"
#include "linux/adapters/wayland/ActivationLaunch.h"
#include "linux/adapters/wayland/SharedWindows.h"
#include "linux/adapters/wayland/WaylandScreenState.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "support/WaylandApps.h"

namespace zuroru {

using namespace std::chrono_literals;
using namespace testsupport;

TEST(WaylandAdapters, ANativeAppRunsAndShowsItsWindowToThePageOnlyOnceShared) {
    auto factory = startNativeWaylandApp();
    ASSERT_TRUE(waitFor([&] { return showsFrame(factory->pid()); }, 60s)) << factory->output();

    base::ManualMainQueue mainQueue;
    adapters::AtspiAccessibility atspi;
    adapters::AtspiApplications apps(mainQueue, atspi);
    adapters::ScreenCastShares shares;
    adapters::SharedWindows windows({.shares = shares,
                                     .apps = apps,
                                     .instanceOf = [](const std::string&) { return int64_t(0); },
                                     .nameOf = [](const std::string& app) { return app; },
                                     .activate = [](const std::string&) { return false; }});
    adapters::AccessibleAppWindows source(apps, windows);
    // The app is this test's child: the catalog must not take it for one of its own.
    adapters::DesktopAppCatalog catalog(source, [](int64_t pid) { return pid == getpid(); });
    adapters::WaylandScreenState screen(apps);
    adapters::AtspiWindowServer windowServer(apps);

    const std::string file = catalog.locate(kNativeWaylandApp).value_or("");
    ASSERT_FALSE(file.empty()) << "no desktop entry of " << kNativeWaylandApp;
    std::vector<platform::AppInstance> instances;
    EXPECT_TRUE(waitFor([&] {
        instances = catalog.instances(kNativeWaylandApp, file);
        return instances.size() == 1 && instances[0].pid == factory->pid();
    })) << instances.size();
    EXPECT_TRUE(catalog.instances("xterm", "").empty());

    // The front app is the one whose window is active; a headless compositor may give no
    // window the focus, and then none is in front.
    std::optional<adapters::AccessibleApp> active = apps.active();
    EXPECT_EQ(screen.facts().front.empty(), !active);
    if (active && active->pid == factory->pid()) {
        EXPECT_EQ(screen.facts().front, kNativeWaylandApp);
        EXPECT_EQ(screen.facts().frontName, "Widget Factory");
    }
    const auto listed = windowServer.onScreenWindows();
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                            [&](const auto& w) { return w.pid == factory->pid(); }));
    EXPECT_TRUE(screen.screenRecordingAllowed());
    EXPECT_TRUE(screen.accessibilityTrusted());

    // Nothing shared: no window to see, none of its process.
    EXPECT_TRUE(windows.list()->empty());
    EXPECT_TRUE(catalog.windowsOf(factory->pid()).empty());
}

// Bringing an app forward is a launch of its desktop entry that carries an activation token
// from the compositor (the only way a Wayland client may hand the focus to another): for an
// entry with StartupNotify, GLib hands it over as DESKTOP_STARTUP_ID (newer GLib also as
// XDG_ACTIVATION_TOKEN).
TEST(WaylandAdapters, BringingAnAppForwardLaunchesItWithAnActivationToken) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    testsupport::TempDir dir;
    const std::string seen = dir.path() + "/token";
    const std::string script = dir.path() + "/app.sh";
    writeFile(script, "#!/bin/sh\nprintf '%s' \"$DESKTOP_STARTUP_ID$XDG_ACTIVATION_TOKEN\" > '" +
                          seen + ".part'\nmv '" + seen + ".part' '" + seen + "'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const std::string entry = dir.path() + "/zuroru-activation-probe.desktop";
    writeFile(entry, "[Desktop Entry]\nType=Application\nName=Probe\nStartupNotify=true\nExec=" +
                         script + "\n");

    base::ManualMainQueue mainQueue;
    EXPECT_FALSE(adapters::launchWithActivation(mainQueue, dir.path() + "/none.desktop"));
    ASSERT_TRUE(adapters::launchWithActivation(mainQueue, entry));
    mainQueue.drain();  // the launch runs on the main thread
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(seen); }, 60s));
    EXPECT_FALSE(readFile(seen).empty()) << "the launch carried no activation token";
}

}  // namespace zuroru
