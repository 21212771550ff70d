// The frame answer's pictures through the Wayland window stream beside the X11 capture path,
// on the same window (gtk3-widget-factory at its own size), each in a private session of its
// kind:
//
//   ninja -C build stream_frame
//   build/bench/stream_frame                      # Wayland: the newest frame, scaled, JPEG
//   ZURORU_SESSION=x11 build/bench/stream_frame   # X11: grab (XComposite, MIT-SHM), scaled, JPEG
//
// The window takes its own size in each (on Wayland with the toolkit's shadow margins, which
// the stream includes); ZURORU_BENCH_WINDOW=WxH sizes the X11 one like the Wayland run's.
//
// Both scale to at most 1280 pixels wide and encode at quality 0.6, as the route does. On
// Wayland the window is shared once through the desktop's dialog (answered as a person would);
// the stream then keeps its newest frame, so a request only copies, scales and encodes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <glib.h>

#include "Measure.h"
#include "Session.h"
#include "linux/adapters/portal/ScreenCastShare.h"
#include "linux/adapters/portal/ScreenCastShares.h"
#include "linux/adapters/portal/StreamWindowCapture.h"
#include "linux/adapters/process/Proc.h"
#include "linux/adapters/x11/X11DesktopWindows.h"
#include "linux/adapters/x11/X11WindowCapture.h"
#include "support/ChildProcess.h"
#include "support/MainLoop.h"
#include "support/PortalDialogs.h"
#include "support/WaitFor.h"
#include "support/WaylandApps.h"

using namespace zuroru;
using namespace zuroru::adapters;
using namespace std::chrono_literals;

namespace {

constexpr const char* kApp = "gtk3-widget-factory";
constexpr int kMaxWidth = 1280;
constexpr double kQuality = 0.6;

bool wayland() {
    return std::getenv("WAYLAND_DISPLAY") != nullptr;
}

// The frame's size for a window of w x h: at most kMaxWidth wide, the same shape.
std::pair<int, int> frameSize(int w, int h) {
    const int fw = std::min(w, kMaxWidth);
    return {fw, std::max(1, int(std::lround(double(h) * fw / w)))};
}

// The window shared through the portal, streaming.
struct StreamWorld {
    StreamWorld() {
        bool done = false;
        ShareOutcome outcome;
        ScreenCastShare::start("", nullptr,
                               [&](std::shared_ptr<ScreenCastShare> s, ShareOutcome o) {
                                   done = true;
                                   share = std::move(s);
                                   outcome = std::move(o);
                               });
        // The session's requests go out from the main loop: it runs until the dialog shows.
        std::string why;
        if (!testsupport::runMainLoopUntil(testsupport::shareDialogShowing, 60s) ||
            !testsupport::answerShareDialog(kApp, 60s, &why))
            throw std::runtime_error("the share dialog was not answered: " + why);
        if (!testsupport::runMainLoopUntil([&] { return done; }, 60s) || !share)
            throw std::runtime_error("no share: " + outcome.error);
        node = outcome.streams.at(0).node;
        shares.put(kApp, share);
        if (!testsupport::waitFor([&] { return share->frameSize(node).has_value(); }, 30s))
            throw std::runtime_error("the stream sent no frame");
        std::tie(w, h) = *share->frameSize(node);
    }
    std::unique_ptr<testsupport::ChildProcess> app = [] {
        auto started = testsupport::startNativeWaylandApp(kApp);
        if (!testsupport::waitFor([&] { return testsupport::showsFrame(started->pid()); }, 60s))
            throw std::runtime_error("the window did not show");
        return started;
    }();
    std::shared_ptr<ScreenCastShare> share;
    ScreenCastShares shares;
    PixmanJpegCodec codec;
    StreamWindowCapture capture{shares, codec};
    uint32_t node = 0;
    int w = 0, h = 0;
};

// The same window on the X11 session's display.
struct X11World {
    X11World() {
        auto found = [&] {
            for (auto& win : windows.list().value_or(std::vector<platform::WindowInfo>{}))
                if (win.pid == app.pid() && win.onscreen && win.w >= 40 && win.h >= 40) {
                    id = win.id;
                    w = int(win.w);
                    h = int(win.h);
                    return true;
                }
            return false;
        };
        if (!testsupport::waitFor(found, 60s)) throw std::runtime_error("the window did not open");
        // The size the window had in the other session's run, when given.
        int w0 = 0, h0 = 0;
        if (const char* size = std::getenv("ZURORU_BENCH_WINDOW");
            size && std::sscanf(size, "%dx%d", &w0, &h0) == 2) {
            const std::string resize = "xdotool windowsize " + std::to_string(id) + " " +
                                       std::to_string(w0) + " " + std::to_string(h0);
            if (std::system(resize.c_str()) != 0) throw std::runtime_error("xdotool failed");
            testsupport::waitFor([&] { return found() && w == w0 && h == h0; }, 10s);
        }
    }
    testsupport::ChildProcess app{{{kApp}, {{"GDK_BACKEND", "x11"}}}};
    XcbDisplay xcb;
    X11DesktopWindows windows{xcb};
    ChildGroups children;
    ProcRunner processes{children};
    PixmanJpegCodec codec;
    X11WindowCapture capture{xcb, processes, codec};
    uint64_t id = 0;
    int w = 0, h = 0;
};

template <class World>
World& world() {
    static World w;
    return w;
}

// The pictures of one frame answer: capture (scaled), then JPEG.
template <class World, class Id>
void frameAnswer(benchmark::State& state, World& w, Id id) {
    const auto [fw, fh] = frameSize(w.w, w.h);
    size_t bytes = 0;
    measure(state, [&] {
        auto r = w.capture.capture(id, fw, fh);
        if (!r.image) return state.SkipWithError(r.error.c_str());
        auto jpeg = w.codec.jpeg(*r.image, kQuality);
        if (!jpeg) return state.SkipWithError("no JPEG");
        bytes = jpeg->size();
    });
    state.counters["window_w"] = w.w;
    state.counters["window_h"] = w.h;
    state.counters["frame_w"] = fw;
    state.counters["jpeg_bytes"] = double(bytes);
}

void BM_StreamFrame(benchmark::State& state) {
    auto& w = world<StreamWorld>();
    frameAnswer(state, w, uint64_t(w.node));
    state.SetLabel("stream");
}

// Only the copy of the newest frame out of the stream's store.
void BM_StreamLatest(benchmark::State& state) {
    auto& w = world<StreamWorld>();
    measure(state, [&] { benchmark::DoNotOptimize(w.share->latest(w.node)); });
}

void BM_X11Frame(benchmark::State& state) {
    auto& w = world<X11World>();
    frameAnswer(state, w, w.id);
    state.SetLabel("x11");
}

}  // namespace

int main(int argc, char** argv) {
    // The Wayland session unless asked for the X11 one.
    if (!std::getenv("ZURORU_SESSION_DIR")) setenv("ZURORU_SESSION", "wayland", 0);
    enterPrivateSession(argc, argv, "1920x1200x24");
    if (wayland()) {
        benchmark::RegisterBenchmark("BM_StreamFrame", BM_StreamFrame)
            ->Iterations(300)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_StreamLatest", BM_StreamLatest)
            ->Iterations(300)
            ->Unit(benchmark::kMillisecond);
    } else {
        benchmark::RegisterBenchmark("BM_X11Frame", BM_X11Frame)
            ->Iterations(300)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
