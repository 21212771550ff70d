#pragma once
// The "macapp-probe" link: zuroru://macapp-probe?app=ID runs the page's Mac-app probe for one
// app. The first "app" item counts; without one the default app is probed; a name outside the
// app-name pattern drops the link.
#include <optional>
#include <string>

namespace zuroru {

struct MacAppProbeLink {
    // The app probed by default (a calculator every desktop with GNOME has).
    static constexpr const char* defaultApp = "org.gnome.Calculator";
    bool isProbe = false;            // the link's host is "macapp-probe"
    std::optional<std::string> app;  // absent: the link is dropped
    static MacAppProbeLink parse(const std::string& link);
};

}  // namespace zuroru
