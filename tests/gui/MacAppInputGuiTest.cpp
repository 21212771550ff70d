// Clicks, scrolls, typing and keys from the page's in-page desktop into real apps: a GTK 3
// window that reports what it receives, an xterm and an Xaw client. Inside mode works the app
// where it stands (accessibility, the lent keyboard focus, events sent to the window) and says
// how; front mode brings it forward and types system-wide.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "base/Url.h"
#include "gui/InPageDesktop.h"
#include "support/Files.h"
#include "support/InputProbeLog.h"
#include "support/Tool.h"
#include "support/WaitFor.h"

using namespace zuroru;
using namespace testsupport;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

using Box = testsupport::ProbeBox;

class MacAppInputGuiTest : public InPageDesktopTest {
  protected:
    void SetUp() override {
        InPageDesktopTest::SetUp();
        if (IsSkipped()) return;
        probeLog = std::string(app.home() / "probe.log");
        termOut = std::string(app.home() / "term.txt");
        addApp("probe", "Input probe",
               std::string(ZURORU_BUILD_DIR) + "/tests/zuroru-input-probe " + probeLog);
        addApp("term", "Terminal",
               "xterm -title ZuroRU-Term -geometry 80x10+60+60 -e sh -c \"cat > " + termOut + "\"");
        addApp("ask", "Question", "xmessage -buttons Yes -title ZuroRU-Ask Go");
        startApp();
    }

    // The route's answer to `/macapp?<query>`.
    json route(const std::string& query) {
        json r = fetchRoute("/macapp?" + query);
        EXPECT_EQ(r["status"], 200) << r.dump();
        return r["body"];
    }
    json launch(const std::string& app) {
        json launched = route("do=launch&app=" + app + "&wait=20");
        EXPECT_EQ(launched["state"], "ok") << launched.dump();
        window = launched["window"];
        return launched;
    }
    // An input request at a point of the window, in window points.
    json at(const std::string& query, double x, double y) {
        std::ostringstream q;
        q << query << "&x=" << x << "&y=" << y << "&w=" << window["w"].get<double>()
          << "&h=" << window["h"].get<double>();
        return route(q.str());
    }
    json type(const std::string& app, const std::string& text, const std::string& focus) {
        return route("do=type&app=" + app + "&focus=" + focus +
                     "&text=" + base::percentEncodeQueryValue(text));
    }

    bool probeSaid(const std::string& line) {
        std::istringstream lines(readFile(probeLog));
        for (std::string l; std::getline(lines, l);)
            if (l == line) return true;
        return false;
    }
    std::string lastEntry() {
        std::istringstream lines(readFile(probeLog));
        std::string last;
        for (std::string l; std::getline(lines, l);)
            if (l.rfind("entry ", 0) == 0) last = l;
        return last;
    }
    Box layout(const std::string& name) {
        std::optional<Box> b;
        EXPECT_TRUE(waitFor([&] {
            return bool(b = testsupport::probeLayout(readFile(probeLog), name));
        })) << "the probe never reported where its "
            << name << " is";
        return b.value_or(Box{});
    }
    // Whether the launched window is on screen.
    bool viewable() {
        return commandOutput({"xwininfo", "-id", window["id"].dump()}).find("IsViewable") !=
               std::string::npos;
    }
    std::string appWindow() { return app.visibleWindow("Vesk AI"); }
    // Returns once the window manager has acted on a request of this test (it toggles the
    // launched window's "skip pager" state): what was asked of it before is done by then.
    void wmFence() {
        auto skipsPager = [&] {
            return commandOutput({"xprop", "-id", window["id"].dump(), "_NET_WM_STATE"})
                       .find("_NET_WM_STATE_SKIP_PAGER") != std::string::npos;
        };
        const bool before = skipsPager();
        commandOutput({"wmctrl", "-i", "-r", window["id"].dump(), "-b", "toggle,skip_pager"});
        ASSERT_TRUE(waitFor([&] { return skipsPager() != before; }))
            << "the window manager never answered";
    }

    std::string probeLog, termOut;
    json window;
};

TEST_F(MacAppInputGuiTest, InsideModeWorksTheGtkAppWhereItStands) {
    launch("probe");
    const Box button = layout("button"), entry = layout("entry"), scroller = layout("scroller");
    commandOutput({"xdotool", "windowactivate", "--sync", appWindow()});
    const std::string front = activeWindow();
    ASSERT_TRUE(waitFor([&] { return inputFocus() == front; })) << "the application has no focus";

    json pressed =
        at("do=click&app=probe&focus=inside", button.x + button.w / 2, button.y + button.h / 2);
    EXPECT_EQ(pressed["ok"], true) << pressed.dump();
    EXPECT_EQ(pressed["input_via"], "ax-press");
    EXPECT_EQ(pressed["raised"], false);
    EXPECT_TRUE(waitFor([&] { return probeSaid("pressed"); }));

    json focused = at("do=click&app=probe&focus=inside", entry.x + 10, entry.y + entry.h / 2);
    EXPECT_EQ(focused["input_via"], "ax-focus") << focused.dump();
    json typed = type("probe", "Hello, World!", "inside");
    EXPECT_EQ(typed["input_via"], "pid-focus") << typed.dump();
    EXPECT_TRUE(waitFor([&] { return probeSaid("entry Hello, World!"); }));

    // Ctrl+A selects everything, so the next text replaces it.
    json all = route("do=key&app=probe&focus=inside&key=a&mods=ctrl");
    EXPECT_EQ(all["ok"], true) << all.dump();
    type("probe", "Replaced", "inside");
    EXPECT_TRUE(waitFor([&] { return probeSaid("entry Replaced"); }));

    // A click at the text's start puts the caret there.
    at("do=click&app=probe&focus=inside", entry.x + 3, entry.y + entry.h / 2);
    EXPECT_TRUE(waitFor([&] { return probeSaid("caret 0"); }));
    // Nothing raised the app, and the keyboard focus lent for its keys came back. The window
    // manager acts on requests in turn: once it has answered one of ours, it has acted on any
    // activation the application asked for before.
    wmFence();
    EXPECT_EQ(activeWindow(), front) << "the app was raised";
    EXPECT_EQ(inputFocus(), front) << "the keyboard focus did not come back";

    // While the application is in full screen every app is worked where it stands, and a
    // scroll moves the scroll bar under the point.
    commandOutput({"wmctrl", "-i", "-r", appWindow(), "-b", "add,fullscreen"});
    json scrolled;
    EXPECT_TRUE(waitFor([&] {
        scrolled = at("do=scroll&app=probe&dy=600", scroller.x + scroller.w / 2,
                      scroller.y + scroller.h / 2);
        return scrolled["input_via"] == "ax-scrollbar";
    })) << scrolled.dump();
    EXPECT_TRUE(
        waitFor([&] { return readFile(probeLog).find("\nscrolled ") != std::string::npos; }));
    commandOutput({"wmctrl", "-i", "-r", appWindow(), "-b", "remove,fullscreen"});

    // On another workspace the text goes in through accessibility, at the caret.
    commandOutput({"wmctrl", "-i", "-r", window["id"].dump(), "-t", "1"});
    ASSERT_TRUE(waitFor([&] { return !viewable(); }));
    json off = type("probe", "Off", "inside");
    EXPECT_EQ(off["input_via"], "ax-text") << off.dump();
    EXPECT_TRUE(waitFor([&] { return probeSaid("entry OffReplaced"); }));
    EXPECT_EQ(activeWindow(), front);
}

TEST_F(MacAppInputGuiTest, TheUsersClicksKeysAndWheelOnThePicturesReachTheApp) {
    launch("probe");
    const Box button = layout("button"), entry = layout("entry"), scroller = layout("scroller");
    json desk = command({{"action", "macDesk"}, {"app", "probe"}, {"frames", 1}});
    ASSERT_EQ(desk["frames"], 1) << desk.dump();
    const double w = window["w"].get<double>(), h = window["h"].get<double>();
    auto on = [&](json event, double x, double y) {
        event["action"] = "macInput";
        event["fx"] = x / w;
        event["fy"] = y / h;
        return command(event);
    };

    json pressed = on({{"kind", "click"}, {"focus", "inside"}}, button.x + button.w / 2,
                      button.y + button.h / 2);
    EXPECT_EQ(pressed["input_via"], "ax-press") << pressed.dump();
    EXPECT_TRUE(waitFor([&] { return probeSaid("pressed"); }));
    json focused = on({{"kind", "click"}}, entry.x + 10, entry.y + entry.h / 2);
    EXPECT_EQ(focused["input_via"], "ax-focus") << focused.dump();
    for (const char* key : {"H", "i", "!", "?", "Backspace"}) {
        json typed = command({{"action", "macInput"}, {"kind", "key"}, {"key", key}});
        EXPECT_EQ(typed["ok"], true) << key << typed.dump();
    }
    // Backspace took the question mark away again.
    EXPECT_TRUE(waitFor([&] { return probeSaid("entry Hi!?") && lastEntry() == "entry Hi!"; }))
        << lastEntry();

    json scrolled = on({{"kind", "wheel"}, {"dy", 300}, {"focus", "front"}},
                       scroller.x + scroller.w / 2, scroller.y + scroller.h / 2);
    EXPECT_EQ(scrolled["input_mode"], "front") << scrolled.dump();
    EXPECT_TRUE(
        waitFor([&] { return readFile(probeLog).find("\nscrolled ") != std::string::npos; }));
}

TEST_F(MacAppInputGuiTest, FrontModeTypesExactlyIntoAnXtermAndAGtkEntry) {
    launch("term");
    const std::string text = "Hello, World! (1+1=2) \"q\" #ok ~_|<>?";
    json typed = type("term", text + "\n", "front");
    EXPECT_EQ(typed["ok"], true) << typed.dump();
    EXPECT_EQ(typed["input_via"], "hid-front");
    EXPECT_TRUE(waitFor([&] { return readFile(termOut) == text + "\n"; }))
        << "the terminal got: " << readFile(termOut);
    // Inside mode types into the terminal where it stands, with the keyboard focus lent.
    json inside = type("term", "Where it stands.\n", "inside");
    EXPECT_EQ(inside["input_via"], "pid-focus") << inside.dump();
    EXPECT_TRUE(waitFor([&] { return readFile(termOut) == text + "\nWhere it stands.\n"; }))
        << "the terminal got: " << readFile(termOut);

    launch("probe");
    const Box entry = layout("entry");
    json clicked = at("do=click&app=probe&focus=front", entry.x + 10, entry.y + entry.h / 2);
    EXPECT_EQ(clicked["input_via"], "hid-front") << clicked.dump();
    EXPECT_EQ(clicked["on_top"], true);
    // Characters without a key of their own arrive too.
    type("probe", "Front Text! é👍", "front");
    EXPECT_TRUE(waitFor([&] { return probeSaid("entry Front Text! é👍"); }));
    // The application took the user back.
    EXPECT_TRUE(waitFor([&] { return activeWindow() == appWindow(); }));
}

TEST_F(MacAppInputGuiTest, AnXawAppTakesClicksSentToItOnAnotherWorkspace) {
    launch("ask");
    // The button sits below the message: the form's lower child window.
    std::istringstream tree(commandOutput({"xwininfo", "-tree", "-id", window["id"].dump()}));
    Box yes;
    for (std::string line; std::getline(tree, line);) {
        int w = 0, h = 0, x = 0, y = 0;
        auto geometry = line.find("): ()");
        if (geometry == std::string::npos) continue;
        if (std::sscanf(line.c_str() + geometry + 5, " %dx%d+%d+%d", &w, &h, &x, &y) == 4 &&
            y > yes.y && w < window["w"].get<int>())
            yes = {x, y, w, h};
    }
    ASSERT_GT(yes.w, 0) << "no button in the window";
    commandOutput({"wmctrl", "-i", "-r", window["id"].dump(), "-t", "1"});
    ASSERT_TRUE(waitFor([&] { return !viewable(); }));
    json clicked = at("do=click&app=ask", yes.x + yes.w / 2, yes.y + yes.h / 2);
    EXPECT_EQ(clicked["input_via"], "pid-offspace") << clicked.dump();
    // Its button ends it.
    EXPECT_TRUE(waitFor([&] { return route("do=windows&app=ask")["state"] == "not_running"; }));
}

}  // namespace
