// Frames of a real window on the test session's display (Xvfb and openbox), through the host's
// route: Damage tells when the window changed, so a window that keeps its pixels is captured
// once however often the page asks, and one that changes is captured after every change.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "support/AppUnderTest.h"
#include "support/LiveMacAppHost.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

using namespace zuroru;
using nlohmann::json;
using testsupport::waitFor;

namespace {

class MacAppFramesOnDisplayTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!testsupport::haveDisplay() || !live.xcb.ok()) GTEST_SKIP() << "needs an X11 display";
        std::ofstream(library + "/zcounter.desktop")
            << "[Desktop Entry]\nType=Application\nName=Counter\nExec=" << ZURORU_TESTS_BINARY_DIR
            << "/zuroru-frame-counter --size 400x300\n";
        live.allow("zcounter");
    }
    void TearDown() override { host.launcher().quit({"zcounter", true}); }
    json frame() { return live.route("/macapp?do=frame&app=zcounter")->body; }

    testsupport::TempDir folder;
    std::string library = folder / "Apps";
    bool made = std::filesystem::create_directories(library);
    testsupport::LiveMacAppHost live{library};
    MacAppHost& host = live.host;
};

TEST_F(MacAppFramesOnDisplayTest, AnUnchangedWindowIsCapturedOnceAndAChangingOneEveryTime) {
    ASSERT_FALSE(host.launcher().launch({"zcounter", "", false, 20}).windows.empty());
    const AppWindow window = host.windows().list("zcounter").front();
    json first = frame();
    ASSERT_EQ(first["via"], "sck-local") << first.dump();
    // The window manager's framing and the first exposures draw it a few times at the start.
    ASSERT_TRUE(waitFor([&] {
        first = frame();
        return frame()["at"] == first["at"];
    }));
    for (int i = 0; i < 100; ++i) {
        json again = frame();
        ASSERT_EQ(again["at"], first["at"]) << "request " << i;
        ASSERT_EQ(again["jpeg"], first["jpeg"]);
    }

    std::set<double> captured;
    std::set<std::string> pictures;
    for (int i = 0; i < 100; ++i) {
        const auto before = live.capture.changes(window.id);
        ASSERT_TRUE(before);
        ASSERT_EQ(kill(pid_t(window.pid), SIGUSR1), 0);  // one more frame of the counter
        ASSERT_TRUE(waitFor([&] { return live.capture.changes(window.id) > before; }));
        json a = frame();
        captured.insert(a["at"].get<double>());
        pictures.insert(a["jpeg"].get<std::string>());
    }
    EXPECT_EQ(captured.size(), 100u);
    EXPECT_EQ(pictures.size(), 100u);  // each shows its own count
    EXPECT_EQ(live.capture.watched(), 1u);
}

}  // namespace
