// The application in a Wayland session: its windows are native Wayland windows showing the chat
// page, and the page's in-page desktop reaches a native Wayland app only through the window the
// person shared in the desktop's own share dialog (answered through the accessibility bus, as a
// person would; a cancelled dialog comes back on the page's "permissions" message); the share's
// restore token brings the window back at the next start without a dialog. Runs in the Wayland
// session of scripts/test (label wayland).
#include <gtest/gtest.h>

#include <cstdlib>

#include "gui/InPageDesktop.h"
#include "support/PortalDialogs.h"
#include "support/WaitFor.h"
#include "support/WaylandApps.h"

using namespace zuroru;
using namespace testsupport;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

constexpr const char* kApp = kNativeWaylandApp;

class WaylandDesktopAppsTest : public InPageDesktopTest {
  protected:
    void SetUp() override {
        if (!std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "needs the Wayland session";
        InPageDesktopTest::SetUp();
    }
    // A native Wayland app, up once the accessibility bus shows its window.
    void startNativeApp() {
        factory = startNativeWaylandApp(kApp);
        ASSERT_TRUE(waitFor([&] { return showsFrame(factory->pid()); }, 60s))
            << "the widget factory never showed its window: " << factory->output();
    }
    static bool declined(const json& r) {
        return r["local"].is_null() && r["body"]["served_by"] == "service";
    }
    json grant() { return app.preferences()["vesk.desktopApps.grants"]["dict"][kApp]; }

    std::unique_ptr<ChildProcess> factory;
};

TEST_F(WaylandDesktopAppsTest, TheApplicationRunsNativelyAndShowsTheChatPage) {
    startApp();  // returns once the chat page's driver reported
    EXPECT_TRUE(waitFor([&] {
        return app.process().output().find(
                   "the page sees another app's window once you share it") != std::string::npos;
    }));
    // Not one X window of ours on XWayland: every window is a Wayland one.
    EXPECT_TRUE(searchWindows({"--pid", std::to_string(app.process().pid())}).empty());
    json state = fetchRoute("/macapp?do=state");
    EXPECT_EQ(state["local"], "1") << state.dump();
    EXPECT_EQ(state["body"]["screen_recording"], false);  // nothing shared yet
}

TEST_F(WaylandDesktopAppsTest,
       ANativeAppIsTheRoutesOnlyOnceItsWindowWasSharedAndAgainAfterARestart) {
    startNativeApp();
    startApp();
    const std::string windows = std::string("/macapp?do=windows&app=") + kApp;
    const std::string frame = std::string("/macapp?do=frame&app=") + kApp;

    // Before the share: declined as without the permission, and the desktop's dialog asks.
    // Cancelled, it does not come back by itself; the page's "permissions" message brings it.
    EXPECT_TRUE(declined(fetchRoute(windows)));
    std::string why;
    ASSERT_TRUE(cancelShareDialog(60s, &why)) << why;
    EXPECT_TRUE(declined(fetchRoute(windows)));
    EXPECT_TRUE(declined(fetchRoute(frame)));
    EXPECT_FALSE(shareDialogShowing());
    command({{"action", "macPost"}, {"body", {{"type", "permissions"}}}});
    ASSERT_TRUE(answerShareDialog(kApp, 60s, &why)) << why;
    ASSERT_TRUE(waitFor([&] {
        json g = grant();
        return g.is_object() && g.value("token", "") != "";
    })) << app.preferences().dump();

    // After it: the shared window is listed and framed.
    json listed;
    ASSERT_TRUE(waitFor([&] {
        listed = fetchRoute(windows);
        return listed["local"] == "1" && !listed["body"]["windows"].empty();
    })) << listed.dump();
    EXPECT_EQ(listed["body"]["state"], "ok");
    const json window = listed["body"]["windows"][0];
    // The window's own size, not the monitor's (1600 x 1000) that the portal reports.
    EXPECT_GT(window["w"].get<double>(), 100) << window.dump();
    EXPECT_LT(window["w"].get<double>(), 1600) << window.dump();
    EXPECT_FALSE(window["title"].get<std::string>().empty());
    json framed;
    ASSERT_TRUE(waitFor([&] {
        framed = fetchRoute(frame);
        return framed["body"].value("jpeg_chars", 0) > 1000;
    })) << framed.dump();
    EXPECT_EQ(framed["body"]["window"]["id"], window["id"]);
    EXPECT_GT(framed["body"]["w"].get<int>(), 100);

    // A second start restores the share from its token: frames without a dialog.
    app.stop();
    app.start();
    waitEvent("driver-ready");
    bool dialog = false;
    EXPECT_TRUE(waitFor([&] {
        dialog = dialog || shareDialogShowing();
        framed = fetchRoute(frame);
        return framed["body"].value("jpeg_chars", 0) > 1000;
    })) << framed.dump();
    EXPECT_FALSE(dialog) << "the share dialog came up again";
}

}  // namespace
