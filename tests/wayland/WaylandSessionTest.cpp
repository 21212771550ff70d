// The headless GNOME Wayland session the Wayland tests run in (scripts/lib/session.sh with
// ZURORU_SESSION=wayland): what it tells clients, a native Wayland GTK app seen on the
// accessibility bus and taking the focus once a keyboard is plugged in, and the real portal
// frontend offering ScreenCast and RemoteDesktop.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/PortalClient.h"
#include "support/SessionKeyboard.h"
#include "support/WaitFor.h"
#include "support/WaylandApps.h"

namespace zuroru {

using namespace std::chrono_literals;

TEST(WaylandSession, ExportsWhatClientsNeed) {
    for (const char* name : {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "DISPLAY", "XAUTHORITY",
                             "DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"})
        EXPECT_NE(std::getenv(name), nullptr) << name;
    EXPECT_STREQ(std::getenv("XDG_SESSION_TYPE"), "wayland");
    EXPECT_STREQ(std::getenv("XDG_CURRENT_DESKTOP"), "GNOME");
}

TEST(WaylandSession, NativeWaylandAppIsSeenOnTheAccessibilityBus) {
    auto app = testsupport::startNativeWaylandApp();
    EXPECT_TRUE(testsupport::waitFor([&] { return testsupport::showsFrame(app->pid()); }, 60s))
        << "no showing frame of " << testsupport::kNativeWaylandApp << " (pid " << app->pid()
        << "); its log:\n"
        << app->output();
    EXPECT_TRUE(app->running()) << app->output();
}

// With a keyboard the newest window takes the focus, as on a desktop: what the application
// reads as the front app.
TEST(WaylandSession, NewestNativeWindowIsTheActiveOne) {
    testsupport::SessionKeyboard keyboard;
    ASSERT_TRUE(keyboard.ready()) << keyboard.output();
    auto first = testsupport::startNativeWaylandApp();
    ASSERT_TRUE(
        testsupport::waitFor([&] { return testsupport::showsFrame(first->pid(), true); }, 60s))
        << first->output();
    auto second = testsupport::startNativeWaylandApp("gtk3-demo");
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            return testsupport::showsFrame(second->pid(), true) &&
                   !testsupport::showsFrame(first->pid(), true);
        },
        60s))
        << second->output();
}

TEST(WaylandSession, PortalOffersScreenCastAndRemoteDesktop) {
    testsupport::PortalClient portal;
    // Version 4 brings persist_mode and restore tokens.
    EXPECT_GE(portal.version("org.freedesktop.portal.ScreenCast").value_or(0), 4u);
    EXPECT_GE(portal.version("org.freedesktop.portal.RemoteDesktop").value_or(0), 1u);
}

}  // namespace zuroru
