// Frames per second that the page gets through the "veskMac" bridge: the stand-in's chat page,
// inside the real application, fetches the local route's "frame" answer of a 1600 x 1000
// window at max_width 1280 one frame after another (the page's fetch, answered by the
// application), and either only receives each frame or also shows it (an <img> given the JPEG
// and decoded before the next fetch).
//
//   ninja -C build macapp_page_fps zuroru vesk-devservice zuroru-frame-counter
//   build/bench/macapp_page_fps
//
// The windows: gtk3-widget-factory (as in earlier runs) and two of the tests' frame counters
// (tests/apps/FrameCounter.cpp), one drawing 500 frames a second (a window that changes before
// every request; SIGUSR2 holds it still for the unchanged case) and one drawing 60. For the
// first counter the same route also runs in this process (its own host on the real adapters),
// for the frames the route gives without the bridge. The last benchmark writes the ratios of
// one run: received / in-process answers and shown / received (the changing window), the
// application's CPU per frame of the still window / of the changing one, and the 60 Hz
// window's frames the page received (newer than the one before) / frames it drew; with the
// load average.
//
// It starts its own private session (scripts/lib/headless, 1920 x 1200) when not run inside
// one, the stand-in, the application with its own home, and the windows (sized with xdotool
// where the app does not take a size); it ends them afterwards. Each iteration is one run of
// the page's loop; the counters are the page's own figures (frames per second by
// performance.now()).
#include <benchmark/benchmark.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Session.h"
#include "support/AppUnderTest.h"
#include "support/DevService.h"
#include "support/LiveMacAppHost.h"
#include "support/PageDriver.h"
#include "support/Tool.h"
#include "support/WaitFor.h"

using namespace zuroru;
using namespace testsupport;
using nlohmann::json;
using testsupport::LiveMacAppHost;

namespace {

// Frames per run of the page's loop; ZURORU_PAGE_FRAMES sets another count (longer runs for a
// profile).
const int framesPerRun =
    std::getenv("ZURORU_PAGE_FRAMES") ? std::atoi(std::getenv("ZURORU_PAGE_FRAMES")) : 200;
const char* const app = "bench-gtk";
const char* const changing = "bench-counter";  // draws 500 frames a second
const char* const ticking = "bench-60hz";      // draws 60 frames a second

// CPU time of a process so far, in milliseconds: the run time of each of its threads, which
// the scheduler counts in nanoseconds (the clock ticks of /proc/PID/stat are 10 ms).
double cpuMillis(pid_t pid) {
    double nanos = 0;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        double run = 0;
        if (in >> run) nanos += run;
    }
    return nanos / 1e6;
}

// A frame counter the application launched: its process, and its count of frames drawn.
struct Counter {
    std::string report;
    pid_t pid = 0;
    uint64_t drawn() const {
        std::ifstream in(report);
        uint64_t n = 0;
        in >> n;
        return n;
    }
    void toggle() const { kill(pid, SIGUSR2); }
};

// What the runs found, for the ratios of the last benchmark.
std::map<std::string, double> found;

struct World {
    World() {
        const std::string library = app_.home() / ".local/share/Vesk AI/Apps";
        std::filesystem::create_directories(library);
        std::ofstream(library + "/" + app + ".desktop")
            << "[Desktop Entry]\nType=Application\nName=Bench\nExec=gtk3-widget-factory\n";
        for (auto [id, rate] : {std::pair{changing, 500}, std::pair{ticking, 60}}) {
            const std::string report = app_.home() / (std::string(id) + ".count");
            counters[id].report = report;
            std::ofstream(library + "/" + id + ".desktop")
                << "[Desktop Entry]\nType=Application\nName=" << id << "\nStartupWMClass=" << id
                << "\nExec=" << ZURORU_BUILD_DIR << "/tests/zuroru-frame-counter --rate " << rate
                << " --size 1600x1000 --class " << id << " --report " << report << "\n";
        }
        // The person allowed the apps in an earlier run.
        json grant = {{"see", true}, {"use", true}, {"name", "Bench"}};
        json grants = {{app, grant}, {changing, grant}, {ticking, grant}};
        app_.writePreferences({{"vesk.desktopApps.grants", {{"dict", grants}}}});
        if (auto failed = app_.storeToken(service_.newToken()); !failed.empty())
            throw std::runtime_error("the token could not be stored: " + failed);
        app_.start();
        if (page.waitEvent("driver-ready").is_null())
            throw std::runtime_error("the page did not load");
        for (const char* id : {app, changing, ticking}) {
            json launched = route("/macapp?do=launch&app=" + std::string(id) + "&wait=20");
            if (launched["body"]["state"] != "ok")
                throw std::runtime_error("the window did not open: " + launched.dump());
            const std::string window =
                std::to_string(launched["body"]["window"]["id"].get<uint64_t>());
            commandOutput({"xdotool", "windowsize", window, "1600", "1000"});
            if (!waitFor([&] { return frameAnswer(id)["window"]["w"] == 1600; }))
                throw std::runtime_error("the window was not resized");
            if (counters.contains(id))
                counters[id].pid =
                    pid_t(std::stol(commandOutput({"xdotool", "getwindowpid", window})));
        }
        live->allow(changing);
    }
    ~World() {
        for (const char* id : {app, changing, ticking})
            route("/macapp?do=quit&app=" + std::string(id) + "&force=1");
    }

    json route(const std::string& path) {
        return page.command({{"action", "macFetch"}, {"path", path}});
    }
    json frameAnswer(const std::string& id) {
        return route("/macapp?do=frame&app=" + id + "&max_width=1280")["body"];
    }
    // One run of the page's loop: its frame count, time and last answer.
    json frames(const std::string& id, bool display, int maxWidth, int n) {
        return page.command({{"action", "macDesk"},
                             {"app", id},
                             {"frames", n},
                             {"display", display},
                             {"max_width", maxWidth}},
                            std::chrono::seconds(120));
    }

    DevService service_;
    AppUnderTest app_{service_};
    PageDriver page{service_};
    std::map<std::string, Counter> counters;
    // The route in this process, on the real adapters (the same library).
    std::unique_ptr<LiveMacAppHost> live =
        std::make_unique<LiveMacAppHost>(app_.home() / ".local/share/Vesk AI/Apps");
};

World& world() {
    static World w;
    return w;
}

// The page's loop over `id`'s frames; `name` keys what it found (frames/s, fresh frames/s,
// the application's CPU per frame, the counter's frames drawn per second).
void pageFrames(benchmark::State& state, const std::string& name, const std::string& id,
                bool display, int maxWidth = 1280, int n = framesPerRun) {
    auto& w = world();
    w.live.reset();  // its Damage watch and queue stay out of the measured runs
    std::vector<double> fps, freshFps, cpu, drawnFps;
    json last;
    const pid_t pid = w.app_.process().pid();
    const Counter* counter = w.counters.contains(id) ? &w.counters[id] : nullptr;
    for (auto _ : state) {
        const double cpuBefore = cpuMillis(pid);
        const uint64_t drawnBefore = counter ? counter->drawn() : 0;
        json run = w.frames(id, display, maxWidth, n);
        const uint64_t drawn = counter ? counter->drawn() - drawnBefore : 0;
        if (run.value("frames", 0) != n || run["last"]["state"] != "ok")
            return state.SkipWithError(("the page's loop failed: " + run.dump()).c_str());
        const double seconds = run["ms"].get<double>() / 1000;
        state.SetIterationTime(seconds);
        fps.push_back(run["fps"].get<double>());
        freshFps.push_back(run["fresh"].get<double>() / seconds);
        cpu.push_back((cpuMillis(pid) - cpuBefore) / n);
        drawnFps.push_back(double(drawn) / seconds);
        last = run["last"];
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::sort(fps.begin(), fps.end());
    state.counters["fps_median"] = fps[fps.size() / 2];
    state.counters["fps_min"] = fps.front();
    state.counters["fps_max"] = fps.back();
    state.counters["fresh_fps"] = found[name + ".fresh"] = median(freshFps);
    state.counters["app_cpu_ms_per_frame"] = found[name + ".cpu"] = median(cpu);
    found[name + ".fps"] = fps[fps.size() / 2];
    if (counter) state.counters["drawn_fps"] = found[name + ".drawn"] = median(drawnFps);
    // The frame's size and path, so a window that was not resized or a fallback shows.
    state.counters["frame_w"] = last["w"].get<double>();
    state.counters["frame_h"] = last["h"].get<double>();
    state.SetLabel(last.value("via", ""));
}

void BM_PageFramesReceived(benchmark::State& state) {
    pageFrames(state, "gtk.received", app, false);
}
void BM_PageFramesDisplayed(benchmark::State& state) {
    pageFrames(state, "gtk.displayed", app, true);
}
// Frames of 320 px: what the bridge costs when the frame itself costs little.
void BM_PageSmallFramesReceived(benchmark::State& state) {
    pageFrames(state, "gtk.small", app, false, 320);
}

// The route's answers in this process, for the window that changes before every request.
void BM_InProcessAnswersChanging(benchmark::State& state) {
    auto& w = world();
    if (!w.live) return state.SkipWithError("runs before the page's benchmarks only");
    std::vector<double> rates;
    std::set<double> captured;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < framesPerRun; ++i) {
            auto r =
                w.live->route("/macapp?do=frame&app=" + std::string(changing) + "&max_width=1280");
            if (!r || r->body["state"] != "ok") return state.SkipWithError("no frame");
            captured.insert(r->body["at"].get<double>());
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        rates.push_back(framesPerRun / seconds);
    }
    std::sort(rates.begin(), rates.end());
    state.counters["answers_per_s"] = found["inprocess"] = rates[rates.size() / 2];
    // Every answer a capture of its own: the window changed before each.
    state.counters["captured_share"] = double(captured.size()) / (framesPerRun * rates.size());
}
void BM_PageFramesReceivedChanging(benchmark::State& state) {
    pageFrames(state, "changing.received", changing, false);
}
void BM_PageFramesDisplayedChanging(benchmark::State& state) {
    pageFrames(state, "changing.displayed", changing, true);
}
// The same window held still: every answer after the first is the kept frame.
void BM_PageFramesReceivedUnchanged(benchmark::State& state) {
    auto& w = world();
    w.counters[changing].toggle();
    const uint64_t held = w.counters[changing].drawn();
    waitFor([&] { return w.counters[changing].drawn() == held; });
    pageFrames(state, "unchanged.received", changing, false, 1280, 5 * framesPerRun);
    w.counters[changing].toggle();
}
// A window drawing 60 frames a second, fetched for a few seconds a run.
void BM_PageFrames60Hz(benchmark::State& state) {
    pageFrames(state, "60hz.received", ticking, false, 1280, 20 * framesPerRun);
}

void BM_Ratios(benchmark::State& state) {
    for (auto _ : state) {
    }
    auto ratio = [](const std::string& a, const std::string& b) {
        return found.contains(a) && found.contains(b) && found[b] > 0 ? found[a] / found[b] : 0;
    };
    state.counters["received_per_inprocess"] = ratio("changing.received.fps", "inprocess");
    state.counters["shown_per_received"] = ratio("changing.displayed.fps", "changing.received.fps");
    state.counters["cpu_unchanged_per_changing"] =
        ratio("unchanged.received.cpu", "changing.received.cpu");
    state.counters["received_per_drawn_60hz"] = ratio("60hz.received.fresh", "60hz.received.drawn");
    std::ifstream loadavg("/proc/loadavg");
    double one = 0, five = 0;
    loadavg >> one >> five;
    state.counters["load1"] = one;
    state.counters["load5"] = five;
}

#define PAGE_BENCHMARK(name) \
    BENCHMARK(name)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_InProcessAnswersChanging)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
PAGE_BENCHMARK(BM_PageFramesReceived);
PAGE_BENCHMARK(BM_PageFramesDisplayed);
PAGE_BENCHMARK(BM_PageSmallFramesReceived);
PAGE_BENCHMARK(BM_PageFramesReceivedChanging);
PAGE_BENCHMARK(BM_PageFramesDisplayedChanging);
PAGE_BENCHMARK(BM_PageFramesReceivedUnchanged);
PAGE_BENCHMARK(BM_PageFrames60Hz);
BENCHMARK(BM_Ratios)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return zuroru::runInPrivateSession(argc, argv, "1920x1200x24");
}
