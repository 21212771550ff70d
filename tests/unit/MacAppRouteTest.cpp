// The local route: parsing and clamps, status codes, the answer record, frame geometry and the
// input operations' failure path.
#include <gtest/gtest.h>

#include <cmath>

#include "core/PlatformWords.h"
#include "fakes/FakeMacApps.h"

using namespace zuroru;
using nlohmann::json;

namespace {

class MacAppRouteTest : public testing::Test {
  protected:
    fakes::MacAppsRig rig;
    MacAppHost& host = *rig.host;

    void runCalc(double w = 800, double h = 600) {
        rig.run("calc", 42, {fakes::MacAppsRig::window(7, 10, 20, w, h, "Calculator")});
    }
    MacAppHost::Routed routed(const std::string& path) {
        auto r = rig.route(path);
        EXPECT_TRUE(r) << path;
        return r.value_or(MacAppHost::Routed{0, nullptr});
    }
};

TEST_F(MacAppRouteTest, ParsesOnlyTheRoutePath) {
    struct Case {
        const char* path;
        std::optional<Query> query;
    };
    const Case cases[] = {
        {"/macapp", Query{}},
        {"/macapp?", Query{}},
        {"/macapp?do=frame&app=calc", Query{{"do", "frame"}, {"app", "calc"}}},
        // A later item replaces an earlier one; "+" stays; a bare name has "".
        {"/macapp?app=a&app=b&text=1+1&activate",
         Query{{"app", "b"}, {"text", "1+1"}, {"activate", ""}}},
        {"/macapp?text=%E2%9C%93%20ok#frag", Query{{"text", "\xE2\x9C\x93 ok"}}},
        {"/macapp?&&do=state&", Query{{"do", "state"}}},
        {"/macapps?do=list", std::nullopt},
        {"/macapp/x?do=frame", std::nullopt},
        {"/api/vesk?path=%2Fmacapp", std::nullopt},
        {"macapp?do=state", std::nullopt},
        {"/macapp?app=%zz", std::nullopt},
        {"/macapp?app=%", std::nullopt},
        {"/macapp?text=a b", std::nullopt},
        {"/macapp?text=\x01", std::nullopt},
        {"/macapp?text=\xC3\xA9", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(route::parse(c.path), c.query) << c.path;
}

TEST_F(MacAppRouteTest, NumericParametersClampAndDefault) {
    struct Case {
        const char* value;
        int64_t window;
        int maxWidth;
        double quality, wait;
    };
    const Case cases[] = {
        {nullptr, 0, 1280, 0.6, 8},
        {"-3", 0, 320, 0.3, 0},
        {"2.9", 2, 320, 0.95, 2.9},
        {"abc", 0, 1280, 0.6, 8},
        {"", 0, 1280, 0.6, 8},
        {" 5", 0, 1280, 0.6, 8},
        {"5 ", 0, 1280, 0.6, 8},
        {"nan", 0, 1280, 0.6, 8},
        {"1e300", 1000000000, 2560, 0.95, 30},
        {"inf", 1000000000, 2560, 0.95, 30},
        {"-inf", 0, 320, 0.3, 0},
        {"100", 100, 320, 0.95, 30},
        {"1999.99", 1999, 1999, 0.95, 30},
        {"0.5", 0, 320, 0.5, 0.5},
    };
    for (const auto& c : cases) {
        Query q;
        if (c.value)
            for (const char* name : {"window", "max_width", "quality", "wait"}) q[name] = c.value;
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        EXPECT_EQ(route::window(q), c.window);
        EXPECT_EQ(route::maxWidth(q), c.maxWidth);
        EXPECT_DOUBLE_EQ(route::quality(q), c.quality);
        EXPECT_DOUBLE_EQ(route::waitSeconds(q), c.wait);
    }
}

TEST_F(MacAppRouteTest, StatusCodesAndDeclines) {
    struct Case {
        std::string path;
        bool recording, trusted;
        int status;  // 0: not answered locally
        const char* error;
    };
    const std::string longName(201, 'a');
    rig.allow({longName.substr(1)});
    const Case cases[] = {
        {"/macapp", false, true, 0, ""},
        {"/macapp", true, true, 400, "app must be a bundle id"},
        {"/macapp?do=state", false, false, 200, ""},
        {"/macapp?do=focus&app=calc", true, true, 0, ""},
        {"/macapp?do=frame&app=calc", false, true, 0, ""},
        {"/macapp?do=windows&app=calc", false, false, 200, ""},
        {"/macapp?do=click&app=calc", true, false, 0, ""},
        {"/macapp?do=key&app=calc", false, true, 0, ""},
        {"/macapp?do=frame&app=.calc", true, true, 400, "app must be a bundle id"},
        {"/macapp?do=frame&app=a/b", true, true, 400, "app must be a bundle id"},
        {"/macapp?do=frame&app=" + longName, true, true, 400, "app must be a bundle id"},
        {"/macapp?do=frame&app=" + longName.substr(1), true, true, 200, ""},
        {"/macapp?do=launch&path=/lib/y.desktop", true, true, 200, ""},
        {"/macapp?do=launch&path=/x/y.desktop", true, true, 400,
         "path must be inside the app library (/lib), and not lead out of it through a link"},
        {"/macapp?do=launch&app=-bad&path=/x/y.desktop", true, true, 400,
         "app must be a bundle id"},
        {"/macapp?do=launch&app=calc&path=x.desktop", true, true, 400,
         "path must be the absolute path of a .desktop file"},
        {"/macapp?do=launch&app=calc&path=/x/y.app", true, true, 400,
         "path must be the absolute path of a .desktop file"},
        {"/macapp?do=quit&app=%2E%2E%2Fetc", true, true, 400, "app must be a bundle id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        rig.screen.recording = c.recording;
        rig.screen.trusted = c.trusted;
        auto r = rig.route(c.path);
        if (c.status == 0) {
            EXPECT_FALSE(r);
            continue;
        }
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        if (c.status == 400) {
            EXPECT_EQ(
                r->body,
                (json{
                    {"ok", false}, {"state", "error"}, {"error", c.error}, {"message", c.error}}));
        }
    }
}

TEST_F(MacAppRouteTest, AnswerRecord) {
    rig.clock.setWallNow(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
    const RouteDispatcher& answers = host.dispatcher();
    json a = answers.answer("not_installed", "calc", {{"message", ""}, {"extra", 1}});
    EXPECT_EQ(a, (json{{"ok", false},
                       {"state", "not_installed"},
                       {"app", "calc"},
                       {"message", "That app is not installed on this computer"},
                       {"at", 1700000000.0},
                       {"extra", 1}}));
    EXPECT_EQ(answers.answer("locked", "", {})["ok"], true);
    EXPECT_EQ(answers.answer("unreachable", "", {})["ok"], false);
    EXPECT_EQ(answers.answer("error", "", {})["message"], "");
    EXPECT_EQ(answers.answer("no_window", "x", {{"message", "custom"}})["message"], "custom");
    // The extra record may override every field but an empty message.
    json o = answers.answer("ok", "x", {{"ok", false}, {"state", "s"}, {"app", "y"}, {"at", 1}});
    EXPECT_EQ(o["ok"], false);
    EXPECT_EQ(o["state"], "s");
    EXPECT_EQ(o["app"], "y");
    EXPECT_EQ(o["at"], 1);
}

TEST(MacAppRouteWords, EveryStateHasAMessageThatNamesThisComputer) {
    // The states and every wire name stay; the words the page shows are the platform's.
    for (const char* state :
         {"asleep", "locked", "busy", "not_running", "no_window", "not_installed", "unreachable"}) {
        ASSERT_TRUE(linuxWords().routeMessages.contains(state)) << state;
        ASSERT_TRUE(macWords().routeMessages.contains(state)) << state;
        EXPECT_EQ(linuxWords().routeMessages.at(state).find("Mac"), std::string::npos) << state;
        EXPECT_NE(macWords().routeMessages.at(state).find("Mac"), std::string::npos) << state;
    }
    EXPECT_EQ(&MacAppHost::messages(), &platformWords().routeMessages);
}

TEST_F(MacAppRouteTest, FramesAreSizedByScaleAndWidthCap) {
    struct Case {
        double scale, w, h;
        const char* query;
        int fw, fh;
        double quality;
    };
    const Case cases[] = {
        {2, 800, 600, "", 1280, 960, 0.6},
        {2, 400, 300, "", 800, 600, 0.6},
        {1, 1600, 1000, "&max_width=1280", 1280, 800, 0.6},
        {1, 1600, 1000, "&max_width=100&quality=1", 320, 200, 0.95},
        {1, 1000, 41, "&max_width=320", 320, 13, 0.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + c.query);
        fakes::MacAppsRig fresh;
        fresh.windows.scale = c.scale;
        fresh.run("calc", 42, {fakes::MacAppsRig::window(7, 10, 20, c.w, c.h, "Calc")});
        auto r = fresh.route(std::string("/macapp?do=frame&app=calc") + c.query);
        ASSERT_TRUE(r);
        json b = r->body;
        EXPECT_EQ(b["state"], "ok");
        EXPECT_EQ(b["w"], c.fw);
        EXPECT_EQ(b["h"], c.fh);
        EXPECT_EQ(b["scale"], c.scale);
        EXPECT_EQ(b["via"], "sck-local");
        EXPECT_EQ(b["window"], (json{{"id", 7}, {"title", "Calc"}, {"w", c.w}, {"h", c.h}}));
        EXPECT_EQ(fresh.capture.qualities.back(), c.quality);
        EXPECT_EQ(fresh.host->windows().last().at("calc"),
                  (FrameGeometry{7, double(c.fw), double(c.fh), c.w, c.h}));
    }
}

TEST_F(MacAppRouteTest, FrameStatesOfTheAppAndScreen) {
    auto frame = [&] { return routed("/macapp?do=frame&app=calc").body; };
    json a = frame();
    EXPECT_EQ(a["state"], "not_running");
    EXPECT_EQ(a["ok"], true);
    EXPECT_EQ(a["message"], "The app is not open on this computer");
    EXPECT_EQ(a["error"], "the app is not running");
    EXPECT_FALSE(a.contains("jpeg"));

    rig.run("calc", 42);
    EXPECT_EQ(frame()["state"], "no_window");

    rig.run("calc", 42, {fakes::MacAppsRig::window(7, 0, 0, 800, 600)});
    rig.screen.screen.locked = true;
    json locked = frame();
    EXPECT_EQ(locked["state"], "locked");
    EXPECT_EQ(locked["ok"], true);
    EXPECT_EQ(locked["message"], "This computer is locked");
    EXPECT_TRUE(locked["jpeg"].is_string());
}

TEST_F(MacAppRouteTest, ToPointsScalesFramePixelsToWindowPoints) {
    using P = ScreenPoint;
    auto toPoints = [&](const Query& q) {
        return route::toPoints(q, host.windows().lastFrame("calc"));
    };
    // No frame yet, no w/h: the point is taken as window points.
    EXPECT_EQ(toPoints({{"x", "30"}, {"y", "40"}}), (P{30, 40}));
    EXPECT_EQ(toPoints({}), (P{0, 0}));
    rig.windows.scale = 2;
    runCalc(800, 600);  // frames of 1280 x 960
    routed("/macapp?do=frame&app=calc");
    EXPECT_EQ(toPoints({{"x", "640"}, {"y", "480"}}), (P{400, 300}));
    EXPECT_EQ(toPoints({}), (P{400, 300}));
    // Against the size the page measured.
    EXPECT_EQ(toPoints({{"x", "320"}, {"y", "240"}, {"w", "640"}, {"h", "480"}}), (P{400, 300}));
    EXPECT_EQ(toPoints({{"x", "1e9"}, {"y", "-1e9"}}), (P{1e6 * 0.625, -1e6 * 0.625}));
    auto zero = toPoints({{"x", "5"}, {"y", "5"}, {"w", "-4"}, {"h", "0"}});
    EXPECT_EQ(zero, (P{5, 5}));
}

TEST_F(MacAppRouteTest, InputRefusedAnswersWithAFrame) {
    runCalc();
    // A display without synthesised input says so, and the frame still comes back.
    auto noInput = rig.makeHost(nullptr);
    for (const char* op : {"click", "scroll", "type", "key"}) {
        SCOPED_TRACE(op);
        const std::string path = std::string("/macapp?do=") + op + "&app=calc&text=hi&key=a";
        json a = fakes::onQueue(*noInput, [&] { return noInput->route(path); })->body;
        EXPECT_EQ(a["ok"], false);
        EXPECT_EQ(a["state"], "error");
        EXPECT_EQ(a["message"], MacAppHost::notAnInput);
        EXPECT_TRUE(a["jpeg"].is_string());
        EXPECT_EQ(a["via_local"], true);
    }
    rig.screen.screen.locked = true;
    json locked = routed("/macapp?do=click&app=calc").body;
    EXPECT_EQ(locked["ok"], false);
    EXPECT_EQ(locked["state"], "locked");
    EXPECT_EQ(locked["message"], "This computer is locked");
    EXPECT_EQ(locked["error"], "this computer is locked");
    rig.screen.screen.locked = false;
    rig.screen.screen.asleep = true;
    EXPECT_EQ(routed("/macapp?do=key&app=calc").body["error"], "this computer's display is asleep");
    rig.screen.screen.asleep = false;
    // An unknown key is refused before anything is sent; input that cannot reach the window
    // names no way it went.
    json unknown = routed("/macapp?do=key&app=calc&key=Hyper").body;
    EXPECT_EQ(unknown["error"], "unknown key hyper");
    EXPECT_EQ(unknown["message"], "unknown key hyper");
    rig.input.reaches[7] = platform::Reach::none;
    json refused = routed("/macapp?do=key&app=calc&key=a&focus=inside").body;
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["input_via"], "none");
    EXPECT_TRUE(rig.input.events.empty());
    EXPECT_EQ(rig.input.finished, 1);  // the refused key's operation ended all the same
}

TEST_F(MacAppRouteTest, InputArgumentsReachThePointerAndKeyboard) {
    fakes::MacAppsRig r;
    r.run("calc", 42, {fakes::MacAppsRig::window(7, 0, 0, 100, 100)});
    r.windows.active = 7;  // already in front: nothing to wait for
    r.preferences.set(MacAppHost::inputModeKey, std::string("front"));
    struct Case {
        std::string path;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"/macapp?do=click&app=calc&n=7&nth=9&button=right&x=10&y=20",
         {"move @10,20", "right down 3 @10,20", "right up 3 @10,20"}},
        {"/macapp?do=click&app=calc&n=0&button=Right&x=500&y=-5&focus=inside",
         {"move @99,0", "left down 1 @99,0", "left up 1 @99,0"}},
        {"/macapp?do=scroll&app=calc&dx=-9999&dy=12.5&focus=other", {"wheel -12,5000 @50,50"}},
        {"/macapp?do=key&app=calc&key=Return&name=x&mods=12",
         {"key down 36 flags 1179648", "key up 36 flags 1179648"}},
        {"/macapp?do=key&app=calc&name=A&mods=cmd,shift",
         {"key down 0 flags 1179648", "key up 0 flags 1179648"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        r.input.events.clear();
        json a = r.route(c.path)->body;
        EXPECT_EQ(a["ok"], true) << a.dump();
        EXPECT_EQ(r.input.events, c.events);
    }
    r.input.events.clear();
    r.route("/macapp?do=type&app=calc&text=" + std::string(5000, 'x'));
    EXPECT_EQ(r.input.events.size(), 8000u);  // 4000 characters, down and up

    // A raised window sends the user back; the settle pause and the return are in input_ms.
    r.windows.active.reset();
    r.mainQueue.drain();
    const int activations = r.selfActivations;
    r.clock.clearSleeps();
    json a = r.route("/macapp?do=click&app=calc")->body;
    const auto sleeps = r.clock.sleeps();
    ASSERT_GE(sleeps.size(), 2u);
    EXPECT_EQ(std::vector<double>(sleeps.end() - 2, sleeps.end()),
              (std::vector<double>{0.15, 0.12}));
    EXPECT_EQ(a["raised"], true);
    EXPECT_EQ(a["on_top"], false);
    EXPECT_EQ(a["input_via"], "hid-front");
    EXPECT_GE(a["input_ms"].get<int>(), 270 + 25 * 40 + 150);
    r.mainQueue.drain();
    EXPECT_EQ(r.selfActivations, activations + 1);

    json failed = r.route("/macapp?do=type&app=gone&focus=inside")->body;
    EXPECT_EQ(failed["ok"], false);
    EXPECT_EQ(failed["state"], "not_running");
    EXPECT_EQ(failed["message"], "The app is not open on this computer");
}

TEST_F(MacAppRouteTest, FrontInputAimsAtItsWindowAndNamesTheDisplaysPath) {
    fakes::MacAppsRig r;
    r.run("calc", 42, {fakes::MacAppsRig::window(7, 10, 20, 100, 80)});
    r.windows.active = 7;
    r.input.word = "portal";
    const platform::InputAim calc{7, 42, 10, 20, 100, 80};
    struct Case {
        std::string path;
        std::vector<platform::InputAim> aims;
    };
    const Case cases[] = {
        {"/macapp?do=click&app=calc&focus=front", {calc}},
        {"/macapp?do=scroll&app=calc&dy=40", {calc}},
        {"/macapp?do=type&app=calc&text=ab&focus=front", {calc}},
        {"/macapp?do=key&app=calc&name=tab&focus=front", {calc}},
        // Keys inside go to the window alone: nothing is aimed at.
        {"/macapp?do=key&app=calc&name=tab&focus=inside", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        r.input.aims.clear();
        json a = r.route(c.path)->body;
        EXPECT_EQ(a["ok"], true) << a.dump();
        EXPECT_EQ(a["input_via"], c.aims.empty() ? "pid-focus" : "portal");
        EXPECT_EQ(r.input.aims, c.aims);
    }
}

TEST_F(MacAppRouteTest, StateWindowsAndQuitAnswers) {
    rig.screen.screen.front = "org.gnome.Terminal";
    rig.screen.screen.frontName = "Terminal";
    rig.screen.trusted = false;
    json s = routed("/macapp?do=state").body;
    EXPECT_EQ(s["state"], "ok");
    EXPECT_EQ(s["front"], "org.gnome.Terminal");
    EXPECT_FALSE(s.contains("front_name"));
    EXPECT_EQ(s["accessibility"], false);
    EXPECT_EQ(s["input_mode"], "inside");
    // The mode the user chose, and the bridge's status record says what the route says.
    rig.preferences.set(MacAppHost::inputModeKey, std::string("front"));
    s = routed("/macapp?do=state").body;
    EXPECT_EQ(s["input_mode"], "front");
    const json status = host.status();
    for (const char* key : {"screen_recording", "accessibility", "input_mode"})
        EXPECT_EQ(status[key], s[key]) << key;
    EXPECT_EQ(status["local"], true);
    EXPECT_EQ(status["app_version"], "9.9");

    EXPECT_EQ(routed("/macapp?do=windows&app=calc").body["state"], "not_running");
    runCalc();
    json w = routed("/macapp?do=windows&app=calc").body;
    EXPECT_EQ(
        w["windows"],
        (json::array(
            {{{"id", 7}, {"title", "Calculator"}, {"x", 10}, {"y", 20}, {"w", 800}, {"h", 600}}})));

    json q = routed("/macapp?do=quit&app=other").body;
    EXPECT_EQ(q["ok"], true);
    EXPECT_EQ(q["quit"], true);
    EXPECT_EQ(q["state"], "ok");
}

}  // namespace

#include "app/MacAppProbeLink.h"

namespace {

TEST(MacAppProbeLinkTest, PicksTheAppOrDropsTheLink) {
    struct Case {
        const char* link;
        bool isProbe;
        std::optional<std::string> app;
    };
    const Case cases[] = {
        {"zuroru://macapp-probe?app=xterm", true, "xterm"},
        {"zuroru://macapp-probe?app=a%2Eb&app=c", true, "a.b"},
        {"zuroru://macapp-probe", true, MacAppProbeLink::defaultApp},
        {"zuroru://macapp-probe?x=1&app", true, MacAppProbeLink::defaultApp},
        {"zuroru://macapp-probe?app=", true, std::nullopt},
        {"zuroru://macapp-probe?app=..%2Fetc", true, std::nullopt},
        {"zuroru://macapp-probe?app=-x", true, std::nullopt},
        {"zuroru://Macapp-probe?app=xterm", false, std::nullopt},
        {"zuroru://ask?q=hi", false, std::nullopt},
    };
    for (const auto& c : cases) {
        auto p = MacAppProbeLink::parse(c.link);
        EXPECT_EQ(p.isProbe, c.isProbe) << c.link;
        EXPECT_EQ(p.app, c.app) << c.link;
    }
}

}  // namespace
