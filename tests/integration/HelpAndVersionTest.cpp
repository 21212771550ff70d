// "zuroru --help" and "zuroru --version" print and end, touching nothing else: run with no
// session bus, no display and an empty home, they write standard output only, leave the home
// empty and succeed.
#include <gtest/gtest.h>

#include <filesystem>

#include "linux/adapters/process/Proc.h"
#include "support/TempDir.h"

using namespace zuroru;

TEST(HelpAndVersionTest, PrintOnStandardOutputWithoutASession) {
    struct Case {
        std::string option;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"--help", {"--version", "Commands:", "zuroru send-selection"}},
        {"-h", {"--version", "Commands:"}},
        {"--help-all", {"--version", "--help-gapplication"}},
        {"--version", {"zuroru "}},
        {"-v", {"zuroru "}},
    };
    for (const auto& c : cases) {
        testsupport::TempDir home;
        auto r = adapters::Proc::run(
            "/usr/bin/env",
            {"-u", "DBUS_SESSION_BUS_ADDRESS", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
             "XDG_CONFIG_HOME", "-u", "XDG_DATA_HOME", "-u", "XDG_CACHE_HOME", "-u",
             "XDG_RUNTIME_DIR", "HOME=" + home.path(), std::string(ZURORU_BUILD_DIR) + "/zuroru",
             c.option},
            60);
        EXPECT_EQ(r.code, 0) << c.option << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.option;
        for (const auto& text : c.shown)
            EXPECT_NE(r.out.find(text), std::string::npos) << c.option << ": " << r.out;
        EXPECT_TRUE(std::filesystem::is_empty(home.path())) << c.option;
    }
}
