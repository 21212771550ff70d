// Frames per second that the page gets through the "veskMac" bridge: the stand-in's chat page,
// inside the real application, fetches the local route's "frame" answer of a 1600 x 1000
// window at max_width 1280 one frame after another (the page's fetch, answered by the
// application), and either only receives each frame or also shows it (an <img> given the JPEG
// and decoded before the next fetch).
//
//   ninja -C build macapp_page_fps zuroru vesk-devservice
//   build/bench/macapp_page_fps
//
// It starts its own private session (scripts/lib/headless, 1920 x 1200) when not run inside
// one, the stand-in, the application with its own home, and the window (gtk3-widget-factory,
// sized with xdotool); it ends them afterwards. Each iteration is one run of the page's loop;
// the counters are the page's own figures (frames per second by performance.now()).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Session.h"
#include "support/AppUnderTest.h"
#include "support/DevService.h"
#include "support/PageDriver.h"
#include "support/Tool.h"
#include "support/WaitFor.h"

using namespace zuroru;
using namespace testsupport;
using nlohmann::json;

namespace {

constexpr int framesPerRun = 200;
const char* const app = "bench-gtk";

struct World {
    World() {
        const std::string library = app_.home() / ".local/share/Vesk AI/Apps";
        std::filesystem::create_directories(library);
        std::ofstream(library + "/" + app + ".desktop")
            << "[Desktop Entry]\nType=Application\nName=Bench\nExec=gtk3-widget-factory\n";
        // The person allowed the app in an earlier run.
        json grant = {{"see", true}, {"use", true}, {"name", "Bench"}};
        json grants = {{app, grant}};
        app_.writePreferences({{"vesk.desktopApps.grants", {{"dict", grants}}}});
        if (auto failed = app_.storeToken(service_.newToken()); !failed.empty())
            throw std::runtime_error("the token could not be stored: " + failed);
        app_.start();
        if (page.waitEvent("driver-ready").is_null())
            throw std::runtime_error("the page did not load");
        json launched = route("/macapp?do=launch&app=" + std::string(app) + "&wait=20");
        if (launched["body"]["state"] != "ok")
            throw std::runtime_error("the window did not open: " + launched.dump());
        window = std::to_string(launched["body"]["window"]["id"].get<uint64_t>());
        commandOutput({"xdotool", "windowsize", window, "1600", "1000"});
        if (!waitFor([&] { return frameAnswer()["window"]["w"] == 1600; }))
            throw std::runtime_error("the window was not resized");
    }
    ~World() { route("/macapp?do=quit&app=" + std::string(app) + "&force=1"); }

    json route(const std::string& path) {
        return page.command({{"action", "macFetch"}, {"path", path}});
    }
    json frameAnswer() {
        return route("/macapp?do=frame&app=" + std::string(app) + "&max_width=1280")["body"];
    }
    // One run of the page's loop: its frame count, time and last answer.
    json frames(bool display, int maxWidth) {
        return page.command({{"action", "macDesk"},
                             {"app", app},
                             {"frames", framesPerRun},
                             {"display", display},
                             {"max_width", maxWidth}},
                            std::chrono::seconds(120));
    }

    DevService service_;
    AppUnderTest app_{service_};
    PageDriver page{service_};
    std::string window;
};

World& world() {
    static World w;
    return w;
}

void pageFrames(benchmark::State& state, bool display, int maxWidth = 1280) {
    auto& w = world();
    std::vector<double> fps;
    json last;
    for (auto _ : state) {
        json run = w.frames(display, maxWidth);
        if (run.value("frames", 0) != framesPerRun || run["last"]["state"] != "ok")
            return state.SkipWithError(("the page's loop failed: " + run.dump()).c_str());
        state.SetIterationTime(run["ms"].get<double>() / 1000);
        fps.push_back(run["fps"].get<double>());
        last = run["last"];
    }
    std::sort(fps.begin(), fps.end());
    state.counters["fps_median"] = fps[fps.size() / 2];
    state.counters["fps_min"] = fps.front();
    state.counters["fps_max"] = fps.back();
    // The frame's size and path, so a window that was not resized or a fallback shows.
    state.counters["frame_w"] = last["w"].get<double>();
    state.counters["frame_h"] = last["h"].get<double>();
    state.SetLabel(last.value("via", ""));
}

void BM_PageFramesReceived(benchmark::State& state) {
    pageFrames(state, false);
}
void BM_PageFramesDisplayed(benchmark::State& state) {
    pageFrames(state, true);
}
// Frames of 320 px: what the bridge costs when the frame itself costs little.
void BM_PageSmallFramesReceived(benchmark::State& state) {
    pageFrames(state, false, 320);
}

BENCHMARK(BM_PageFramesReceived)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageFramesDisplayed)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageSmallFramesReceived)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return zuroru::runInPrivateSession(argc, argv, "1920x1200x24");
}
