#pragma once
// Times each iteration of a benchmark and reports the run's median, 95th and 99th percentile, which
// say more about a round trip than Google Benchmark's mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace zuroru {

template <class F>
void measure(benchmark::State& state, F&& once) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> micros;
    micros.reserve(state.max_iterations);
    for (auto _ : state) {
        auto start = Clock::now();
        once();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) {
        return micros[std::min(micros.size() - 1, size_t(q * micros.size()))];
    };
    state.counters["median_us"] = at(0.5);
    state.counters["p95_us"] = at(0.95);
    state.counters["p99_us"] = at(0.99);
}

}  // namespace zuroru
