// The GDK backends the application allows: native Wayland in a Wayland session, X11 elsewhere,
// the user's GDK_BACKEND first, and never a list that leaves no fallback.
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
        {"wayland-0", "x11", "x11,wayland"},      // the user asked for XWayland
        {"wayland-0", "wayland", "wayland,x11"},  // X11 still, if the compositor has gone
        {"wayland-0", "x11,wayland", "x11,wayland"},
        {"wayland-0", "broadway", "wayland,x11"},  // nothing we allow: ignored
        {"wayland-0", "*", "wayland,x11"},
        {"wayland-0", "broadway,x11,x11", "x11,wayland"},
        {nullptr, "wayland", "x11"},  // no compositor to reach
        {nullptr, "x11", "x11"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(allowedGdkBackends(c.waylandDisplay, c.gdkBackend), c.allowed)
            << (c.waylandDisplay ? c.waylandDisplay : "(unset)") << " / "
            << (c.gdkBackend ? c.gdkBackend : "(unset)");
}
