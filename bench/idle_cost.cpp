// Idle cost: the real application signed in, its chat page loaded and another window in front,
// left alone for 120 s. Reports the CPU time of all its processes (the application and
// WebKit's web and network processes) as a share of one core, and their wakeups (voluntary
// context switches of every thread), next to the requests the polls made meanwhile (the device
// agent's long poll, the session watcher's 45 s poll, the page's own long poll).
//
//   ninja -C build idle_cost zuroru vesk-devservice
//   build/bench/idle_cost [--benchmark_min_time=...]   (ZURORU_IDLE_SECONDS: the window, 120)
//
// It starts its own private session, stand-in and application. The per-thread table (wakeups
// and CPU of each thread, by process and thread name) goes to standard error, so a thread that
// ticks while idle shows by name.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Session.h"
#include "support/AppUnderTest.h"
#include "support/ChildProcess.h"
#include "support/DevService.h"
#include "support/PageDriver.h"
#include "support/Tool.h"

using namespace zuroru;
using namespace testsupport;
using nlohmann::json;

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<int> numericEntries(const std::string& dir) {
    std::vector<int> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (auto* e = readdir(d))
            if (e->d_name[0] >= '0' && e->d_name[0] <= '9') out.push_back(std::atoi(e->d_name));
        closedir(d);
    }
    return out;
}

// The fields of a /proc stat line after the command name (which may hold spaces): field 3
// (state) is at index 0.
std::vector<std::string> statFields(const std::string& stat, std::string* comm = nullptr) {
    auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return {};
    if (comm) *comm = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;) fields.push_back(f);
    return fields;
}

// A process and all its descendants.
std::vector<int> processTree(int root) {
    std::map<int, std::vector<int>> children;
    for (int pid : numericEntries("/proc")) {
        auto f = statFields(readText("/proc/" + std::to_string(pid) + "/stat"));
        if (f.size() > 1) children[std::atoi(f[1].c_str())].push_back(pid);
    }
    std::vector<int> tree = {root};
    for (size_t i = 0; i < tree.size(); ++i)
        for (int c : children[tree[i]]) tree.push_back(c);
    return tree;
}

long field(const std::string& status, const std::string& name) {
    auto at = status.find(name + ":");
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + name.size() + 1);
}

// What one thread did so far.
struct ThreadCount {
    std::string process, name;
    long wakeups = 0, preempted = 0;
    double cpuSeconds = 0;
};
// What a process did so far, its ended threads included.
struct ProcessCount {
    std::string name;
    double cpuSeconds = 0;
};

struct Snapshot {
    std::map<int, ProcessCount> processes;
    std::map<std::pair<int, int>, ThreadCount> threads;
};

Snapshot snapshot(int root) {
    static const double tick = double(sysconf(_SC_CLK_TCK));
    Snapshot s;
    for (int pid : processTree(root)) {
        const std::string dir = "/proc/" + std::to_string(pid);
        std::string pname;
        auto pf = statFields(readText(dir + "/stat"), &pname);
        if (pf.size() < 13) continue;
        s.processes[pid] = {pname, (std::atof(pf[11].c_str()) + std::atof(pf[12].c_str())) / tick};
        for (int tid : numericEntries(dir + "/task")) {
            const std::string tdir = dir + "/task/" + std::to_string(tid);
            ThreadCount t;
            t.process = pname;
            auto tf = statFields(readText(tdir + "/stat"), &t.name);
            if (tf.size() < 13) continue;
            // On-CPU time in nanoseconds: finer than the stat file's clock ticks.
            t.cpuSeconds = std::atof(readText(tdir + "/schedstat").c_str()) / 1e9;
            auto status = readText(tdir + "/status");
            t.wakeups = field(status, "voluntary_ctxt_switches");
            t.preempted = field(status, "nonvoluntary_ctxt_switches");
            s.threads[{pid, tid}] = t;
        }
    }
    return s;
}

struct World {
    World() {
        if (auto failed = app.storeToken(service.newToken()); !failed.empty())
            throw std::runtime_error("the token could not be stored: " + failed);
        app.start();
        if (page.waitEvent("driver-ready").is_null())
            throw std::runtime_error("the page did not load");
        if (service.waitForRequest("route=/device/commands&method=GET").is_null())
            throw std::runtime_error("the device agent did not poll: not signed in?");
        // Another window in front: the application has no focus.
        other = std::make_unique<ChildProcess>(
            ChildSpec{{"xlogo", "-geometry", "200x200+0+0"}, {}, "idle-xlogo", ""});
        // (xlogo sets no _NET_WM_PID: found by its class)
        std::string window = commandOutput(
            {"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--class", "xlogo"});
        window = window.substr(0, window.find('\n'));
        commandOutput({"xdotool", "windowactivate", "--sync", window});
        if (activeWindow() != window)
            throw std::runtime_error("the other window did not take the focus");
    }

    DevService service;
    AppUnderTest app{service};
    PageDriver page{service};
    std::unique_ptr<ChildProcess> other;
};

void BM_IdleSignedIn(benchmark::State& state) {
    World world;
    const int seconds =
        std::getenv("ZURORU_IDLE_SECONDS") ? std::atoi(std::getenv("ZURORU_IDLE_SECONDS")) : 120;
    const int root = world.app.process().pid();
    // Start-up settles first: the watcher's first poll comes 5 s after sign-in.
    std::this_thread::sleep_for(std::chrono::seconds(10));

    for (auto _ : state) {
        const auto since = world.service.requests().back()["seq"].get<uint64_t>();
        Snapshot first = snapshot(root), last = first;
        std::map<std::pair<int, int>, ThreadCount> seen = first.threads;
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::seconds(seconds);
        // Sampled every 250 ms so that threads which come and go are counted too.
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            last = snapshot(root);
            for (const auto& [key, t] : last.threads) seen[key] = t;
        }
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);

        double cpu = 0;
        std::map<std::string, double> cpuByName;
        for (const auto& [pid, p] : last.processes) {
            double before = first.processes.count(pid) ? first.processes[pid].cpuSeconds : 0;
            cpu += p.cpuSeconds - before;
            cpuByName[p.name] += p.cpuSeconds - before;
        }
        for (const auto& [name, seconds] : cpuByName)
            state.counters["cpu_pct_" + name] = 100 * seconds / elapsed;
        long wakeups = 0, preempted = 0, newThreads = 0;
        std::vector<std::pair<long, std::string>> rows;
        for (const auto& [key, t] : seen) {
            const auto was = first.threads.find(key);
            const long w = t.wakeups - (was == first.threads.end() ? 0 : was->second.wakeups);
            const long p = t.preempted - (was == first.threads.end() ? 0 : was->second.preempted);
            const double c =
                t.cpuSeconds - (was == first.threads.end() ? 0 : was->second.cpuSeconds);
            newThreads += was == first.threads.end();
            wakeups += w;
            preempted += p;
            if (w == 0 && c == 0) continue;
            char line[200];
            std::snprintf(line, sizeof line, "%-16s %7d %-16s %7d %6ld %8.2f/s %8.1f ms%s",
                          t.process.c_str(), key.first, t.name.c_str(), key.second, w, w / elapsed,
                          1000 * c, was == first.threads.end() ? "  (new)" : "");
            rows.push_back({w, line});
        }
        std::sort(rows.rbegin(), rows.rend());
        std::fprintf(stderr, "%-16s %7s %-16s %7s %6s %10s %11s\n", "process", "pid", "thread",
                     "tid", "wakeups", "per s", "CPU");
        for (const auto& r : rows) std::fprintf(stderr, "%s\n", r.second.c_str());

        std::map<std::string, int> polls;
        for (const auto& r : world.service.requests("since=" + std::to_string(since)))
            ++polls[r.value("method", "") + " " + r.value("route", "")];
        for (const auto& [route, count] : polls)
            std::fprintf(stderr, "requests meanwhile: %4d  %s\n", count, route.c_str());

        state.counters["cpu_pct_one_core"] = 100 * cpu / elapsed;
        state.counters["wakeups_per_s"] = wakeups / elapsed;
        state.counters["preempted_per_s"] = preempted / elapsed;
        state.counters["threads_started"] = double(newThreads);
        state.counters["processes"] = double(last.processes.size());
    }
}

BENCHMARK(BM_IdleSignedIn)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    return zuroru::runInPrivateSession(argc, argv, "1280x800x24");
}
