// The desktop side's two costs a person feels: from the Ask hot key's press to the Ask panel
// on screen (the real key through the X server, keybinder, the hot-key center, the main queue
// and the panel, built once and reused), and the tray menu's rebuild when it opens, with a
// full action log (40 lines) and 10 answers: the menu as data, and the GTK menu made from it.
// The GTK benchmarks need a display (run under scripts/lib/headless).
//
//   ninja -C build desktop_ui && scripts/lib/headless build/desktop_ui
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "Measure.h"
#include "ask/AskPanelController.h"
#include "base/ManualMainQueue.h"
#include "base/VirtualClock.h"
#include "fakes/FakeDesktop.h"
#include "fakes/FakeDevice.h"
#include "fakes/FakePlatform.h"
#include "fakes/MenubarRig.h"
#include "linux/adapters/glib/GlibMainQueue.h"
#include "linux/adapters/x11/KeybinderHotKeys.h"
#include "linux/shell/ask/GtkAskPanel.h"
#include "linux/shell/menus/GtkTrayMenu.h"
#include "menus/HotKeyCenter.h"
#include "menus/LoginItem.h"
#include "menus/StatusItemController.h"
#include "platform/MemoryPreferences.h"

// Last: Xlib defines macros (Status, ...) that clash with names above.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

using namespace zuroru;

namespace {

bool haveDisplay() {
    static bool ok = gtk_init_check(nullptr, nullptr);
    return ok;
}

void fillState(VeskState& state) {
    for (int i = 0; i < 40; ++i)
        state.addLog("Vesk read the file ~/Documents/report-" + std::to_string(i) +
                         ".txt and a rather long description after it",
                     i % 5 != 0);
    for (int i = 0; i < 10; ++i)
        state.addAnswer("What is the question number " + std::to_string(i) +
                            " that runs past the forty-eight characters of a title?",
                        std::string(600, 'a'), "hotkey");
}

struct Tray : fakes::MenubarRig {
    std::unique_ptr<StatusItemController> controller;
    Tray() {
        fillState(state);
        StatusItemController::Services s{.state = state,
                                         .hotKeys = hotKeys,
                                         .loginItem = loginItem,
                                         .mainQueue = platform.mainQueue,
                                         .words = linuxWords(),
                                         .displayName = "Vesk AI",
                                         .signedIn = [] { return true; },
                                         .runInBackground = nullptr,
                                         .runningServerJobs = nullptr,
                                         .listDesktopApps = nullptr,
                                         .desktopApps = nullptr,
                                         .appLibrary = ""};
        controller = std::make_unique<StatusItemController>(s, StatusItemController::Actions{});
    }
};

void BM_TrayMenuAsData(benchmark::State& state) {
    Tray tray;
    measure(state, [&] { benchmark::DoNotOptimize(tray.controller->menuNeedsUpdate()); });
}
BENCHMARK(BM_TrayMenuAsData)->Unit(benchmark::kMicrosecond);

void BM_TrayMenuRebuildGtk(benchmark::State& state) {
    if (!haveDisplay()) return state.SkipWithError("no display");
    Tray tray;
    // A menu made anew each time: the widgets of every item, as on a status icon's opening.
    measure(state, [&] {
        shell::GtkTrayMenu menu(nullptr);
        menu.show(tray.controller->items());
    });
}
BENCHMARK(BM_TrayMenuRebuildGtk)->Unit(benchmark::kMicrosecond);

void BM_AskHotKeyToPanelShown(benchmark::State& state) {
    if (!haveDisplay()) return state.SkipWithError("no display");
    fakes::FakePlatform platform;
    adapters::GlibMainQueue mainQueue;
    fakes::FakeClipboard clipboard;
    adapters::KeybinderHotKeys keys;
    HotKeyCenter hotKeys{{.keys = keys,
                          .prefs = platform.preferences,
                          .bundle = platform.bundle,
                          .mainQueue = mainQueue,
                          .notifications = platform.center,
                          .words = linuxWords()}};
    AskModel model({nullptr, nullptr, mainQueue, platform.clock, clipboard, platform.notifier,
                    nullptr, nullptr, nullptr});
    AskPanelController panel(
        model, [](AskPanelController& c) { return std::make_unique<shell::GtkAskPanel>(c); });
    hotKeys.onAsk = [&] { panel.show(std::nullopt, false, "hotkey"); };
    if (!hotKeys.registerAsk()) return state.SkipWithError("Super+Alt+K is taken");
    Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    auto code = [&](KeySym s) { return XKeysymToKeycode(x, s); };
    auto press = [&] {
        for (KeySym s : {XK_Super_L, XK_Alt_L, XK_k}) XTestFakeKeyEvent(x, code(s), True, 0);
        for (KeySym s : {XK_k, XK_Alt_L, XK_Super_L}) XTestFakeKeyEvent(x, code(s), False, 0);
        XFlush(x);
    };
    auto shown = [&] {
        auto* w = static_cast<shell::GtkAskPanel*>(panel.view());
        return w && gtk_widget_get_mapped(GTK_WIDGET(w->window()));
    };
    auto deadline = [] { return std::chrono::steady_clock::now() + std::chrono::seconds(5); };
    // The first showing builds the panel; the figure is for the panel reused.
    press();
    for (auto end = deadline(); !shown() && std::chrono::steady_clock::now() < end;)
        g_main_context_iteration(nullptr, TRUE);
    std::vector<double> millis;
    for (auto _ : state) {
        state.PauseTiming();
        panel.hide();
        while (shown()) g_main_context_iteration(nullptr, TRUE);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        press();
        for (auto end = deadline(); !shown() && std::chrono::steady_clock::now() < end;)
            g_main_context_iteration(nullptr, TRUE);
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(millis.begin(), millis.end());
    if (!millis.empty()) {
        state.counters["median_ms"] = millis[millis.size() / 2];
        state.counters["max_ms"] = millis.back();
    }
}
BENCHMARK(BM_AskHotKeyToPanelShown)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
