// Device command round trip on loopback: from a command queued at the stand-in to its result
// posted back, for "clipboard_get" commands run by the real DeviceAgent in this process (real
// HTTP through CurlTransport, the real GTK clipboard when a display is there), side by side
// with the protocol's floor: a bare client that long-polls and posts an empty result at once,
// and with the command's own work alone (the clipboard read on the main thread).
//
//   ninja -C build device_roundtrip vesk-devservice && build/bench/device_roundtrip
//
// Each benchmark reports the median and the 99th percentile (microseconds) as counters; the
// time column is the mean. The main thread runs the GLib main loop (the agent's main-thread
// steps hop there); the benchmarks run on a second thread.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Measure.h"
#include "StandIn.h"
#include "base/Clock.h"
#include "core/AppConfig.h"
#include "core/VeskState.h"
#include "device/DeviceAgent.h"
#include "fakes/FakePlatform.h"
#include "linux/adapters/glib/GlibMainQueue.h"
#include "linux/adapters/gtk/GtkSelectionClipboard.h"
#include "linux/adapters/net/CurlTransport.h"
#include "platform/MemoryPreferences.h"
#include "server/Keychain.h"
#include "server/VeskAPI.h"

using namespace zuroru;

extern char** environ;

namespace {

using nlohmann::json;

class SilentNotifier : public platform::Notifier {
  public:
    void requestPermission() override {}
    void deliver(const platform::UserNotification&) override {}
    void setClickHandler(ClickHandler) override {}
};

struct World {
    World() {
        bundle.values = {{"VeskBaseURL", standIn.baseURL()}, {"CFBundleDisplayName", "Bench"}};
        preferences.set(VeskState::allowKey, true);
        if (gtk_init_check(nullptr, nullptr)) {
            gtkClipboard = std::make_unique<adapters::GtkSelectionClipboard>();
            clipboard = gtkClipboard.get();
        } else {
            clipboard = &memoryClipboard;
        }
        config.emplace(bundle);
        keychain.emplace(secrets, mainQueue, center, Keychain::serviceName(bundle, *config));
        state.emplace(preferences, clock, &mainQueue);
        api.emplace(*config, *keychain, http, clock, mainQueue, *state);
        token = control("POST", "/_dev/tokens").at("token");
        keychain->setToken(token);
        clipboard->setText("clipboard text for the round trip");
    }

    json control(const std::string& method, const std::string& path,
                 const std::optional<json>& body = std::nullopt) {
        platform::HttpRequest r;
        r.method = method;
        r.url = standIn.baseURL() + path;
        r.timeoutSeconds = 60;
        if (body) {
            r.body = body->dump();
            r.headers = {{"Content-Type", "application/json"}};
        } else if (method == "POST") {
            r.body = "";
        }
        return json::parse(http.send(r).body);
    }
    // One server request through the relay, as the service's client makes it.
    json relay(const std::string& method, const std::string& path,
               const std::optional<json>& body = std::nullopt) {
        platform::HttpRequest r;
        r.method = method;
        r.url = config->relay(path).str();
        r.headers = {{"Cookie", "vesk_session=" + token}, {"Content-Type", "application/json"}};
        if (body) r.body = body->dump();
        r.timeoutSeconds = 60;
        return json::parse(http.send(r).body);
    }

    StandIn standIn;
    base::SteadyClock clock;
    adapters::GlibMainQueue mainQueue;  // made on the main thread, which runs the loop
    base::NotificationCenter center;
    platform::MemoryPreferences preferences;
    fakes::FakeBundle bundle;
    SilentNotifier notifier;
    fakes::FakeSecretStore secrets;
    adapters::CurlTransport http;
    fakes::FakeDevice doubles;             // the agent's services the round trip does not use
    fakes::FakeClipboard memoryClipboard;  // without a display; the main-thread hop is still made
    std::unique_ptr<adapters::GtkSelectionClipboard> gtkClipboard;
    platform::Clipboard* clipboard = nullptr;
    std::optional<AppConfig> config;
    std::optional<Keychain> keychain;
    std::optional<VeskState> state;
    std::optional<VeskAPI> api;
    std::string token;
};

World* world = nullptr;

// Queues one command for `device` and waits until the stand-in holds `count` results.
void roundTrip(const std::string& device, const std::string& id, size_t count) {
    world->control("POST", "/_dev/device/commands",
                   json{{"device", device}, {"id", id}, {"kind", "clipboard_get"}});
    auto results = world->control(
        "GET", "/_dev/device/results?count=" + std::to_string(count) + "&wait_ms=30000")["results"];
    if (results.size() < count || results.back().value("ok", false) != true)
        throw std::runtime_error("no result for " + id + ": " + results.dump());
}

void BM_AgentRoundTrip(benchmark::State& state) {
    world->control("POST", "/_dev/reset");
    world->token = world->control("POST", "/_dev/tokens").at("token");
    world->keychain->setToken(world->token);
    platform::Clipboard& clipboard = *world->clipboard;
    auto& d = world->doubles;
    const DeviceServices services{world->mainQueue, world->clock,    world->preferences,
                                  *world->state,    world->notifier, clipboard,
                                  d.workspace,      d.windowServer,  d.accessibility,
                                  d.ownerPrompt,    d.processes,     d.images,
                                  "Bench"};
    const DeviceCommands commands(
        services, FileReader::userDenyList(world->config->appID()),
        {DeviceTools::installedShortcutsTool(), g_get_tmp_dir(), "Bench"});
    auto agent = std::make_unique<DeviceAgent>(
        services, commands, DeviceAgent::veskServer(*world->keychain, *world->api),
        ClientIdentity(world->bundle));
    agent->start();
    auto reg = world->control("GET", "/_dev/device/registrations?count=1&wait_ms=30000");
    const std::string device = reg["registrations"].at(0).at("device_id");
    size_t n = 0;
    measure(state, [&] {
        ++n;
        roundTrip(device, "a" + std::to_string(n), n);
    });
    agent->stop();
}

// The floor: a client that does nothing but the protocol (poll, then post an empty result).
void BM_ProtocolFloor(benchmark::State& state) {
    world->control("POST", "/_dev/reset");
    world->token = world->control("POST", "/_dev/tokens").at("token");
    std::stop_source stop;
    std::thread device([&] {
        while (!stop.stop_requested()) {
            auto answer = world->relay("GET", "/device/commands?device=floor&wait=1");
            for (const auto& c : answer["commands"])
                world->relay("POST", "/device/result",
                             json{{"id", c["id"]}, {"ok", true}, {"output", ""}});
        }
    });
    size_t n = 0;
    measure(state, [&] {
        ++n;
        roundTrip("floor", "f" + std::to_string(n), n);
    });
    stop.request_stop();
    device.join();
}

// The command's own work in the agent's round trip: from a background thread, the hop to the
// main thread and the clipboard read there (an X round trip under a display), and back.
void BM_ClipboardRead(benchmark::State& state) {
    platform::Clipboard& clipboard = *world->clipboard;
    measure(state, [&] {
        auto text = world->mainQueue.awaitUntil<std::optional<std::string>>(
            {}, std::nullopt, [&clipboard](std::function<void(std::optional<std::string>)> done) {
                clipboard.requestText(std::move(done));
            });
        if (!text || !*text) throw std::runtime_error("the clipboard read failed");
    });
}

}  // namespace

BENCHMARK(BM_ProtocolFloor)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_AgentRoundTrip)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ClipboardRead)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    World w;
    world = &w;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::thread runner([loop] {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_main_loop_quit(loop);
    });
    g_main_loop_run(loop);
    runner.join();
    g_main_loop_unref(loop);
    return 0;
}
