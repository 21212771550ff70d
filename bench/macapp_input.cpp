// Input into a real GTK window on the real display, through the local route as the page asks
// for it: the time from a "click" request to the frame answer that shows its effect, in each
// mode, and characters per second for "type" with the delivery's pauses, next to the same
// keys sent without them.
//
//   ninja -C build macapp_input zuroru-input-probe
//   build/bench/macapp_input
//
// It starts its own private session when not run inside one, and the tests' input probe (a
// small GTK window that logs what it receives), which it ends afterwards.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Measure.h"
#include "Session.h"
#include "support/InputProbeLog.h"
#include "support/LiveMacAppHost.h"

using namespace zuroru;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct World {
    World() {
        std::filesystem::create_directories(library);
        std::filesystem::remove(log);
        std::ofstream(library + "/bench-probe.desktop")
            << "[Desktop Entry]\nType=Application\nName=Probe\nExec=" ZURORU_BUILD_DIR
               "/tests/zuroru-input-probe "
            << log << "\n";
        host.launcher().launch({"bench-probe", "", false, 20});
        while (readAll(log).find("layout scroller") == std::string::npos) pump();
        const std::string said = readAll(log);
        if (auto b = testsupport::probeLayout(said, "button"))
            button = {b->x + b->w / 2.0, b->y + b->h / 2.0};
        if (auto e = testsupport::probeLayout(said, "entry"))
            entry = {e->x + 10.0, e->y + e->h / 2.0};
    }
    ~World() { host.launcher().quit({"bench-probe", true}); }

    void pump() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }
    // On the host's queue, with this thread serving the main queue's accessibility calls.
    nlohmann::json route(const std::string& path) {
        auto answer = live.route(path);
        return answer ? answer->body : nlohmann::json();
    }
    size_t count(const std::string& line) {
        std::istringstream lines(readAll(log));
        size_t n = 0;
        for (std::string l; std::getline(lines, l);) n += l == line;
        return n;
    }

    std::string library = std::filesystem::temp_directory_path() / "zuroru-bench-input";
    std::string log = library + "/probe.log";
    testsupport::LiveMacAppHost live{library};
    MacAppHost& host = live.host;
    bool allowed = (live.allow("bench-probe"), true);  // the person allowed it in an earlier run
    std::pair<double, double> button, entry;
};

World& world() {
    static World w;
    return w;
}

std::string at(const std::pair<double, double>& p) {
    return "&x=" + std::to_string(p.first) + "&y=" + std::to_string(p.second);
}

// One click on the button and its answer (the settle pause and a frame included); the
// probe's log confirms that each click arrived.
void clickBench(benchmark::State& state, const std::string& mode) {
    auto& w = world();
    const size_t before = w.count("pressed");
    std::string via;
    measure(state, [&] {
        auto a = w.route("/macapp?do=click&app=bench-probe&focus=" + mode + at(w.button));
        via = a.value("input_via", "");
    });
    while (w.count("pressed") < before + state.iterations()) w.pump();
    state.SetLabel(via);
}

void BM_ClickToFrame_Inside(benchmark::State& state) {
    clickBench(state, "inside");
}
void BM_ClickToFrame_Front(benchmark::State& state) {
    clickBench(state, "front");
}

constexpr int kTyped = 100;

void BM_TypeWithPauses(benchmark::State& state) {
    auto& w = world();
    w.route("/macapp?do=click&app=bench-probe&focus=inside" + at(w.entry));
    const std::string text(kTyped, 'k');
    measure(state, [&] { w.route("/macapp?do=type&app=bench-probe&focus=inside&text=" + text); });
    state.counters["chars_per_s"] = benchmark::Counter(double(kTyped) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}

void BM_TypeWithoutPauses(benchmark::State& state) {
    auto& w = world();
    const uint64_t window = w.host.windows().list("bench-probe").front().id;
    measure(state, [&] {
        for (int i = 0; i < kTyped; ++i) {
            w.live.input.key({40, 0, "k", true}, window);
            w.live.input.key({40, 0, "k", false}, window);
        }
        w.live.input.finish();
    });
    state.counters["chars_per_s"] = benchmark::Counter(double(kTyped) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ClickToFrame_Inside)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClickToFrame_Front)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TypeWithPauses)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TypeWithoutPauses)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return zuroru::runInPrivateSession(argc, argv, "1920x1200x24");
}
