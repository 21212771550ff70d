// Input through the remote-desktop portal into a native Wayland window, in the headless GNOME
// Wayland session: the share is started with input, its dialog answered on the accessibility
// bus as a person would (the window picked, remote interaction allowed), and the probe's
// button, entry and scrolled text then take a click, typed text with capitals, punctuation and
// keys, and a wheel, and nothing once another app has the keyboard focus; the accessibility bus
// places the window's elements where its stream shows them and takes what no key types (an
// accented letter, an emoji) at the focused entry's caret; the layout tells which characters
// keys can type.
#include <gtest/gtest.h>

#include <atspi/atspi.h>
#include <gdk/gdk.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

#include "base/ManualMainQueue.h"
#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"
#include "linux/adapters/atspi/AtspiAccessibleWindows.h"
#include "linux/adapters/gtk/GdkKeyLayout.h"
#include "linux/adapters/portal/PortalInput.h"
#include "linux/adapters/portal/PortalInputSynth.h"
#include "linux/adapters/portal/ScreenCastShare.h"
#include "support/ChildProcess.h"
#include "support/InputProbeLog.h"
#include "support/MainLoop.h"
#include "support/PortalDialogs.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "support/WaylandApps.h"

using namespace zuroru;
using namespace std::chrono_literals;
using adapters::GRef;
using testsupport::waitFor;

namespace {

// Whether GNOME Shell shows its overview, or is still animating it away (it takes no clicks for
// windows then); the shell's own property says.
bool overviewActive() {
    GRef<GDBusConnection> bus{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)};
    if (!bus) return true;
    adapters::GVariantRef reply{g_dbus_connection_call_sync(
        bus.get(), "org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.gnome.Shell", "OverviewActive"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr)};
    if (!reply) return true;
    GVariant* boxed = nullptr;
    g_variant_get(reply.get(), "(v)", &boxed);
    adapters::GVariantRef value{boxed};
    return !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) ||
           g_variant_get_boolean(value.get());
}

class PortalInputTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::getenv("WAYLAND_DISPLAY")) << "runs in the Wayland session";
        atspi_init();
        // GDK on Wayland, as the application runs there: its keymap is the compositor's.
        gdk_set_allowed_backends("wayland");
        ASSERT_TRUE(gdk_init_check(nullptr, nullptr));
    }
    std::string log() {
        std::ifstream in(probeLog);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool said(const std::string& line) {
        std::istringstream lines(log());
        for (std::string l; std::getline(lines, l);)
            if (l == line) return true;
        return false;
    }
    // The probe's widget `name`: x, y, width, height in its window.
    std::array<int, 4> layout(const std::string& name) {
        const auto b = testsupport::probeLayout(log(), name).value_or(testsupport::ProbeBox{});
        return {b.x, b.y, b.w, b.h};
    }

    testsupport::TempDir folder;
    std::string probeLog = folder / "probe.log";
};

TEST_F(PortalInputTest, ClicksTypingAndTheWheelReachANativeWindow) {
    testsupport::ChildProcess probe(
        {{std::string(ZURORU_BUILD_DIR) + "/tests/zuroru-input-probe", probeLog},
         {{"GDK_BACKEND", "wayland"}}});
    ASSERT_TRUE(waitFor([&] { return layout("scroller")[3] > 0; })) << log();

    ASSERT_GE(adapters::remoteDesktopVersion(), 1u);
    std::shared_ptr<adapters::ScreenCastShare> share;
    std::optional<adapters::ShareOutcome> outcome;
    adapters::ScreenCastShare::startWithInput(nullptr, [&](auto s, auto o) {
        share = std::move(s);
        outcome = std::move(o);
    });
    // The session's requests go on in this thread's main loop while another thread answers the
    // dialog; the portal's window list names the probe's window by its title.
    std::string why;
    auto answered = std::async(std::launch::async, [&] {
        return testsupport::answerRemoteDesktopDialog("ZuroRU-Probe", true, 60s, &why);
    });
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return outcome.has_value(); }, 90s));
    ASSERT_TRUE(answered.get()) << why;
    ASSERT_EQ(outcome->response, 0) << outcome->error;
    EXPECT_TRUE(outcome->keyboard);
    EXPECT_TRUE(outcome->pointer);
    ASSERT_EQ(outcome->streams.size(), 1u);
    const uint32_t node = outcome->streams[0].node;
    std::optional<std::pair<int, int>> size;
    ASSERT_TRUE(
        testsupport::runMainLoopUntil([&] { return bool(size = share->frameSize(node)); }, 20s));
    ASSERT_TRUE(share->input());

    // Made as the composition makes it: the share is the probe's, the keyboard focus comes
    // from the accessibility bus.
    adapters::ScreenCastShares shares;
    shares.put("probe", share);
    base::SteadyClock clock;
    base::ManualMainQueue main;
    adapters::AtspiAccessibility atspi;
    adapters::PortalInput input({main, atspi, shares, clock, "ai.vesk.Own"});
    platform::InputSynth& synth = input.synth();
    auto aim = [&] {
        synth.aim({node, probe.pid(), 0, 0, double(size->first), double(size->second)});
    };
    auto centre = [&](const std::string& name) {
        auto r = layout(name);
        return std::pair<double, double>{r[0] + r[2] / 2.0, r[1] + r[3] / 2.0};
    };
    // A click as the route makes it, with its pauses: the pointer placed, then a press held.
    auto click = [&](const std::string& name) {
        aim();
        auto [x, y] = centre(name);
        EXPECT_TRUE(synth.move(x, y));
        clock.sleepFor(25ms, {});
        EXPECT_TRUE(synth.button(platform::MouseButton::primary, true, x, y, 1, 0));
        clock.sleepFor(30ms, {});
        EXPECT_TRUE(synth.button(platform::MouseButton::primary, false, x, y, 1, 0));
        EXPECT_TRUE(synth.finish());
    };
    // GNOME Shell starts in its overview: Escape leaves it, as a person would. Sent on the
    // session itself: the adapter sends nothing while no window has the focus, and until the
    // session's first key none has.
    constexpr int kEvdevEscape = 1;
    EXPECT_TRUE(share->input()->keycode(kEvdevEscape, true));
    EXPECT_TRUE(share->input()->keycode(kEvdevEscape, false));
    ASSERT_TRUE(waitFor([] { return !overviewActive(); }, 20s));
    // The dialog gone, the probe has the focus again.
    ASSERT_TRUE(waitFor([&] { return atspi.activeProcess() == probe.pid(); }, 20s));
    click("button");
    EXPECT_TRUE(waitFor([&] { return said("pressed"); }, 20s))
        << "stream " << size->first << "x" << size->second << "\n"
        << log();

    click("entry");
    aim();
    for (std::string ch : {"H", "e", "l", "l", "o", ",", " ", "W", "!"}) {
        EXPECT_TRUE(synth.key({0, 0, ch, true}, 0)) << ch;
        EXPECT_TRUE(synth.key({0, 0, ch, false}, 0)) << ch;
    }
    EXPECT_TRUE(synth.finish());
    EXPECT_TRUE(waitFor([&] { return said("entry Hello, W!"); }, 20s)) << log();
    // A named key with a modifier: Control+A selects all, Backspace empties the entry.
    aim();
    for (auto [code, flags] : {std::pair{0, platform::modifier::control}, std::pair{51, 0ul}}) {
        EXPECT_TRUE(synth.key({code, flags, "", true}, 0));
        EXPECT_TRUE(synth.key({code, flags, "", false}, 0));
    }
    EXPECT_TRUE(synth.finish());
    EXPECT_TRUE(waitFor([&] { return said("entry "); }, 20s)) << log();

    aim();
    auto [x, y] = centre("scroller");
    EXPECT_TRUE(synth.wheel(-240, 0, x, y, 0));
    EXPECT_TRUE(synth.finish());
    EXPECT_TRUE(waitFor([&] { return log().find("scrolled ") != std::string::npos; }, 20s))
        << log();

    // Another app takes the keyboard focus: no key goes to it in the probe's name.
    auto other = testsupport::startNativeWaylandApp();
    ASSERT_TRUE(waitFor([&] { return atspi.activeProcess() == other->pid(); }, 30s));
    aim();
    EXPECT_FALSE(synth.key({4, 0, "h", true}, 0));
    EXPECT_FALSE(synth.button(platform::MouseButton::primary, true, x, y, 1, 0));
    EXPECT_TRUE(synth.finish());
    share->close();
}

TEST_F(PortalInputTest, ElementsStandInTheirWindowWhereItsStreamShowsThemAndTakeText) {
    // Inside input finds elements by their place relative to their window; the stream's
    // picture, and so the route's window points, start at the same corner (shadows included).
    testsupport::ChildProcess probe(
        {{std::string(ZURORU_BUILD_DIR) + "/tests/zuroru-input-probe", probeLog},
         {{"GDK_BACKEND", "wayland"}}});
    ASSERT_TRUE(waitFor([&] { return layout("scroller")[3] > 0; })) << log();
    base::ManualMainQueue main;
    adapters::AtspiAccessibility atspi;
    adapters::AtspiAccessibleWindows windows{main, atspi, adapters::AtspiCoords::window};
    std::vector<std::shared_ptr<platform::AccessibleWindow>> found;
    ASSERT_TRUE(waitFor([&] { return !(found = windows.windowsOf(probe.pid())).empty(); }));
    // Breadth first to the button.
    std::vector<platform::AccessibleElement::Ptr> queue{found.front()};
    platform::AccessibleElement::Ptr button;
    for (size_t i = 0; i < queue.size() && !button && i < 200; ++i) {
        if (queue[i]->role() == "AXButton") button = queue[i];
        for (auto& child :
             queue[i]->children().value_or(std::vector<platform::AccessibleElement::Ptr>{}))
            queue.push_back(child);
    }
    ASSERT_TRUE(button);
    auto r = layout("button");
    EXPECT_EQ(button->frame(),
              (platform::Rect{double(r[0]), double(r[1]), double(r[2]), double(r[3])}));
    // What no key of the layout types goes in at the focused element's caret.
    auto entry = found.front()->focusedElement();
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->insertText("é👍"));
    EXPECT_TRUE(waitFor([&] { return said("entry é👍"); }, 20s)) << log();
}

TEST_F(PortalInputTest, TheLayoutTellsWhichCharactersKeysCanType) {
    // The compositor types a keysym only with a key of its layout (the session's is "us"), and
    // gives this application the same layout.
    base::ManualMainQueue main;
    adapters::GdkKeyLayout layout{main};
    EXPECT_TRUE(layout.has(XKB_KEY_H));
    EXPECT_TRUE(layout.has(XKB_KEY_exclam));
    EXPECT_FALSE(layout.has(XKB_KEY_eacute));
    adapters::PortalInputSynth synth(
        {.onLayout = [&](uint32_t keysym) { return layout.has(keysym); }});
    EXPECT_TRUE(synth.canKey("W"));
    EXPECT_FALSE(synth.canKey("é"));
    EXPECT_FALSE(synth.canKey("👍"));
}

}  // namespace
