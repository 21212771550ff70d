// Cost of one authenticated API call (VeskAPI::call: token read, relay URL, headers, JSON in
// and out) against the local stand-in on loopback, side by side with the bare transport
// request it makes and with a client that opens a new connection for every request.
//
//   ninja -C build call_overhead vesk-devservice && build/call_overhead
//
// Each benchmark reports the median and the 99th percentile of single calls (microseconds)
// as counters; the time column is the mean.
#include <benchmark/benchmark.h>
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
#include "base/ManualMainQueue.h"
#include "core/AppConfig.h"
#include "core/VeskState.h"
#include "fakes/FakePlatform.h"
#include "linux/adapters/net/CurlTransport.h"
#include "platform/MemoryPreferences.h"
#include "server/Keychain.h"
#include "server/VeskAPI.h"

using namespace zuroru;

extern char** environ;

namespace {

fakes::FakeBundle bundleFor(const std::string& baseURL) {
    fakes::FakeBundle bundle;
    bundle.values = {{"VeskBaseURL", baseURL}};
    return bundle;
}

struct World {
    World() {
        // A session the stand-in accepts, issued by its control API.
        platform::HttpRequest r;
        r.method = "POST";
        r.url = standIn.baseURL() + "/_dev/tokens";
        token = nlohmann::json::parse(http.send(r).body).at("token").get<std::string>();
        keychain.setToken(token);
    }
    StandIn standIn;
    base::SteadyClock clock;
    base::ManualMainQueue mainQueue{&clock};
    base::NotificationCenter center;
    platform::MemoryPreferences preferences;
    fakes::FakeBundle bundle = bundleFor(standIn.baseURL());
    fakes::FakeSecretStore secrets;
    adapters::CurlTransport http;
    AppConfig config{bundle};
    Keychain keychain{secrets, mainQueue, center, "bench.session"};
    VeskState state{preferences, clock};
    VeskAPI api{config, keychain, http, clock, mainQueue, state};
    std::string token;
};

World& world() {
    static World w;
    return w;
}

// The request VeskAPI::call("GET", "/jobs", ...) sends, built once.
platform::HttpRequest jobsRequest() {
    platform::HttpRequest r;
    r.url = world().config.relay("/jobs").str();
    r.headers = {{"Cookie", "vesk_session=" + world().token}, {"Accept", "application/json"}};
    r.timeoutSeconds = 15;
    return r;
}

void BM_VeskAPICall(benchmark::State& state) {
    const VeskAPI& api = world().api;
    measure(state, [&] { benchmark::DoNotOptimize(api.call("GET", "/jobs", std::nullopt, 15)); });
}

void BM_TransportOnly(benchmark::State& state) {
    auto request = jobsRequest();
    measure(state, [&] { benchmark::DoNotOptimize(world().http.send(request)); });
}

void BM_NewConnectionEachCall(benchmark::State& state) {
    auto request = jobsRequest();
    measure(state, [&] {
        adapters::CurlTransport fresh;
        benchmark::DoNotOptimize(fresh.send(request));
    });
}

}  // namespace

BENCHMARK(BM_TransportOnly)->Iterations(3000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_VeskAPICall)->Iterations(3000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_NewConnectionEachCall)->Iterations(3000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_MAIN();
