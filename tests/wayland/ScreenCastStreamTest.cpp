// Other applications' windows through the ScreenCast portal, in the headless GNOME Wayland
// session: a native Wayland window (gtk3-widget-factory) shared in the desktop's own dialog,
// answered as a person would, its frames read from the PipeWire stream by the window capture;
// a second share with the restore token that needs no dialog; the share's end when the window
// closes.
#include <gtest/gtest.h>

#include <atspi/atspi.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <set>

#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"
#include "linux/adapters/portal/ScreenCastShare.h"
#include "linux/adapters/portal/ScreenCastShares.h"
#include "linux/adapters/portal/StreamWindowCapture.h"
#include "linux/adapters/x11/X11WindowCapture.h"
#include "support/AccessibleText.h"
#include "support/MainLoop.h"
#include "support/PortalDialogs.h"
#include "support/WaitFor.h"
#include "support/WaylandApps.h"

using namespace zuroru;
using namespace zuroru::adapters;
using namespace std::chrono_literals;
using testsupport::runMainLoopUntil;
using testsupport::waitFor;

namespace {

constexpr const char* kApp = testsupport::kNativeWaylandApp;
constexpr auto kDeadline = 60s;

// The size of the application's first window as the accessibility bus tells it, once shown.
std::optional<std::pair<int, int>> windowSize(pid_t pid) {
    GRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    const int apps = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (int i = 0; i < apps; ++i) {
        GRef<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
        if (!app || atspi_accessible_get_process_id(app.get(), nullptr) != guint(pid)) continue;
        GRef<AtspiAccessible> window(atspi_accessible_get_child_at_index(app.get(), 0, nullptr));
        GRef<AtspiComponent> component(window ? atspi_accessible_get_component_iface(window.get())
                                              : nullptr);
        if (!component) continue;
        GMemory<AtspiRect> r(
            atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_WINDOW, nullptr));
        if (r && r->width > 0 && r->height > 0) return std::pair(r->width, r->height);
    }
    return std::nullopt;
}

// How many colours a picture holds (up to `enough`), from a sample of its pixels.
size_t colours(const platform::Image& image, size_t enough = 16) {
    std::set<uint32_t> seen;
    for (int y = 0; y < image.height && seen.size() < enough; y += 5)
        for (int x = 0; x < image.width; x += 5) {
            uint32_t v;
            std::memcpy(&v, image.pixels.data() + size_t(y) * image.stride + size_t(x) * 4, 4);
            seen.insert(v & 0xFFFFFF);
        }
    return seen.size();
}

struct Started {
    bool done = false;
    std::shared_ptr<ScreenCastShare> share;
    ShareOutcome outcome;
};

class ScreenCastStream : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(screenCastAvailable());
        ASSERT_GE(screenCastVersion(), 4u) << "a persistent share needs ScreenCast 4";
        atspi_init();
        app = testsupport::startNativeWaylandApp();
        ASSERT_TRUE(waitFor([&] { return (size = windowSize(app->pid())).has_value(); }, kDeadline))
            << app->output();
    }

    // Starts a share and waits for its outcome; the dialog, when `answer` is set, is answered
    // as a person would: the window picked, then Share. The session's requests go out from
    // the main loop, so it runs until the dialog shows.
    Started share(const std::string& token, bool answer) {
        auto s = startShare(token);
        if (answer) {
            std::string why;
            EXPECT_TRUE(runMainLoopUntil(testsupport::shareDialogShowing, kDeadline))
                << "no share dialog";
            EXPECT_TRUE(testsupport::answerShareDialog(kApp, kDeadline, &why)) << why;
        }
        EXPECT_TRUE(runMainLoopUntil([&] { return s->done; }, kDeadline))
            << "the share never answered";
        return *s;
    }

    // The outcome is kept apart from the test: it may come after a failed test gave up.
    static std::shared_ptr<Started> startShare(const std::string& token) {
        auto s = std::make_shared<Started>();
        ScreenCastShare::start(token, nullptr,
                               [s](std::shared_ptr<ScreenCastShare> share, ShareOutcome o) {
                                   s->done = true;
                                   s->share = std::move(share);
                                   s->outcome = std::move(o);
                               });
        return s;
    }

    std::unique_ptr<testsupport::ChildProcess> app;
    std::optional<std::pair<int, int>> size;
    ScreenCastShares shares;
    PixmanJpegCodec codec;
    StreamWindowCapture capture{shares, codec};
};

TEST_F(ScreenCastStream, ASharedWindowStreamsItsPixelsAndTheTokenSharesItAgainWithoutADialog) {
    Started first = share("", true);
    ASSERT_EQ(first.outcome.response, 0) << first.outcome.error;
    ASSERT_TRUE(first.share);
    ASSERT_EQ(first.outcome.streams.size(), 1u);
    EXPECT_FALSE(first.outcome.restoreToken.empty());
    const uint32_t node = first.outcome.streams[0].node;
    shares.put(kApp, first.share);

    // The frame is the window at its own size, with its real pixels, ready before it is asked
    // for; the capture scales it as asked.
    platform::CaptureResult frame;
    ASSERT_TRUE(waitFor([&] { return (frame = capture.capture(node, 640, 400)).image.has_value(); },
                        kDeadline))
        << frame.error;
    EXPECT_EQ(frame.image->width, 640);
    EXPECT_EQ(frame.image->height, 400);
    uint64_t sequence = 0;
    auto raw = first.share->latest(node, &sequence);
    ASSERT_TRUE(raw);
    EXPECT_GE(sequence, 1u);
    EXPECT_EQ(capture.changes(node), sequence);
    EXPECT_FALSE(capture.changes(node + 1000));
    EXPECT_EQ(std::pair(raw->width, raw->height), *size);
    EXPECT_EQ(first.share->frameSize(node), size);
    EXPECT_GT(colours(*raw), 8u) << "the frame is (nearly) one colour";
    EXPECT_FALSE(capture.captureWithTool(node));

    // A change of the window (another page of its notebook) is a new frame: the count grows
    // and the listener hears of it.
    std::atomic<int> heard{0};
    capture.setChangeListener([&](uint64_t id) { heard += id == node; });
    const uint64_t before = capture.changes(node).value_or(0);
    ASSERT_TRUE(testsupport::pressNamed(app->pid(), "Page 2"));
    EXPECT_TRUE(waitFor([&] { return capture.changes(node) > before && heard > 0; }, kDeadline))
        << "changes " << capture.changes(node).value_or(0) << " (before " << before << "), "
        << heard << " heard";
    capture.setChangeListener({});

    // Closed by this side: the capture says so, as a failure of this window only.
    first.share->close();
    EXPECT_TRUE(first.share->ended());
    auto closed = capture.capture(node, 640, 400);
    EXPECT_FALSE(closed.image);
    EXPECT_TRUE(closed.windowOnly);
    EXPECT_FALSE(closed.error.empty());
    shares.remove(kApp);

    // GNOME restores a window share from its token: no dialog, the same window again.
    Started again = share(first.outcome.restoreToken, false);
    ASSERT_EQ(again.outcome.response, 0) << again.outcome.error;
    EXPECT_FALSE(testsupport::shareDialogShowing());
    ASSERT_EQ(again.outcome.streams.size(), 1u);
    shares.put(kApp, again.share);
    const uint32_t restored = again.outcome.streams[0].node;
    ASSERT_TRUE(waitFor([&] { return again.share->frameSize(restored).has_value(); }, kDeadline));
    EXPECT_EQ(again.share->frameSize(restored), size);
}

TEST_F(ScreenCastStream, TheShareEndsWhenTheWindowCloses) {
    Started s = share("", true);
    ASSERT_EQ(s.outcome.response, 0) << s.outcome.error;
    const uint32_t node = s.outcome.streams.at(0).node;
    shares.put(kApp, s.share);
    bool told = false;
    s.share->onEnded([&] { told = true; });
    ASSERT_TRUE(waitFor([&] { return s.share->frameSize(node).has_value(); }, kDeadline));

    app->stop();
    EXPECT_TRUE(runMainLoopUntil([&] { return told; }, kDeadline)) << "the end was not told";
    EXPECT_TRUE(s.share->ended());
    auto gone = capture.capture(node, 100, 100);
    EXPECT_FALSE(gone.image);
    EXPECT_TRUE(gone.windowOnly);
}

TEST_F(ScreenCastStream, ACancelledDialogSharesNothing) {
    auto s = startShare("");
    ASSERT_TRUE(runMainLoopUntil(testsupport::shareDialogShowing, kDeadline));
    std::string why;
    EXPECT_TRUE(testsupport::cancelShareDialog(kDeadline, &why)) << why;
    ASSERT_TRUE(runMainLoopUntil([&] { return s->done; }, kDeadline));
    EXPECT_EQ(s->outcome.response, 1);
    EXPECT_FALSE(s->share);
    EXPECT_TRUE(s->outcome.streams.empty());
}

// A start given up while its dialog shows (the portal never answered, say) takes the dialog
// down with its session, answers nothing, and leaves the desktop's portal able to share again.
TEST_F(ScreenCastStream, AnAbandonedStartClosesItsDialogAndThePortalSharesAgain) {
    auto answered = std::make_shared<bool>(false);
    auto abandon = ScreenCastShare::start(
        "", nullptr,
        [answered](std::shared_ptr<ScreenCastShare>, ShareOutcome) { *answered = true; });
    ASSERT_TRUE(runMainLoopUntil(testsupport::shareDialogShowing, kDeadline));
    const int open = testsupport::portalDialogWindows();
    abandon();
    // Counted, not looked at, and no more often than a person would look: the backend's
    // toolkit crashes when asked about a closing window.
    EXPECT_TRUE(
        waitFor([&] { return testsupport::portalDialogWindows() < open; }, kDeadline, 250ms));
    Started next = share("", true);
    EXPECT_EQ(next.outcome.response, 0) << next.outcome.error;
    if (next.share) next.share->close();
    EXPECT_FALSE(*answered);
}

}  // namespace
