// An app's windows (filters, order, sheets), the accessibility lookup's memory, and the frame's
// two capture paths with the back-off.
#include <gtest/gtest.h>

#include "fakes/FakeMacApps.h"

using namespace zuroru;
using nlohmann::json;

namespace {

using W = fakes::MacAppsRig;

class MacAppWindowsTest : public testing::Test {
  protected:
    fakes::MacAppsRig rig;
    MacAppHost& host = *rig.host;

    std::vector<uint64_t> ids(const std::string& app) {
        std::vector<uint64_t> out;
        for (const auto& w : host.windows().list(app)) out.push_back(w.id);
        return out;
    }
};

TEST_F(MacAppWindowsTest, ListsNormalVisibleWindowsOfTheAppsProcesses) {
    auto alpha0 = W::window(4, 0, 0, 300, 300);
    alpha0.alpha = 0;
    auto alphaHalf = W::window(5, 0, 0, 300, 300);
    alphaHalf.alpha = 0.5;
    auto menu = W::window(6, 0, 0, 300, 300);
    menu.layer = 3;
    rig.run("calc", 42,
            {W::window(1, 0, 0, 39, 300), W::window(2, 0, 0, 300, 39), W::window(3, 0, 0, 40, 40),
             alpha0, alphaHalf, menu, W::window(7, 0, 0, 300, 300, "", false),
             W::window(8, 0, 0, 300, 300, "Other desktop", false)});
    rig.run("other", 50, {W::window(9, 0, 0, 300, 300)});
    // An off-screen window is listed only with a title.
    EXPECT_EQ(ids("calc"), (std::vector<uint64_t>{3, 5, 8}));
    // ... and only while no instance is hidden (minimised).
    rig.catalog.running[{"calc", ""}].push_back({43, true});
    EXPECT_EQ(ids("calc"), (std::vector<uint64_t>{3, 5}));
    EXPECT_TRUE(ids("none").empty());
    rig.windows.windows.reset();  // the display cannot be asked
    EXPECT_TRUE(ids("calc").empty());
}

TEST_F(MacAppWindowsTest, OffScreenWindowsFollowByReachabilityAndMissesAreRemembered) {
    rig.run("calc", 42,
            {W::window(1, 0, 0, 300, 300, "far", false),
             W::window(2, 50, 60, 300, 300, "near", false), W::window(3, 0, 0, 300, 300, "shown")});
    rig.accessible.elements[42] = {
        std::make_shared<fakes::FakeAccessibleWindow>(platform::Rect{51, 61, 300, 300})};
    EXPECT_EQ(ids("calc"), (std::vector<uint64_t>{3, 2, 1}));
    EXPECT_EQ(rig.accessible.queries[42], 2);
    // Within 30 s only the window found before is searched again (a match by position is not
    // kept); after that the missed one is tried again too.
    rig.clock.advance(std::chrono::seconds(29));
    ids("calc");
    EXPECT_EQ(rig.accessible.queries[42], 3);
    rig.clock.advance(std::chrono::seconds(2));
    ids("calc");
    EXPECT_EQ(rig.accessible.queries[42], 5);
}

// The X server gives a closed window's id to a new window of another process: a miss learnt
// for the old window does not hide the new one.
TEST_F(MacAppWindowsTest, AReusedWindowIdWithANewProcessIsLookedUpAfresh) {
    rig.run("calc", 42, {W::window(2, 50, 60, 300, 300, "near", false)});
    EXPECT_EQ(ids("calc"), (std::vector<uint64_t>{2}));
    EXPECT_EQ(rig.accessible.queries[42], 1);  // missed: no accessible window yet
    // The calculator ends; a terminal gets window 2, and its window is accessible.
    rig.catalog.running.clear();
    rig.windows.windows->clear();
    rig.run("term", 43,
            {W::window(2, 50, 60, 300, 300, "shell", false),
             W::window(3, 0, 0, 300, 300, "other shell", false)});
    rig.accessible.elements[43] = {
        std::make_shared<fakes::FakeAccessibleWindow>(platform::Rect{51, 61, 300, 300})};
    rig.clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(ids("term"), (std::vector<uint64_t>{2, 3}));
    EXPECT_EQ(rig.accessible.queries[43], 2);  // both looked up, the reused id included
}

// Whatever names a page sends, the host keeps memory only for apps that run and windows that
// are listed.
TEST_F(MacAppWindowsTest, MemoryStaysTheSizeOfWhatRuns) {
    rig.run("calc", 42, {W::window(1, 0, 0, 300, 300, "far", false)});
    rig.run("other", 50, {W::window(9, 0, 0, 300, 300)});
    rig.catalog.installed["calc"] = "/apps/calc.desktop";
    rig.catalog.running[{"calc", "/apps/calc.desktop"}] = rig.catalog.running[{"calc", ""}];
    rig.catalog.running[{"other", "/apps/other.desktop"}] = rig.catalog.running[{"other", ""}];
    rig.catalog.installed["other"] = "/apps/other.desktop";
    ASSERT_EQ(rig.route("/macapp?do=frame&app=calc")->body["ok"], true);
    ASSERT_EQ(rig.route("/macapp?do=frame&app=other")->body["ok"], true);
    // Two frames' geometry and the frames kept, two desktop files, one miss.
    const size_t running = host.remembered();
    EXPECT_EQ(running, 7u);
    for (int i = 0; i < 500; ++i) {
        const std::string name = "no-such-app-" + std::to_string(i);
        for (const char* op : {"frame", "windows", "click", "type"})
            rig.route(std::string("/macapp?do=") + op + "&app=" + name + "&text=x");
    }
    EXPECT_EQ(host.remembered(), running);
    // The calculator quits and its window goes: its frame and miss are forgotten once the
    // memory is next touched (desktop files stay known for installed apps only).
    rig.catalog.running.erase({"calc", "/apps/calc.desktop"});
    rig.windows.windows->erase(rig.windows.windows->begin());
    rig.clock.advance(std::chrono::seconds(3));
    rig.run("new", 60, {W::window(11, 0, 0, 300, 300)}, "/apps/new.desktop");
    rig.catalog.installed["new"] = "/apps/new.desktop";
    rig.allow({"new"});
    ASSERT_EQ(rig.route("/macapp?do=frame&app=new")->body["ok"], true);
    EXPECT_EQ(host.windows().last().count("calc"), 0u);
    // Frames of other and new (geometry and kept), three installed apps' files.
    EXPECT_EQ(host.remembered(), 7u);
}

TEST_F(MacAppWindowsTest, AFrameOverTheLargestPictureIsRefusedBeforeCapturing) {
    rig.run("calc", 42, {W::window(7, 0, 0, 40, 1e9, "endless")});
    json a = rig.route("/macapp?do=frame&app=calc&max_width=16384")->body;
    EXPECT_EQ(a["ok"], false);
    EXPECT_EQ(a["message"], "the window is too large to capture (at most 16384x16384 pixels)");
    EXPECT_TRUE(rig.capture.captured.empty());
}

TEST_F(MacAppWindowsTest, SheetsStandForTheirWindow) {
    rig.run("calc", 42,
            {W::window(1, 150, 100, 200, 100, "sheet"), W::window(2, 100, 80, 300, 400, "doc"),
             W::window(3, 100, 80, 300, 400, "twin"), W::window(4, 0, 0, 50, 50, "off-centre"),
             W::window(5, 0, 0, 200, 200, "big")});
    auto list = host.windows().list("calc");
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].sheetOf, 2u);
    EXPECT_EQ(list[1].sheetOf, std::nullopt);  // same size is not a sheet
    EXPECT_EQ(list[3].sheetOf, std::nullopt);  // centres 75 points apart
    EXPECT_EQ(list[0].record()["sheet_of"], 2);
    EXPECT_EQ(host.windows().pick("calc", 1).id, 2u);
    EXPECT_EQ(host.windows().pick("calc", 0).id, 2u);
    EXPECT_EQ(host.windows().pick("calc", 999).id, 2u);
    EXPECT_EQ(host.windows().pick("calc", 5).id, 5u);
}

TEST_F(MacAppWindowsTest, PickWindowFailures) {
    auto fails = [&](const std::string& app, const char* msg, const char* state) {
        try {
            host.windows().pick(app, 0);
            ADD_FAILURE() << app;
        } catch (const Fail& f) {
            EXPECT_EQ(f.msg, msg);
            EXPECT_EQ(f.state, state);
        }
    };
    fails("", "no app given", "error");
    fails("calc", "the app is not running", "not_running");
    rig.run("calc", 42);
    fails("calc", "the app has no window open", "no_window");
}

TEST_F(MacAppWindowsTest, LiveCaptureFailureFallsBackToTheToolAndBacksOff) {
    rig.run("calc", 42, {W::window(7, 0, 0, 1600, 1000, "Calc")});
    rig.capture.liveError = "the display went away";
    auto frame = [&] { return rig.route("/macapp?do=frame&app=calc")->body; };
    json a = frame();
    EXPECT_EQ(a["via"], "screencapture-local");
    EXPECT_EQ(a["w"], 1280);
    EXPECT_EQ(a["h"], 800);
    EXPECT_EQ(rig.capture.captured.size(), 1u);
    // For two minutes the live path is not tried; then it is, and success clears the reason.
    rig.clock.advance(std::chrono::seconds(119));
    frame();
    EXPECT_EQ(rig.capture.captured.size(), 1u);
    rig.capture.toolWorks = false;
    json both = frame();
    EXPECT_EQ(both["state"], "error");
    EXPECT_EQ(both["ok"], false);
    EXPECT_EQ(both["message"], "could not capture the window (the display went away)");
    rig.clock.advance(std::chrono::seconds(2));
    rig.capture.liveError.clear();
    EXPECT_EQ(frame()["via"], "sck-local");
    EXPECT_EQ(rig.capture.captured.size(), 2u);

    // A window that cannot be read does not stop the live path for the others.
    rig.capture.liveError = "the window is not shown";
    rig.capture.liveWindowOnly = true;
    EXPECT_EQ(frame()["message"], "could not capture the window (the window is not shown)");
    rig.capture.liveError.clear();
    EXPECT_EQ(frame()["via"], "sck-local");

    rig.screen.recording = false;
    rig.capture.liveError = "x";
    EXPECT_EQ(host.dispatcher().frameAnswer({"calc"}, json::object())["message"],
              "Screen Recording is not allowed for Vesk AI");
    rig.screen.recording = true;
    rig.capture.liveError.clear();
    rig.capture.encodes = false;
    EXPECT_EQ(frame()["error"], "could not encode the frame");
}

}  // namespace
