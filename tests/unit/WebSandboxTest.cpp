#include "web/WebSandbox.h"

#include <gtest/gtest.h>

using namespace zuroru;

namespace {

TEST(WebSandboxTest, OnOnlyWhenEverythingWorksAndEveryOffSaysWhy) {
    const WebSandbox::Probe working{false, true, true, true, ""};
    struct Case {
        WebSandbox::Probe probe;
        bool enabled;
        std::string said;
    };
    auto with = [&](auto change) {
        WebSandbox::Probe p = working;
        change(p);
        return p;
    };
    const Case cases[] = {
        {working, true, "the web sandbox is on"},
        {with([](auto& p) { p.turnedOff = true; }), false, "WEBKIT_DISABLE_SANDBOX"},
        {with([](auto& p) { p.launcherFound = false; }), false, "bwrap (bubblewrap) is not"},
        {with([](auto& p) { p.busProxyFound = false; }), false, "xdg-dbus-proxy is not"},
        {with([](auto& p) {
             p.launcherRan = false;
             p.launcherError = "bwrap: No permissions to create new namespace\n";
         }),
         false, "cannot create namespaces here (bwrap: No permissions to create new namespace)"},
        {with([](auto& p) { p.launcherRan = false; }), false, "(no reason given)"},
    };
    for (const auto& c : cases) {
        auto choice = WebSandbox::choose(c.probe);
        EXPECT_EQ(choice.enabled, c.enabled) << choice.logLine;
        EXPECT_NE(choice.logLine.find(c.said), std::string::npos) << choice.logLine;
        EXPECT_EQ(choice.logLine.find("sandbox is off") != std::string::npos, !c.enabled)
            << choice.logLine;
    }
}

}  // namespace
