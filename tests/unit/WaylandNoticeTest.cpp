#include <gtest/gtest.h>

#include "core/WaylandNotice.h"

using namespace zuroru;

TEST(WaylandNotice, SaysWhatStillNeedsAnX11Session) {
    struct Case {
        const char* display;
        bool portalHotKeys;
        std::optional<std::string> notice;
    };
    const std::string start = "Wayland session: running through XWayland. ";
    const std::vector<Case> cases = {
        {nullptr, false, std::nullopt},
        {"", true, std::nullopt},
        {"wayland-0", false,
         start + "Global hot keys need an X11 session or a desktop that offers global shortcuts; "
                 "other applications' windows and frames, and input into them need an X11 "
                 "session."},
        {"wayland-0", true,
         start + "Other applications' windows and frames, and input into them need an X11 "
                 "session."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(waylandNotice(c.display, c.portalHotKeys), c.notice)
            << (c.display ? c.display : "unset") << " " << c.portalHotKeys;
}
