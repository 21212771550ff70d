// Input into a real GTK window through each session's own path, at the adapter, with the route's
// pauses: on X11 XTest (the window brought forward first), on Wayland the remote-desktop portal
// (its dialog answered once, as a person would). Each click is timed until the window reports
// it, and 100 typed characters until the entry holds them all.
//
//   ninja -C build input_delivery zuroru-input-probe
//   build/bench/input_delivery                           # in the X11 session
//   ZURORU_SESSION=wayland build/bench/input_delivery    # in the Wayland session
//
// It starts its own private session when not run inside one, and the tests' input probe.
#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "Measure.h"
#include "base/Clock.h"
#include "linux/adapters/portal/PortalInputSynth.h"
#include "linux/adapters/portal/ScreenCastShare.h"
#include "linux/adapters/x11/X11DesktopWindows.h"
#include "linux/adapters/x11/X11InputSynth.h"
#include "support/ChildProcess.h"
#include "support/InputProbeLog.h"
#include "support/PortalDialogs.h"

using namespace zuroru;
using namespace std::chrono_literals;

namespace {

// A file that doesn't exist yet reads as an empty string, so callers can poll the log before the
// probe has created it.
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether GNOME Shell shows its overview, or still animates it away; its own property says.
bool overviewActive() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // With no bus, and below with no reply, the overview counts as still active, so the loop in
    // startPortal asks again and doesn't send clicks too early.
    if (!bus) return true;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.gnome.Shell", "OverviewActive"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    g_object_unref(bus);
    if (!reply) return true;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // The type test must come first, because g_variant_get_boolean may only be called on a
    // boolean; a value of another type counts as active.
    const bool active =
        !g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) || g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return active;
}

// One turn of the default main context without blocking, then a short sleep so the polling loops
// don't spin. The sleep also limits the resolution: an event can be noticed about 2 ms after it
// was logged.
void iterate() {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(2ms);
}

// Members are initialised in declaration order before the constructor body runs, so `folder` must
// stay above `log`. They are destroyed in reverse, so each synth goes before the display, clock or
// share it was built on.
struct World {
    World() {
        std::filesystem::create_directories(folder);
        // A log left by an earlier run would already hold the layout lines and end the wait below
        // before the new probe has a window.
        std::filesystem::remove(log);
        probe = std::make_unique<testsupport::ChildProcess>(
            testsupport::ChildSpec{{ZURORU_BUILD_DIR "/tests/zuroru-input-probe", log},
                                   {{"GDK_BACKEND", wayland ? "wayland" : "x11"}}});
        while (readAll(log).find("layout scroller") == std::string::npos) iterate();
        const std::string said = readAll(log);
        // The button's centre, relative to the window: x 20 with width 100 gives 70. Without a
        // layout line the point stays at 0, 0.
        if (auto b = testsupport::probeLayout(said, "button"))
            button = {b->x + b->w / 2.0, b->y + b->h / 2.0};
        if (auto e = testsupport::probeLayout(said, "entry"))
            entry = {e->x + 10.0, e->y + e->h / 2.0};
        wayland ? startPortal() : startX11();
    }
    ~World() {
        if (share) share->close();
    }

    void startX11() {
        x11 = std::make_unique<adapters::X11InputSynth>(xcb, clock);
        adapters::X11DesktopWindows windows{xcb};
        // The probe's window, brought forward: XTest's events go where the person's would.
        platform::WindowInfo found;
        // An id of 0 means not found yet. A failed listing counts as an empty one and is simply
        // tried again.
        while (found.id == 0) {
            for (const auto& w : windows.list().value_or(std::vector<platform::WindowInfo>{}))
                if (w.pid == probe->pid() && w.title == "ZuroRU-Probe") found = w;
            iterate();
        }
        windows.activate(found.id);
        while (windows.activeWindow() != found.id) iterate();
        // Layout points are relative to the window while XTest takes screen positions, so click()
        // adds this origin: a window at 300, 200 turns the point 70, 40 into 370, 240.
        origin = {found.x, found.y};
        input = x11.get();
    }

    void startPortal() {
        // Stays empty until the callback has run. The callback writes to locals by reference, so
        // this function must not return before then.
        std::optional<adapters::ShareOutcome> outcome;
        adapters::ScreenCastShare::startWithInput(nullptr, [&](auto s, auto o) {
            share = std::move(s);
            outcome = std::move(o);
        });
        // Answered on another thread because this one has to keep running the main context while
        // the share starts.
        auto answered = std::async(std::launch::async, [] {
            return testsupport::answerRemoteDesktopDialog("ZuroRU-Probe", true, 60s);
        });
        while (!outcome) iterate();
        // get() comes first, so the helper thread has finished before the share is looked at or
        // the process exits.
        if (!answered.get() || !share || !share->input()) {
            std::fprintf(stderr, "input_delivery: the remote-desktop share did not start\n");
            std::exit(1);
        }
        const uint32_t node = share->streams().front().node;
        std::optional<std::pair<int, int>> size;
        while (!(size = share->frameSize(node))) iterate();
        portal = std::make_unique<adapters::PortalInputSynth>(adapters::PortalInputSynth::Services{
            .sessionOf = [this](uint64_t) { return share->input(); }, .clock = &clock});
        // Points are given within the shared frame, so the area starts at 0, 0 and `origin` keeps
        // its zeros on this path.
        aim = {node, probe->pid(), 0, 0, double(size->first), double(size->second)};
        input = portal.get();
        // GNOME Shell starts in its overview: Escape leaves it (its animation takes no clicks).
        input->aim(aim);
        input->key({53, 0, "", true}, 0);
        input->key({53, 0, "", false}, 0);
        input->finish();
        while (overviewActive()) iterate();
    }

    // Whole lines are compared: "entry " matches only the report of an emptied entry, not "entry
    // jj".
    size_t count(const std::string& line) {
        std::istringstream lines(readAll(log));
        size_t n = 0;
        for (std::string l; std::getline(lines, l);) n += l == line;
        return n;
    }
    // A click at a point of the window as the route makes it: placed, then pressed 30 ms.
    void click(std::pair<double, double> p) {
        const double x = origin.first + p.first, y = origin.second + p.second;
        input->aim(aim);
        input->move(x, y);
        // This pause and the 30 ms press are part of every timed click, so no result can be below
        // 55 ms.
        clock.sleepFor(25ms, {});
        input->button(platform::MouseButton::primary, true, x, y, 1, 0);
        clock.sleepFor(30ms, {});
        input->button(platform::MouseButton::primary, false, x, y, 1, 0);
        input->finish();
    }

    bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    std::string folder = std::filesystem::temp_directory_path() / "zuroru-bench-delivery";
    std::string log = folder + "/probe.log";
    std::unique_ptr<testsupport::ChildProcess> probe;
    base::SteadyClock clock;
    adapters::XcbDisplay xcb;
    std::unique_ptr<adapters::X11InputSynth> x11;
    std::shared_ptr<adapters::ScreenCastShare> share;
    std::unique_ptr<adapters::PortalInputSynth> portal;
    // Not owned: points at the synth held by `x11` or `portal`, whichever the session uses.
    platform::InputSynth* input = nullptr;
    platform::InputAim aim;
    std::pair<double, double> origin{0, 0}, button, entry;
};

// Built on first use and shared by both benchmarks, so the probe starts and the dialog is answered
// once per run.
World& world() {
    static World w;
    return w;
}

void BM_ClickUntilTheWindowSaysSo(benchmark::State& state) {
    auto& w = world();
    measure(state, [&] {
        // Counted anew for each click, so presses logged earlier can't end the wait.
        const size_t before = w.count("pressed");
        w.click(w.button);
        while (w.count("pressed") == before) iterate();
    });
    state.SetLabel(w.wayland ? "portal" : "xtest");
}

constexpr int kTyped = 100;

void BM_Type100UntilTheEntryHoldsThem(benchmark::State& state) {
    auto& w = world();
    // Gives the entry the focus before the timed loop starts; the rounds type without clicking
    // again.
    w.click(w.entry);
    int round = 0;
    for (auto _ : state) {
        // Rounds alternate between 100 times j and 100 times k, so the text awaited in one round
        // differs from that of the round before.
        const std::string text(kTyped, round++ % 2 ? 'k' : 'j');
        w.input->aim(w.aim);
        for (char c : text) {
            const std::string ch(1, c);
            w.input->key({c == 'k' ? 40 : 38, 0, ch, true}, 0);
            w.clock.sleepFor(4ms, {});
            w.input->key({c == 'k' ? 40 : 38, 0, ch, false}, 0);
            w.clock.sleepFor(6ms, {});
        }
        w.input->finish();
        while (w.count("entry " + text) == 0) iterate();
        state.PauseTiming();
        // Empties the entry (Control+A, Backspace) for the next round.
        w.input->aim(w.aim);
        // Both pairs need the same type for the list to be deduced, hence 0ul beside the control
        // flag.
        for (auto [code, flags] : {std::pair{0, platform::modifier::control}, std::pair{51, 0ul}}) {
            w.input->key({code, flags, "", true}, 0);
            w.clock.sleepFor(15ms, {});
            w.input->key({code, flags, "", false}, 0);
            w.clock.sleepFor(20ms, {});
        }
        w.input->finish();
        while (w.count("entry ") == 0) iterate();
        // Dropped once the empty report has been seen; otherwise that old line would end the next
        // round's wait for an emptied entry at once.
        std::filesystem::resize_file(w.log, 0);
        state.ResumeTiming();
    }
    // The pauses alone take 100 x (4 + 6) ms = 1 s a round, so the rate stays below 100 characters
    // per second.
    state.counters["chars_per_s"] = benchmark::Counter(double(kTyped) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate);
    state.SetLabel(w.wayland ? "portal" : "xtest");
}

// Real time, because the work is mostly waiting, which CPU time would hardly show.
BENCHMARK(BM_ClickUntilTheWindowSaysSo)
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Type100UntilTheEntryHoldsThem)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("ZURORU_SESSION_DIR")) {
        const bool wayland = std::string(std::getenv("ZURORU_SESSION") ?: "") == "wayland";
        // The final 0 keeps a screen size the caller has already set.
        setenv("ZURORU_SCREEN", "1920x1200x24", 0);
        std::string session = std::string(ZURORU_SOURCE_DIR) +
                              (wayland ? "/scripts/lib/wayland-headless" : "/scripts/lib/headless");
        std::string self = std::filesystem::read_symlink("/proc/self/exe");
        // These pointers refer into `session`, `self` and argv, which must stay alive and
        // unchanged until execv; the list has to end with a null pointer.
        std::vector<char*> args = {session.data(), self.data()};
        for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        // On success this doesn't return, so the lines after it run only when the script could not
        // be started.
        execv(session.c_str(), args.data());
        std::perror(session.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
