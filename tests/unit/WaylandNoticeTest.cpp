#include <gtest/gtest.h>

#include "core/WaylandNotice.h"

using namespace zuroru;

TEST(WaylandNotice, SaysWhatTheSessionLeavesOut) {
    struct Case {
        const char* display;
        bool native, portalHotKeys;
        std::optional<std::string> notice;
    };
    const std::string xwayland = "Wayland session: running through XWayland. ";
    const std::string native =
        "Wayland session: the page sees another app's window once you share it in the desktop's "
        "share dialog, and clicks and types in it once you allow remote interaction in the "
        "desktop's remote-desktop dialog.";
    const std::vector<Case> cases = {
        {nullptr, false, false, std::nullopt},
        {"", true, true, std::nullopt},
        {"wayland-0", false, false,
         xwayland + "Global hot keys, other applications' windows and frames, and input into "
                    "them need an X11 session."},
        {"wayland-0", false, true,
         xwayland + "Other applications' windows and frames, and input into them need an X11 "
                    "session."},
        {"wayland-0", true, true, native},
        {"wayland-0", true, false,
         native + " Global hot keys need an X11 session or a desktop that offers global "
                  "shortcuts."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(waylandNotice(c.display, c.native, c.portalHotKeys), c.notice)
            << (c.display ? c.display : "unset") << " " << c.native << c.portalHotKeys;
}
