// The page's in-page desktop inside the real application: the stand-in's page fetches the local
// route through the relay address and the application answers it (header "x-vesk-local"), a
// declined route goes to the service, foreign frames reach nothing, and the probe link writes
// its record with a frame. The page is driven through the stand-in's page driver.
#include <gtest/gtest.h>

#include "gui/InPageDesktop.h"
#include "support/Files.h"
#include "support/WaitFor.h"

using namespace zuroru;
using namespace testsupport;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

class MacAppsGuiTest : public InPageDesktopTest {
  protected:
    void SetUp() override {
        InPageDesktopTest::SetUp();
        if (IsSkipped()) return;
        addApp("zterm", "Red terminal", "xterm -bg red -title ZuroRU-Red -geometry 80x24+40+40");
        startApp();
    }
};

TEST_F(MacAppsGuiTest, ThePageLaunchesAnAppAndGetsItsFramesFromTheApplication) {
    json launched = fetchRoute("/macapp?do=launch&app=zterm&wait=20");
    EXPECT_EQ(launched["status"], 200) << launched.dump();
    EXPECT_EQ(launched["local"], "1");
    EXPECT_EQ(launched["body"]["state"], "ok") << launched.dump();
    EXPECT_EQ(launched["body"]["via"], "sck-local");
    EXPECT_EQ(launched["body"]["via_local"], true);
    EXPECT_GT(launched["body"]["jpeg_chars"].get<int>(), 1000);
    EXPECT_EQ(launched["body"]["window"]["title"], "ZuroRU-Red");

    // The bare route is answered too; a malformed one is the application's 400.
    json state = fetchRoute("/macapp?do=state", true);
    EXPECT_EQ(state["local"], "1");
    EXPECT_EQ(state["body"]["screen_recording"], true);
    json bad = fetchRoute("/macapp?do=frame&app=..%2Fetc");
    EXPECT_EQ(bad["status"], 400);
    EXPECT_EQ(bad["local"], "1");
    EXPECT_EQ(bad["body"]["error"], "app must be a bundle id");

    // The in-page desktop shows live frames.
    json desk = command({{"action", "macDesk"}, {"app", "zterm"}, {"frames", 10}});
    EXPECT_EQ(desk["frames"], 10);
    EXPECT_EQ(desk["last"]["state"], "ok") << desk.dump();

    json quit = fetchRoute("/macapp?do=quit&app=zterm");
    EXPECT_EQ(quit["body"]["quit"], true) << quit.dump();
}

TEST_F(MacAppsGuiTest, DeclinedRoutesAndForeignFramesGoNowhereNear) {
    // Not answered locally: the page's fetch reaches the service, without the local header.
    json declined = fetchRoute("/macapp?do=focus&app=zterm");
    EXPECT_EQ(declined["status"], 200) << declined.dump();
    EXPECT_TRUE(declined["local"].is_null());
    EXPECT_EQ(declined["body"]["served_by"], "service");
    // A POST and the server's own list are never intercepted.
    json post = command({{"action", "macFetch"}, {"path", "/macapp?do=state"}, {"method", "POST"}});
    EXPECT_TRUE(post["local"].is_null()) << post.dump();
    json list = fetchRoute("/macapps?do=list");
    EXPECT_TRUE(list["local"].is_null());
    EXPECT_TRUE(list["body"]["vesk"].is_array());

    // The bridge's own messages: answered for the page, refused for what is not allowed.
    json status = command({{"action", "macPost"}, {"body", {{"type", "status"}}}});
    EXPECT_EQ(status["reply"]["local"], true) << status.dump();
    EXPECT_EQ(status["reply"]["library"], library());
    json listed = command({{"action", "macPost"}, {"body", {{"type", "list"}}}});
    EXPECT_EQ(listed["reply"][0]["bundle_id"], "zterm") << listed.dump();
    json refused = command({{"action", "macPost"}, {"body", {{"type", "launch"}}}});
    EXPECT_EQ(refused["error"], "not allowed") << refused.dump();

    const std::string foreign = "http://localhost:" + std::to_string(service.port()) + "/frame";
    command({{"action", "frames"}, {"urls", {foreign}}});
    auto probe = waitEvent("frame-probe");
    EXPECT_FALSE(probe["macPosted"].get<bool>()) << probe.dump();
    EXPECT_FALSE(probe["macParentPosted"].get<bool>());
}

TEST_F(MacAppsGuiTest, TheProbeLinkWritesItsRecordAndFrame) {
    json launched = fetchRoute("/macapp?do=launch&app=zterm&wait=20");
    ASSERT_EQ(launched["body"]["state"], "ok") << launched.dump();
    const std::string folder = app.home() / ".local/state/ZuroRU";
    auto run = app.runCommand({"zuroru://macapp-probe?app=zterm"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(
        waitFor([&] { return std::filesystem::exists(folder + "/macapp-probe.json"); }, 60s));
    json record = json::parse(readFile(folder + "/macapp-probe.json"), nullptr, false);
    EXPECT_EQ(record["app"], "zterm");
    EXPECT_EQ(record["result"]["status"], 200) << record.dump(1);
    EXPECT_EQ(record["result"]["local_header"], "1");
    EXPECT_EQ(record["result"]["state"], "ok");
    EXPECT_EQ(record["result"]["bridge"], true);
    EXPECT_GT(record["result"]["jpeg_bytes"].get<int>(), 1000);
    EXPECT_EQ(record["host"]["local"], true);
    EXPECT_EQ(readFile(folder + "/macapp-probe.jpg").substr(0, 2), "\xFF\xD8");
    // The record holds another app's frame: only the user may read it.
    using std::filesystem::perms;
    const auto mode = [](const std::string& path) {
        return std::filesystem::status(path).permissions() & perms::all;
    };
    EXPECT_EQ(mode(folder), perms::owner_all);
    for (const char* file : {"/macapp-probe.json", "/macapp-probe.jpg"})
        EXPECT_EQ(mode(folder + file), perms::owner_read | perms::owner_write) << file;
}

// A library entry that starts this very program, which the person allowed.
class MacAppsSelfGuiTest : public InPageDesktopTest {
  protected:
    void SetUp() override {
        InPageDesktopTest::SetUp();
        if (IsSkipped()) return;
        addApp("self", "Itself", std::string(ZURORU_BUILD_DIR) + "/zuroru");
        startApp();
    }
};

TEST_F(MacAppsSelfGuiTest, TheApplicationsOwnWindowsAreNeverThePages) {
    // The entry matches the application's windows by their program, and the application's
    // own id names them outright: neither reaches them, allowed or not.
    for (const char* query : {"do=windows&app=self", "do=frame&app=self"}) {
        json r = fetchRoute(std::string("/macapp?") + query);
        EXPECT_EQ(r["status"], 200) << query;
        EXPECT_EQ(r["body"]["state"], "not_running") << r.dump();
        EXPECT_TRUE(r["body"]["windows"].empty()) << r.dump();
    }
    json own = fetchRoute("/macapp?do=key&key=comma&mods=ctrl&app=" + app.appID());
    EXPECT_EQ(own["status"], 400) << own.dump();
    EXPECT_EQ(own["local"], "1");
    EXPECT_EQ(own["body"]["error"], "app must not be this application itself");
}

}  // namespace
