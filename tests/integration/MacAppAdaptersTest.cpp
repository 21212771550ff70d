// The Mac app host on the real desktop of the test session (Xvfb and openbox): real apps (a
// terminal, an Xaw clock, GTK 3 applications) started from desktop files of a library folder
// or the desktop's own, their windows listed with their geometry, covered windows captured
// with their own pixels, frames capped and encoded, polite and forced quitting, and a held
// GTK application without windows opened again and asked to quit.
#include <gtest/gtest.h>

#include <glib.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "linux/adapters/gtk/PixbufImageDecoder.h"
#include "support/AppUnderTest.h"
#include "support/ChildProcess.h"
#include "support/LiveMacAppHost.h"
#include "support/TempDir.h"
#include "support/Tool.h"
#include "support/WaitFor.h"

using namespace zuroru;
using namespace std::chrono_literals;
using nlohmann::json;
using testsupport::commandOutput;
using testsupport::waitFor;

namespace {

// A single-instance GTK application that keeps running without a window (tests/apps).
constexpr const char* kHeld = "ru.zuroru.HeldTest";

// A desktop file in the library.
void desktopFile(const std::string& path, const std::string& name, const std::string& exec) {
    std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec
                        << "\nX-Vesk-Version=1.2\n";
}

class MacAppAdaptersTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!testsupport::haveDisplay() || !live.xcb.ok()) GTEST_SKIP() << "needs an X11 display";
        desktopFile(library + "/zterm.desktop", "Red terminal",
                    "xterm -bg red -fg red -title ZuroRU-Red -geometry 80x24+40+40");
        std::filesystem::create_directories(library + "/Clocks");
        desktopFile(library + "/Clocks/zclock.desktop", "Blue clock",
                    // Without Render the hands and marks take the given colours: all blue.
                    "xclock -norender -bg blue -fg blue -hd blue -hl blue "
                    "-geometry 300x300+90+90");
        desktopFile(library + "/notes.txt", "not an app", "false");
    }
    void TearDown() override {
        for (const char* id : {"zterm", "zclock", "gtk3-widget-factory", kHeld})
            host.launcher().quit({id, true});
    }
    // The pixel in the middle of the window's own picture, as (r, g, b).
    std::array<int, 3> middle(uint64_t id) {
        auto r = capture.grab(id);
        EXPECT_TRUE(r.image) << r.error;
        if (!r.image) return {-1, -1, -1};
        const auto& i = *r.image;
        const uint8_t* p =
            i.pixels.data() + size_t(i.height / 2) * i.stride + size_t(i.width / 2) * 4;
        return {p[2], p[1], p[0]};
    }
    // The X server's own account of the window: its absolute position (inside the window
    // manager's frame) and size. (xdotool's geometry adds the offset in the frame twice.)
    std::string geometry(uint64_t id) {
        return commandOutput({"xwininfo", "-id", std::to_string(id)});
    }
    static bool says(const std::string& info, const std::string& field, double value) {
        auto at = info.find(field + ":");
        return at != std::string::npos &&
               std::atoi(info.c_str() + at + field.size() + 1) == int(value);
    }
    MacAppHost::Window launched(const std::string& id) {
        LaunchResult r = host.launcher().launch({id, "", false, 20});
        EXPECT_FALSE(r.windows.empty()) << id;
        auto ws = host.windows().list(id);
        EXPECT_FALSE(ws.empty()) << id;
        return ws.empty() ? MacAppHost::Window{} : ws.front();
    }

    testsupport::TempDir folder;
    std::string library = folder / "Apps";
    bool made = std::filesystem::create_directories(library);
    testsupport::LiveMacAppHost live{library};
    adapters::X11WindowCapture& capture = live.capture;
    MacAppHost& host = live.host;
};

TEST_F(MacAppAdaptersTest, LibraryListsTheDesktopFilesAndLaunchFindsTheirWindows) {
    auto list = host.library().list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].bundleID, "zclock");  // the folder "Clocks" sorts before "zterm"
    EXPECT_EQ(list[1].record(), (json{{"name", "zterm"},
                                      {"bundle_id", "zterm"},
                                      {"app_path", library + "/zterm.desktop"},
                                      {"version", "1.2"},
                                      {"running", false}}));

    // By id from the library (a terminal), by path (an Xaw client without _NET_WM_PID).
    auto term = launched("zterm");
    EXPECT_EQ(term.title, "ZuroRU-Red");
    LaunchResult byPath =
        host.launcher().launch({"", library + "/Clocks/zclock.desktop", false, 20});
    EXPECT_EQ(byPath.bundle, "zclock");
    ASSERT_FALSE(byPath.windows.empty());
    auto clockWindow = host.windows().list("zclock").front();
    EXPECT_GT(clockWindow.pid, 0);
    EXPECT_TRUE(host.library().list()[1].running);

    // Geometry as the X server tells it; the window came last, so it is listed first.
    std::string g = geometry(term.id);
    EXPECT_TRUE(says(g, "Width", term.w)) << term.w << "\n" << g;
    EXPECT_TRUE(says(g, "Height", term.h)) << term.h << "\n" << g;
    EXPECT_TRUE(says(g, "Absolute upper-left X", term.x)) << term.x << "\n" << g;
    EXPECT_TRUE(says(g, "Absolute upper-left Y", term.y)) << term.y << "\n" << g;

    // Launching what runs starts nothing new.
    LaunchResult again = host.launcher().launch({"zterm", "", false, 8});
    EXPECT_TRUE(again.wasRunning);
    EXPECT_EQ(host.library().instances("zterm").size(), 1u);
}

TEST_F(MacAppAdaptersTest, ACoveredWindowIsCapturedWithItsOwnPixels) {
    auto term = launched("zterm");
    auto clock = launched("zclock");
    // The clock's window over the middle of the terminal's.
    commandOutput({"xdotool", "windowmove", std::to_string(clock.id),
                   std::to_string(int(term.x + term.w / 2 - 150)),
                   std::to_string(int(term.y + term.h / 2 - 150))});
    // Raised, not activated: the clock takes no input focus, so it never becomes active.
    commandOutput({"xdotool", "windowraise", std::to_string(clock.id)});
    ASSERT_TRUE(waitFor([&] {
        auto c = host.windows().list("zclock");
        return !c.empty() && c.front().x > term.x + 50;
    }));
    auto red = middle(term.id);
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[2], 60);
    auto blue = middle(clock.id);
    EXPECT_GT(blue[2], 200);

    // The frame: JPEG of the given size, decodable, red.
    auto f = host.windows().frame("zterm", int64_t(term.id), 1280, 0.6);
    EXPECT_EQ(f.via, "sck-local");
    EXPECT_EQ(f.fw, int(term.w));
    gsize n = 0;
    guchar* bytes = g_base64_decode(f.jpeg.c_str(), &n);
    std::string jpeg(reinterpret_cast<char*>(bytes), n);
    g_free(bytes);
    EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF");
    auto decoded = adapters::PixbufImageDecoder().decodedSize(jpeg);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, f.fw);
    EXPECT_EQ(decoded->height, f.fh);

    // The command-line fallback reads the screen (covered parts included) at the window's size.
    auto viaTool = capture.captureWithTool(term.id);
    ASSERT_TRUE(viaTool);
    EXPECT_EQ(viaTool->width, int(term.w));
    EXPECT_EQ(viaTool->height, int(term.h));
    const uint8_t* corner = viaTool->pixels.data() + 4 * viaTool->stride + 4 * 4;
    EXPECT_GT(corner[2], 200);  // red, away from the clock
    EXPECT_LT(corner[0], 60);
}

TEST_F(MacAppAdaptersTest, FramesAreCappedAndQualityChangesTheirSize) {
    // A GTK 3 application by its id on the desktop.
    auto gtk = launched("gtk3-widget-factory");
    ASSERT_NE(gtk.id, 0u);
    commandOutput({"xdotool", "windowsize", std::to_string(gtk.id), "1500", "900"});
    ASSERT_TRUE(waitFor([&] {
        auto ws = host.windows().list("gtk3-widget-factory");
        return !ws.empty() && ws.front().w == 1500;
    })) << geometry(gtk.id);
    auto small = host.windows().frame("gtk3-widget-factory", 0, 1280, 0.3);
    auto large = host.windows().frame("gtk3-widget-factory", 0, 1280, 0.95);
    EXPECT_EQ(small.fw, 1280);
    EXPECT_EQ(small.fh, 768);
    EXPECT_LT(small.jpeg.size(), large.jpeg.size());
    EXPECT_EQ(host.windows().frame("gtk3-widget-factory", 0, 320, 0.6).fw, 320);
}

TEST_F(MacAppAdaptersTest, ElementsReadFromTheirWindowAreTheScreensOnesMovedByOneOffset) {
    auto gtk = launched("gtk3-widget-factory");
    ASSERT_NE(gtk.id, 0u);
    adapters::AtspiAccessibleWindows relative{live.mainQueue, live.atspi,
                                              adapters::AtspiCoords::window};
    EXPECT_TRUE(relative.windowRelative());
    EXPECT_FALSE(live.accessible.windowRelative());
    auto onScreen = live.accessible.windowsOf(gtk.pid);
    auto inWindow = relative.windowsOf(gtk.pid);
    ASSERT_FALSE(onScreen.empty());
    ASSERT_EQ(onScreen.size(), inWindow.size());
    auto window = inWindow.front()->frame();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->x, 0);
    EXPECT_EQ(window->y, 0);
    // The same elements, side by side, breadth first: every drawn one is moved by the place of
    // the window's own surface on the screen.
    std::vector<std::pair<platform::AccessibleElement::Ptr, platform::AccessibleElement::Ptr>>
        pairs{{onScreen.front(), inWindow.front()}};
    std::optional<std::pair<double, double>> offset;
    int compared = 0;
    for (size_t i = 0; i < pairs.size() && compared < 40; ++i) {
        auto [screenEl, windowEl] = pairs[i];
        auto a = screenEl->children(), b = windowEl->children();
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->size(), b->size());
        for (size_t k = 0; k < a->size(); ++k) {
            auto fa = (*a)[k]->frame(), fb = (*b)[k]->frame();
            ASSERT_EQ(bool(fa), bool(fb));
            // (Widgets not on show, as on a stack's hidden pages, stand at INT_MIN.)
            if (fa && fa->w > 1 && fa->h > 1 && fa->x > -1e9 && !std::isnan(fa->x)) {
                const std::pair<double, double> moved{fa->x - fb->x, fa->y - fb->y};
                if (!offset) offset = moved;
                EXPECT_EQ(moved, *offset) << (*a)[k]->role() << " at " << fa->x << "," << fa->y;
                EXPECT_EQ(fa->w, fb->w);
                ++compared;
            }
            pairs.push_back({(*a)[k], (*b)[k]});
        }
    }
    EXPECT_GE(compared, 10);
    ASSERT_TRUE(offset);
    // The window's surface stands inside its window manager's frame, at or after its corner.
    EXPECT_GE(offset->first, gtk.x - 1);
    EXPECT_GE(offset->second, gtk.y - 1);
}

TEST_F(MacAppAdaptersTest, QuitClosesPolitelyOrEndsTheProcess) {
    auto term = launched("zterm");
    QuitResult polite = host.launcher().quit({"zterm", false});
    EXPECT_TRUE(polite.quit) << polite.message;
    EXPECT_TRUE(host.library().instances("zterm").empty());

    launched("zclock");
    QuitResult forced = host.launcher().quit({"zclock", true});
    EXPECT_TRUE(forced.quit) << forced.message;
    EXPECT_TRUE(forced.wasRunning);
    QuitResult gone = host.launcher().quit({"zclock", true});
    EXPECT_FALSE(gone.wasRunning);

    // A window that vanished answers with the app's state, not a crash.
    auto r = live.route("/macapp?do=frame&app=zterm&window=" + std::to_string(term.id));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body["state"], "not_running");
}

TEST_F(MacAppAdaptersTest, AHeldGtkAppWithoutWindowsIsOpenedAgainAndAskedToQuit) {
    desktopFile(library + "/" + kHeld + ".desktop", "Held",
                std::string(ZURORU_TESTS_BINARY_DIR) + "/zuroru-held-app " + kHeld);
    auto first = launched(kHeld);
    ASSERT_EQ(first.title, "ZuroRU-Held");
    auto closeEveryWindow = [&] {
        for (const auto& w : host.windows().list(kHeld)) live.windows.close(w.id);
        return waitFor([&] { return host.windows().list(kHeld).empty(); });
    };
    ASSERT_TRUE(closeEveryWindow());
    ASSERT_EQ(host.library().instances(kHeld).size(), 1u);
    const int64_t pid = host.library().instances(kHeld).front().pid;

    // Asked forward, it is started again; the second start hands over to the running
    // instance, which opens a window.
    LaunchResult again = host.launcher().launch({kHeld, "", true, 20});
    EXPECT_TRUE(again.wasRunning);
    ASSERT_FALSE(again.windows.empty());
    EXPECT_EQ(again.windows[0].pid, pid);
    EXPECT_TRUE(waitFor([&] { return host.library().instances(kHeld).size() == 1; }));

    // Without a window to close, a polite quit goes through the app's quit action.
    ASSERT_TRUE(closeEveryWindow());
    QuitResult quit = host.launcher().quit({kHeld, false});
    EXPECT_TRUE(quit.quit) << quit.message;
    EXPECT_TRUE(quit.wasRunning);
    EXPECT_TRUE(host.library().instances(kHeld).empty());
}

TEST_F(MacAppAdaptersTest, WindowsOfProcessesThisOneStartedAreNeverListed) {
    // The library's clock started by this test itself: its window is this process's own.
    testsupport::ChildProcess child({{"xclock", "-norender", "-geometry", "300x300+90+90"}});
    ASSERT_TRUE(waitFor([&] {
        for (const auto& w : live.windows.list().value_or(std::vector<platform::WindowInfo>{}))
            if (w.pid == child.pid()) return true;
        return false;
    })) << "the clock never showed a window";
    EXPECT_TRUE(host.library().instances("zclock").empty());
    EXPECT_TRUE(host.windows().list("zclock").empty());
    EXPECT_TRUE(live.catalog.windowsOf(child.pid()).empty());
    EXPECT_EQ(live.route("/macapp?do=frame&app=zclock")->body["state"], "not_running");
    QuitResult quit = host.launcher().quit({"zclock", true});
    EXPECT_FALSE(quit.wasRunning);
    EXPECT_TRUE(child.running());

    // Started through the desktop, it belongs to the desktop's session, not to this process.
    auto clock = launched("zclock");
    EXPECT_GT(clock.pid, 0);
    EXPECT_NE(clock.pid, child.pid());
}

// A window larger than the largest picture is refused before anything is redirected or
// allocated for it.
TEST_F(MacAppAdaptersTest, AWindowOverTheLargestPictureIsRefused) {
    auto* c = live.xcb.conn();
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, live.xcb.root(), 0, 0, 20000, 20000, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      values);
    xcb_map_window(c, w);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    auto r = capture.grab(w);
    EXPECT_FALSE(r.image);
    EXPECT_EQ(r.error,
              "the window is too large to capture (20000x20000 pixels; at most 16384x16384)");
    EXPECT_TRUE(r.windowOnly);
    xcb_destroy_window(c, w);
    xcb_flush(c);
}

}  // namespace
