// Frames kept while their window does not change: captured once per change, answered again
// (same picture, same capture time) otherwise; another size or quality is another frame; and
// the capture ahead while a page watches the window live.
#include <gtest/gtest.h>

#include <future>

#include "fakes/FakeMacApps.h"

using namespace zuroru;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

using W = fakes::MacAppsRig;

class MacAppFramesTest : public testing::Test {
  protected:
    void SetUp() override {
        rig.capture.tellsChanges = true;
        rig.run("calc", 42, {W::window(3, 0, 0, 400, 200, "calc")});
    }
    json frame(const std::string& extra = "") {
        return rig.route("/macapp?do=frame&app=calc" + extra)->body;
    }
    size_t captures() const { return rig.capture.captured.size(); }
    // Work the host's queue has been given so far is done.
    void settle() {
        fakes::onQueue(host, [] {});
    }

    fakes::MacAppsRig rig;
    MacAppHost& host = *rig.host;
};

TEST_F(MacAppFramesTest, AWindowIsCapturedOncePerChangeAndAnsweredAgainWhileUnchanged) {
    json first = frame();
    ASSERT_EQ(first["ok"], true);
    for (int i = 0; i < 5; ++i) {
        rig.clock.advance(3s);
        json again = frame();
        EXPECT_EQ(again["jpeg"], first["jpeg"]);
        EXPECT_EQ(again["at"], first["at"]);  // the time of the capture, not of the answer
        EXPECT_EQ(again["w"], first["w"]);
        EXPECT_EQ(again["h"], first["h"]);
    }
    EXPECT_EQ(captures(), 1u);
    for (int change = 1; change <= 3; ++change) {
        rig.clock.advance(3s);
        rig.capture.change(3);
        json fresh = frame();
        EXPECT_GT(fresh["at"].get<double>(), first["at"].get<double>());
        frame();
        EXPECT_EQ(captures(), 1u + change);
    }
    // Every live capture's image went back to the capture for the next frame.
    EXPECT_EQ(rig.capture.reused.size(), captures());
    EXPECT_EQ(rig.capture.reused.back(), (std::pair{400, 200}));
}

TEST_F(MacAppFramesTest, WithoutAChangeCountOutOfSightOrThroughTheToolEveryFrameIsCaptured) {
    rig.capture.tellsChanges = false;
    frame();
    frame();
    EXPECT_EQ(captures(), 2u);
    // Nor while the window is out of sight (minimised, on another workspace).
    rig.capture.tellsChanges = true;
    rig.windows.windows->front().onscreen = false;
    rig.windows.windows->front().title = "calc";
    frame();
    frame();
    EXPECT_EQ(captures(), 4u);
    rig.windows.windows->front().onscreen = true;
    rig.capture.tellsChanges = true;
    rig.capture.liveError = "no image";
    EXPECT_EQ(frame()["via"], "screencapture-local");
    rig.clock.advance(1s);
    frame();
    EXPECT_EQ(rig.capture.toolCaptured.size(), 2u);
}

TEST_F(MacAppFramesTest, AnotherSizeOrQualityIsAnotherFrame) {
    frame();
    struct Case {
        const char* what;
        std::string query;
        double windowWidth;
        bool captured;
    } cases[] = {
        {"the same again", "", 400, false},
        {"a smaller width", "&max_width=320", 400, true},
        {"that width again", "&max_width=320", 400, false},
        {"another quality", "&max_width=320&quality=0.9", 400, true},
        {"the first request again", "", 400, true},
        {"the window wider", "", 500, true},
        {"unchanged since", "", 500, false},
    };
    for (const auto& c : cases) {
        rig.windows.windows->front().w = c.windowWidth;
        const size_t before = captures();
        json a = frame(c.query);
        EXPECT_EQ(a["ok"], true) << c.what;
        EXPECT_EQ(captures() - before, c.captured ? 1u : 0u) << c.what;
    }
    EXPECT_EQ(rig.capture.qualities.back(), 0.6);
    EXPECT_EQ(frame("&max_width=320&quality=0.9")["w"], 320);
    EXPECT_EQ(rig.capture.qualities.back(), 0.9);
}

TEST_F(MacAppFramesTest, TheLiveViewCapturesAheadAndStopsWhenThePageStopsAsking) {
    // One request is no live view: a change waits for the next request.
    frame();
    rig.capture.change(3);
    settle();
    EXPECT_EQ(captures(), 1u);
    // Requests less than a second apart: a change is captured as it comes ...
    rig.clock.advance(500ms);
    frame();
    EXPECT_EQ(captures(), 2u);
    rig.clock.advance(100ms);
    rig.capture.change(3);
    settle();
    EXPECT_EQ(captures(), 3u);
    const double aheadAt =
        std::chrono::duration<double>(rig.clock.wallNow().time_since_epoch()).count();
    // ... once until a request takes it: a window changing faster than the page asks costs no
    // more than a capture per request ...
    rig.capture.change(3);
    settle();
    EXPECT_EQ(captures(), 3u);
    // ... and the next request finds it waiting, newer than any frame it had.
    rig.clock.advance(100ms);
    EXPECT_EQ(frame()["at"], aheadAt);
    EXPECT_EQ(captures(), 3u);
    // Taken, it is the kept frame again: the change since is captured by the next request.
    EXPECT_GT(frame()["at"], aheadAt);
    EXPECT_EQ(captures(), 4u);
    // Changes come faster than the queue runs: one capture shows them all.
    std::promise<void> busy;
    host.queue().post([done = busy.get_future().share()] { done.wait(); });
    rig.capture.change(3);
    rig.capture.change(3);
    busy.set_value();
    settle();
    EXPECT_EQ(captures(), 5u);
    frame();
    EXPECT_EQ(captures(), 5u);
    // The page stopped asking: changes wait again.
    rig.clock.advance(1s);
    rig.capture.change(3);
    settle();
    EXPECT_EQ(captures(), 5u);
    frame();
    EXPECT_EQ(captures(), 6u);
}

TEST_F(MacAppFramesTest, TheHostStopsListeningWhenItGoes) {
    EXPECT_TRUE(rig.capture.listener);
    rig.host.reset();
    EXPECT_FALSE(rig.capture.listener);
}

}  // namespace
