// The GDK backends the application allows: native Wayland in a Wayland session, X11 elsewhere,
// narrowed by the user's GDK_BACKEND but never to nothing.
#include <gtest/gtest.h>

#include "core/GdkBackends.h"

using namespace zuroru;

TEST(GdkBackends, BySessionAndTheUsersChoice) {
    struct Case {
        const char* waylandDisplay;
        const char* gdkBackend;
        const char* allowed;
    };
    const Case cases[] = {
        {nullptr, nullptr, "x11"},
        {"", nullptr, "x11"},
        {"wayland-0", nullptr, "wayland,x11"},
        {"wayland-0", "", "wayland,x11"},
        {"wayland-0", "x11", "x11"},  // the user asked for XWayland
        {"wayland-0", "wayland", "wayland"},
        {"wayland-0", "x11,wayland", "x11,wayland"},
        {"wayland-0", "broadway", "wayland,x11"},  // nothing we allow: ignored
        {"wayland-0", "*", "wayland,x11"},
        {"wayland-0", "broadway,x11,x11", "x11"},
        {nullptr, "wayland", "x11"},  // no compositor to reach
        {nullptr, "x11", "x11"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(allowedGdkBackends(c.waylandDisplay, c.gdkBackend), c.allowed)
            << (c.waylandDisplay ? c.waylandDisplay : "(unset)") << " / "
            << (c.gdkBackend ? c.gdkBackend : "(unset)");
}
