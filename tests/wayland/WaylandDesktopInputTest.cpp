// Input from the page's in-page desktop into a native Wayland app, end to end with the real
// application: the probe's window is shared in the desktop's "Screen Share" dialog, the first
// input request of the run declines and asks in the desktop's "Remote desktop" dialog (answered
// on the accessibility bus with remote interaction allowed), and from then on clicks, typing
// and the wheel reach the probe's native widgets without another question. Front input goes
// through the remote-desktop session ("portal"); what no key of the layout types (an accented
// letter, an emoji) goes in through accessibility at the caret. Inside input works the app
// where it stands through accessibility ("ax-window", "ax-text"). Runs in the Wayland session
// of scripts/test (label wayland).
#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/Url.h"
#include "gui/InPageDesktop.h"
#include "linux/adapters/GRef.h"
#include "support/Files.h"
#include "support/InputProbeLog.h"
#include "support/PortalDialogs.h"
#include "support/SessionKeyboard.h"
#include "support/Tool.h"
#include "support/WaitFor.h"
#include "support/WaylandApps.h"

using namespace zuroru;
using namespace testsupport;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// The probe's program name: the accessible name, and so the app id, of its window.
constexpr const char* kProbe = "zuroru-input-probe";
// The desktop's dialogs list the probe's window by its title.
constexpr const char* kProbeItem = "ZuroRU-Probe";
constexpr const char* kAskedForInput =
    "asking whether the page may see and use zuroru-input-probe (for input)";
const std::string kText = "Hello, World! é👍";

using Box = testsupport::ProbeBox;

class WaylandDesktopInputTest : public InPageDesktopTest {
  protected:
    void SetUp() override {
        if (!std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "needs the Wayland session";
        InPageDesktopTest::SetUp();
        // In the page's app library only (no entry in the desktop's folders), as a
        // single-instance app, so that bringing it forward (a launch of its entry with an
        // activation token) presents the running window.
        const std::string exec = std::string(ZURORU_BUILD_DIR) + "/tests/zuroru-input-probe";
        const std::filesystem::path entries = app.home() / ".local/share/Vesk AI/Apps";
        std::filesystem::create_directories(entries);
        std::ofstream(entries / (std::string(kProbe) + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=Input probe\nStartupNotify=true\nExec="
            << exec << " " << probeLog << " --unique " << uniqueID << "\n";
        probe = std::make_unique<ChildProcess>(
            ChildSpec{.argv = {exec, probeLog, "--unique", uniqueID},
                      .env = {{"GDK_BACKEND", "wayland"}, {"DISPLAY", std::nullopt}},
                      .logName = "",
                      .workDir = ""});
        ASSERT_TRUE(waitFor([&] { return showsFrame(probe->pid()); }, 60s)) << probe->output();
    }

    // The local route's answer to `/macapp?<query>&app=<the probe>`, without its picture.
    json route(const std::string& query) {
        json r = fetchRoute("/macapp?" + query + "&app=" + kProbe);
        r["body"].erase("jpeg");
        return r;
    }
    // An input request at the centre of the probe's widget `name`, in the frame's points.
    std::string at(const std::string& name) {
        const Box b = layout(name);
        std::ostringstream q;
        q << "&x=" << b.x + b.w / 2 << "&y=" << b.y + b.h / 2 << "&w=" << frame["w"]
          << "&h=" << frame["h"];
        return q.str();
    }
    static bool declined(const json& r) {
        return r["local"].is_null() && r["body"]["served_by"] == "service";
    }
    static bool delivered(const json& r, const std::string& via) {
        return r["local"] == "1" && r["body"]["ok"] == true && r["body"]["input_via"] == via;
    }

    // Shares the probe's window for seeing, then lets `firstInput` ask for input and allows it
    // in the remote-desktop dialog; returns once that request is delivered through `via`.
    void shareWithInput(const std::string& firstInput, const std::string& via) {
        std::string why;
        EXPECT_TRUE(declined(route("do=windows")));
        ASSERT_TRUE(answerShareDialog(kProbeItem, 60s, &why)) << why;
        ASSERT_TRUE(waitFor([&] {
            frame = route("do=frame")["body"];
            return frame.value("jpeg_chars", 0) > 1000;
        })) << frame.dump();
        // The frames are the page's now; input is not yet.
        const json first = route(firstInput);
        EXPECT_TRUE(declined(first)) << first.dump();
        ASSERT_TRUE(answerRemoteDesktopDialog(kProbeItem, true, 60s, &why)) << why;
        // The share with input replaces the one for seeing once its stream has a frame, and
        // then the consent answers: until then a request is declined, and never finds the
        // window gone.
        json done;
        ASSERT_TRUE(waitFor([&] {
            done = route(firstInput);
            return !declined(done);
        })) << done.dump();
        EXPECT_TRUE(delivered(done, via)) << done.dump();
        frame = route("do=frame")["body"];
    }
    // Exactly one question about input in the run, and no dialog left showing.
    void askedForInputOnce() {
        EXPECT_FALSE(shareDialogShowing());
        const std::string out = app.process().output();
        const size_t first = out.find(kAskedForInput);
        EXPECT_NE(first, std::string::npos) << out;
        EXPECT_EQ(out.find(kAskedForInput, first + 1), std::string::npos) << out;
    }

    std::string log() { return readFile(probeLog); }
    bool said(const std::string& line) {
        std::istringstream lines(log());
        for (std::string l; std::getline(lines, l);)
            if (l == line) return true;
        return false;
    }
    bool saidSome(const std::string& prefix) {
        std::istringstream lines(log());
        for (std::string l; std::getline(lines, l);)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    Box layout(const std::string& name) {
        const Box b = testsupport::probeLayout(log(), name).value_or(Box{});
        EXPECT_GT(b.h, 0) << "the probe never reported where its " << name << " is: " << log();
        return b;
    }
    // Which process the accessibility bus shows active, for the messages of failures.
    static std::string activeProcess() {
        atspi_init();
        adapters::GRef<AtspiAccessible> desktop{atspi_get_desktop(0)};
        atspi_accessible_clear_cache(desktop.get());
        std::string found = "none";
        int apps = atspi_accessible_get_child_count(desktop.get(), nullptr);
        for (int i = 0; i < apps; ++i) {
            adapters::GRef<AtspiAccessible> a{
                atspi_accessible_get_child_at_index(desktop.get(), i, nullptr)};
            int windows = a ? atspi_accessible_get_child_count(a.get(), nullptr) : 0;
            for (int w = 0; w < windows; ++w) {
                adapters::GRef<AtspiAccessible> win{
                    atspi_accessible_get_child_at_index(a.get(), w, nullptr)};
                adapters::GRef<AtspiStateSet> states{win ? atspi_accessible_get_state_set(win.get())
                                                         : nullptr};
                if (states && atspi_state_set_contains(states.get(), ATSPI_STATE_ACTIVE))
                    found = std::to_string(atspi_accessible_get_process_id(a.get(), nullptr));
            }
        }
        return found;
    }
    std::string pids() {
        return "active process " + activeProcess() + ", probe " + std::to_string(probe->pid()) +
               ", application " + std::to_string(app.process().pid()) + ", probes running: " +
               testsupport::runTool({"pgrep", "-a", "-f", "zuroru-input-probe"}).out;
    }

    std::string probeLog = std::string(app.home() / "probe.log");
    // Its own application id in each test: a single instance of an earlier test that is still
    // going away would take the launch.
    std::string uniqueID =
        "ai.zuroru.InputProbe.T" + std::to_string(getpid()) + "_" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    std::unique_ptr<ChildProcess> probe;
    json frame;
};

// A Wayland client sees no stacking: the target's keyboard focus is the only sign its window
// is on top. Without it (here another app came up over the probe, and the headless session
// gives no window the focus) a front press is not sent, since it would land on whatever covers
// the probe, and the answer says so.
TEST_F(WaylandDesktopInputTest, FrontInputIsNotSentWhileTheTargetHasNoFocus) {
    startApp();
    auto other = startNativeWaylandApp();
    ASSERT_TRUE(waitFor([&] { return showsFrame(other->pid()); }, 60s)) << other->output();
    shareWithInput("do=click&focus=inside" + at("entry"), "ax-window");

    json pressed = route("do=click&focus=front" + at("button"));
    EXPECT_EQ(pressed["local"], "1") << pressed.dump();
    EXPECT_NE(pressed["body"]["ok"], true) << pressed.dump() << "\n" << pids();
    EXPECT_EQ(pressed["body"]["input_via"], "none") << pressed.dump();
    json typed = route("do=type&focus=front&text=x");
    EXPECT_NE(typed["body"]["ok"], true) << typed.dump();
    EXPECT_EQ(typed["body"]["typed"], 0) << typed.dump();
    EXPECT_FALSE(said("pressed")) << log();
    askedForInputOnce();
}

// With a keyboard in the session, as on a desktop, front input brings the probe forward from
// behind another app when the person asks from the page, and reaches its native widgets
// through the remote-desktop session: typing with capitals, punctuation and what no key of
// the layout types, a click and the wheel. The desktop gives the focus to a window only for
// the app the person used last: the person presses a key before each request (in the page
// first, then in whichever window is in front), and the probe may stay in front after the
// first request, as the desktop may refuse the way back to the page.
TEST_F(WaylandDesktopInputTest, FrontInputBringsTheNativeAppForwardAndReachesItsWidgets) {
    SessionKeyboard keyboard;
    ASSERT_TRUE(keyboard.ready()) << keyboard.output();
    auto other = startNativeWaylandApp();
    ASSERT_TRUE(waitFor([&] { return showsFrame(other->pid(), true); }, 60s)) << other->output();
    startApp();
    shareWithInput("do=click&focus=inside" + at("entry"), "ax-window");
    ASSERT_TRUE(waitFor([&] { return showsFrame(app.process().pid(), true); }, 60s)) << pids();
    ASSERT_FALSE(showsFrame(probe->pid(), true)) << pids();

    ASSERT_TRUE(keyboard.tap()) << keyboard.output();
    json typed = route("do=type&focus=front&text=" + base::percentEncodeQueryValue(kText));
    EXPECT_TRUE(delivered(typed, "portal")) << typed.dump() << "\n" << pids();
    EXPECT_EQ(typed["body"]["raised"], true) << typed.dump();
    EXPECT_TRUE(waitFor([&] { return said("entry " + kText); })) << typed.dump() << "\n" << log();

    ASSERT_TRUE(keyboard.tap()) << keyboard.output();
    json pressed = route("do=click&focus=front" + at("button"));
    EXPECT_TRUE(delivered(pressed, "portal")) << pressed.dump() << "\n" << pids();
    EXPECT_TRUE(waitFor([&] { return said("pressed"); })) << pressed.dump() << "\n" << log();

    ASSERT_TRUE(keyboard.tap()) << keyboard.output();
    json scrolled = route("do=scroll&focus=front&dy=600" + at("scroller"));
    EXPECT_TRUE(delivered(scrolled, "portal")) << scrolled.dump() << "\n" << pids();
    EXPECT_TRUE(waitFor([&] { return saidSome("scrolled "); })) << scrolled.dump() << "\n" << log();
    askedForInputOnce();
}

TEST_F(WaylandDesktopInputTest, InsideInputWorksTheNativeAppWhereItStands) {
    startApp();
    // Another app comes up in front of the probe and stays there.
    auto other = startNativeWaylandApp();
    ASSERT_TRUE(waitFor([&] { return showsFrame(other->pid()); }, 60s)) << other->output();
    shareWithInput("do=click&focus=inside" + at("entry"), "ax-window");

    json typed = route("do=type&focus=inside&text=" + base::percentEncodeQueryValue(kText));
    EXPECT_TRUE(delivered(typed, "ax-text")) << typed.dump();
    EXPECT_EQ(typed["body"]["raised"], false) << typed.dump();
    EXPECT_TRUE(waitFor([&] { return said("entry " + kText); })) << typed.dump() << "\n" << log();

    json pressed = route("do=click&focus=inside" + at("button"));
    EXPECT_TRUE(delivered(pressed, "ax-window")) << pressed.dump();
    EXPECT_EQ(pressed["body"]["raised"], false) << pressed.dump();
    EXPECT_TRUE(waitFor([&] { return said("pressed"); })) << pressed.dump() << "\n" << log();
    askedForInputOnce();
}

}  // namespace
