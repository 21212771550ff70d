// The desktop-app frame pipeline on the real display: the whole "frame" answer of the local
// route for a 1600 x 1000 window at max_width 1280, next to the bare pipeline (grab through
// MIT-SHM, pixman scaling, libjpeg-turbo) and next to the tools a user would otherwise run
// (ImageMagick's import and convert), all in one run.
//
//   ninja -C build macapp_frame
//   build/bench/macapp_frame
//
// It starts its own private session (1920 x 1200) when not run inside one, and its own window
// (gtk3-widget-factory, sized with xdotool) and ends it afterwards.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "Measure.h"
#include "Session.h"
#include "support/LiveMacAppHost.h"

using namespace zuroru;

extern char** environ;

namespace {

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

struct World {
    World() {
        std::filesystem::create_directories(library);
        std::ofstream(library + "/bench-gtk.desktop")
            << "[Desktop Entry]\nType=Application\nName=Bench\nExec=gtk3-widget-factory\n";
        host.launcher().launch({"bench-gtk", "", false, 20});
        auto ws = host.windows().list("bench-gtk");
        if (ws.empty()) throw std::runtime_error("the window did not open");
        id = ws.front().id;
        run("xdotool windowsize " + std::to_string(id) + " 1600 1000");
        for (int i = 0; i < 100; ++i) {
            auto now = host.windows().list("bench-gtk");
            if (!now.empty() && now.front().w == 1600 && now.front().h == 1000) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~World() { host.launcher().quit({"bench-gtk", true}); }

    std::string library = std::filesystem::temp_directory_path() / "zuroru-bench-apps";
    testsupport::LiveMacAppHost live{library};
    MacAppHost& host = live.host;
    bool allowed = (live.allow("bench-gtk"), true);  // the person allowed it in an earlier run
    uint64_t id = 0;
};

World& world() {
    static World w;
    return w;
}

void BM_FrameAnswer(benchmark::State& state) {
    auto& w = world();
    size_t bytes = 0;
    double width = 0, height = 0, window = 0;
    std::string via;
    measure(state, [&] {
        auto r = w.live.route("/macapp?do=frame&app=bench-gtk&max_width=1280");
        if (!r || r->body["state"] != "ok") return state.SkipWithError("no frame");
        bytes = r->body["jpeg"].get<std::string>().size();
        width = r->body["w"].get<double>();
        height = r->body["h"].get<double>();
        window = r->body["window"]["w"].get<double>();
        via = r->body.value("via", "");
    });
    state.counters["base64_bytes"] = double(bytes);
    // The frame's size and path, so a window that was not resized or a fallback capture shows.
    state.counters["frame_w"] = width;
    state.counters["frame_h"] = height;
    state.counters["window_w"] = window;
    state.SetLabel(via);
}

void BM_PipelineFloor(benchmark::State& state) {
    auto& w = world();
    measure(state, [&] {
        auto grabbed = w.live.capture.grab(w.id);
        if (!grabbed.image) return state.SkipWithError(grabbed.error.c_str());
        auto scaled = w.live.codec.scaled(*grabbed.image, 1280, 800);
        benchmark::DoNotOptimize(w.live.codec.jpeg(scaled, 0.6));
    });
}

void BM_ImportAndConvert(benchmark::State& state) {
    auto& w = world();
    const std::string command = "import -silent -window " + std::to_string(w.id) +
                                " miff:- | convert - -resize 1280x -quality 60 jpeg:/dev/null";
    measure(state, [&] { run(command); });
}

BENCHMARK(BM_FrameAnswer)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipelineFloor)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportAndConvert)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return zuroru::runInPrivateSession(argc, argv, "1920x1200x24");
}
