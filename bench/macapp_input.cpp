// Input into a real GTK window on the real display, through the local route as the page asks
// for it, on the host as the application composes it for the session: the time from a "click"
// request to the frame answer that shows its effect, in each mode, and characters per second
// for "type" with the delivery's pauses, next to the same keys sent straight to the session's
// input adapter without them. On X11 the probe is launched from the page's library and reached
// through XTest and AT-SPI; on Wayland it runs natively, the session gets a keyboard (as a
// desktop has one, so the probe takes the focus), the person shares its window once with
// input (the desktop's "Screen Share" and "Remote desktop" dialogs, answered on the
// accessibility bus) and the input goes through AT-SPI and the remote-desktop portal.
//
//   ninja -C build macapp_input zuroru-input-probe
//   build/bench/macapp_input                                # X11, in its own private session
//   ninja -C build zuroru-logind-stand-in zuroru-global-shortcuts-backend \
//       zuroru-session-input-devices
//   ZURORU_SESSION=wayland build/bench/macapp_input         # in its own GNOME Wayland session
//   ZURORU_BUILD_DIR=$PWD/build scripts/lib/wayland-headless build/bench/macapp_input
//
// It starts its own private session when not run inside one (the session's kind from
// ZURORU_SESSION; inside one, WAYLAND_DISPLAY tells), and the tests' input probe (a small GTK
// window that logs what it receives), which it ends afterwards. A label names the path each
// answer took (`input_via`), or what it said when it delivered nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>

#include "Measure.h"
#include "Session.h"
#include "support/InputProbeLog.h"
#include "support/LiveDesktopAppHost.h"
#include "support/MainLoop.h"
#include "support/PortalDialogs.h"
#include "support/SessionKeyboard.h"
#include "support/WaylandApps.h"

using namespace zuroru;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "macapp_input: %s\n", why.c_str());
    std::exit(1);
}

// The probe's program name: its app id on Wayland, where the desktop's dialogs list its
// window by its title.
constexpr const char* kProbe = "zuroru-input-probe";
constexpr const char* kProbeItem = "ZuroRU-Probe";

struct World {
    World() {
        if (keyboard && !keyboard->ready())
            fail("no keyboard in the session: " + keyboard->output());
        std::filesystem::create_directories(library);
        std::filesystem::remove(log);
        const std::string exec = ZURORU_BUILD_DIR "/tests/zuroru-input-probe";
        // Wayland: a single-instance app, so that bringing it forward (a launch of its entry
        // with an activation token) presents the running window; GTK's own backend there.
        std::ofstream(library + "/" + app + ".desktop")
            << "[Desktop Entry]\nType=Application\nName=Probe\n"
            << (live.wayland() ? "StartupNotify=true\n" : "") << "Exec=" << exec << " " << log
            << (live.wayland() ? " --unique" : "") << "\n";
        // No window is the page's on Wayland before the person shares it: nothing to wait for.
        host.launcher().launch({app, "", false, live.wayland() ? 0.0 : 20.0});
        if (!until([&] { return readAll(log).find("layout scroller") != std::string::npos; }))
            fail("the probe never showed its window");
        const std::string said = readAll(log);
        if (auto b = testsupport::probeLayout(said, "button"))
            button = {b->x + b->w / 2.0, b->y + b->h / 2.0};
        if (auto e = testsupport::probeLayout(said, "entry"))
            entry = {e->x + 10.0, e->y + e->h / 2.0};
        if (live.wayland()) shareWithInput();
    }
    ~World() { host.launcher().quit({app, true}); }

    // Runs the main context until `done` (a generous deadline: the desktop's dialogs).
    static bool until(const std::function<bool()>& done) {
        return testsupport::runMainLoopUntil(done, 90s);
    }
    // Answers the desktop's dialog on another thread while this one serves the portal.
    static void answer(const std::function<bool(std::string*)>& person) {
        std::string why;
        auto answered = std::async(std::launch::async, [&] { return person(&why); });
        until([&] { return answered.wait_for(0s) == std::future_status::ready; });
        if (!answered.get()) fail("the desktop's dialog was not answered: " + why);
    }

    // As a person does once per run: shares the probe's window for seeing, then allows remote
    // interaction when the first input request asks; returns once input is delivered.
    void shareWithInput() {
        // The dialogs take no press while another window has the focus.
        const auto running = host.library().instances(app);
        if (running.empty()) fail("the probe is not running");
        if (!until([&] { return testsupport::showsFrame(running.front().pid, true); }))
            fail("the probe's window never took the focus");
        if (route("/macapp?do=windows&app=" + app)) fail("the windows were answered unshared");
        answer(
            [](std::string* why) { return testsupport::answerShareDialog(kProbeItem, 60s, why); });
        json frame;
        if (!until([&] {
                return (frame = route("/macapp?do=frame&app=" + app).value_or(json::object()))
                           .value("jpeg_chars", 0) > 1000;
            }))
            fail("no frame of the shared window: " + frame.dump());
        size = "&w=" + frame["w"].dump() + "&h=" + frame["h"].dump();
        const std::string first = "/macapp?do=click&app=" + app + "&focus=inside" + at(entry);
        if (route(first)) fail("input was answered before the person allowed it");
        answer([](std::string* why) {
            return testsupport::answerRemoteDesktopDialog(kProbeItem, true, 60s, why);
        });
        // The share with input replaces the one for seeing: its window comes with its frame.
        json done;
        if (!until([&] {
                done = route(first).value_or(json::object());
                return done.value("ok", false);
            }))
            fail("input was not delivered once allowed: " + done.dump());
    }

    // The route's answer body, its picture only measured; nothing when declined.
    std::optional<json> route(const std::string& path) {
        auto answer = live.route(path);
        if (!answer) return std::nullopt;
        if (answer->body.contains("jpeg")) {
            answer->body["jpeg_chars"] = answer->body["jpeg"].get_ref<const std::string&>().size();
            answer->body.erase("jpeg");
        }
        return answer->body;
    }
    std::string at(const std::pair<double, double>& p) const {
        return "&x=" + std::to_string(p.first) + "&y=" + std::to_string(p.second) + size;
    }
    // How many characters the probe's entry holds, by its last report.
    size_t typed() {
        std::istringstream lines(readAll(log));
        size_t n = 0;
        for (std::string l; std::getline(lines, l);)
            if (l.rfind("entry ", 0) == 0) n = l.size() - 6;
        return n;
    }
    size_t count(const std::string& line) {
        std::istringstream lines(readAll(log));
        size_t n = 0;
        for (std::string l; std::getline(lines, l);) n += l == line;
        return n;
    }

    std::string library = std::filesystem::temp_directory_path() / "zuroru-bench-input";
    std::string log = library + "/probe.log";
    testsupport::LiveDesktopAppHost live{library};
    // Wayland: a keyboard in the session, without which no window takes the focus.
    std::unique_ptr<testsupport::SessionKeyboard> keyboard =
        live.wayland() ? std::make_unique<testsupport::SessionKeyboard>() : nullptr;
    MacAppHost& host = live.host;
    std::string app = live.wayland() ? kProbe : "bench-probe";
    bool allowed = (live.allow(app), true);  // the person allowed it in an earlier run
    std::pair<double, double> button, entry;
    std::string size;  // Wayland: the frame's size, which the points are in
};

World& world() {
    static World w;
    return w;
}

// What an answer says of its path: `input_via`, or what it said when it delivered nothing.
std::string said(const json& answer) {
    if (answer.value("ok", false)) return answer.value("input_via", "");
    return answer.value("input_via", "declined") + ": " + answer.value("message", answer.dump());
}

// One click on the button and its answer (the settle pause and a frame included); the
// probe's log confirms that each click arrived, and the label says when some did not.
void clickBench(benchmark::State& state, const std::string& mode) {
    auto& w = world();
    const size_t before = w.count("pressed");
    std::string via;
    measure(state, [&] {
        via = said(w.route("/macapp?do=click&app=" + w.app + "&focus=" + mode + w.at(w.button))
                       .value_or(json::object()));
    });
    const size_t wanted = before + state.iterations();
    if (!World::until([&] { return w.count("pressed") >= wanted; }))
        via += " (" + std::to_string(w.count("pressed") - before) + " of " +
               std::to_string(state.iterations()) + " arrived)";
    state.SetLabel(via);
}

void BM_ClickToFrame_Inside(benchmark::State& state) {
    clickBench(state, "inside");
}
void BM_ClickToFrame_Front(benchmark::State& state) {
    clickBench(state, "front");
}

constexpr int kTyped = 100;

// Whether the entry came to hold `more` characters more than `before`, for the label.
std::string arrived(size_t before, size_t more) {
    auto& w = world();
    if (World::until([&] { return w.typed() >= before + more; })) return "";
    return " (" + std::to_string(w.typed() - before) + " of " + std::to_string(more) +
           " characters arrived)";
}

// 100 characters typed through the route into the entry, clicked first in the same mode.
void typeBench(benchmark::State& state, const std::string& mode) {
    auto& w = world();
    w.route("/macapp?do=click&app=" + w.app + "&focus=" + mode + w.at(w.entry));
    const size_t before = w.typed();
    const std::string text(kTyped, 'k');
    std::string via;
    measure(state, [&] {
        via = said(w.route("/macapp?do=type&app=" + w.app + "&focus=" + mode + "&text=" + text)
                       .value_or(json::object()));
    });
    state.counters["chars_per_s"] = benchmark::Counter(double(kTyped) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate);
    state.SetLabel(via + arrived(before, kTyped * state.iterations()));
}

void BM_TypeWithPauses(benchmark::State& state) {
    typeBench(state, "inside");
}
void BM_TypeWithPauses_Front(benchmark::State& state) {
    typeBench(state, "front");
}

// The same keys at the session's input adapter: on X11 sent to the window, on Wayland through
// the remote-desktop session (its window named first, as the route does).
void BM_TypeWithoutPauses(benchmark::State& state) {
    auto& w = world();
    const auto window = w.host.windows().list(w.app).front();
    platform::InputSynth& input = w.live.input();
    const uint64_t to = w.live.wayland() ? 0 : window.id;
    const size_t before = w.typed();
    bool delivered = true;
    measure(state, [&] {
        if (w.live.wayland())
            input.aim({window.id, window.pid, window.x, window.y, window.w, window.h});
        for (int i = 0; i < kTyped; ++i) {
            delivered &= input.key({40, 0, "k", true}, to);
            delivered &= input.key({40, 0, "k", false}, to);
        }
        delivered &= input.finish();
    });
    state.counters["chars_per_s"] = benchmark::Counter(double(kTyped) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate);
    state.SetLabel(std::string(w.live.wayland() ? "portal" : "xtest") +
                   (delivered ? "" : ", some keys refused") +
                   arrived(before, kTyped * state.iterations()));
}

// Where the keyboard focus is, asked on the host's queue as the route asks before each press
// and key (on Wayland the accessibility bus answers on the main thread).
void BM_KeyFocus(benchmark::State& state) {
    auto& w = world();
    platform::InputSynth& input = w.live.input();
    bool known = true;
    measure(state, [&] { known &= w.live.onQueue([&] { return input.keyFocus(); }).has_value(); });
    state.SetLabel(known ? "" : "the focus was not always known");
}

BENCHMARK(BM_ClickToFrame_Inside)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClickToFrame_Front)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TypeWithPauses)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TypeWithoutPauses)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TypeWithPauses_Front)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeyFocus)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return zuroru::runInPrivateSession(argc, argv, "1920x1200x24");
}
