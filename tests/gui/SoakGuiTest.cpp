// A soak of the real application against server faults. The application runs signed in to the
// stand-in service with acting allowed, while the stand-in's fault injection rotates through
// server errors, dropped connections, stalls beyond the client's time-outs, bad JSON and HTML
// where JSON is due, on the device agent's routes, the session watcher's routes and the ask
// jobs. Throughout, device commands are queued, assistant messages arrive in three chat
// sessions and questions are asked from the command line against the running application.
//
// Afterwards: the application still runs; every command whose result post met fewer than three
// faults has its result at the stand-in exactly once (the stand-in's request log tells what
// each post met); no assistant message was announced twice (the notifications as the
// notification daemon receives them); the tray's device status line says "Connected" again
// within one back-off period of the agent once the faults stop; and the memory the
// application's processes hold (the anonymous and shared-memory part of their PSS) is within
// 10 % of what it was after the warm-up (its last part the first rotation of faults).
//
// ZURORU_SOAK_MINUTES (default 2) is how long the faults rotate after that first rotation;
// bench/soak runs it for an hour and keeps the figures it prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "device/DeviceAgent.h"
#include "support/AppUnderTest.h"
#include "support/BusWatch.h"
#include "support/DevService.h"
#include "support/FaultRotation.h"
#include "support/Processes.h"
#include "support/StatusNotifierHost.h"
#include "support/WaitFor.h"

using namespace zuroru;
using namespace testsupport;
using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// How long the faults rotate: ZURORU_SOAK_MINUTES (decimal), 2 by default.
Clock::duration soakLength() {
    const char* text = std::getenv("ZURORU_SOAK_MINUTES");
    const double minutes = text && std::atof(text) > 0 ? std::atof(text) : 2.0;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(minutes * 60));
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each fault kind in turn; one of each per rotation of five phases.
constexpr auto phaseLength = 24s;
constexpr auto commandEvery = 2s;
constexpr auto messageEvery = 15s;
const std::vector<std::string> sessionIDs = {"soak-a", "soak-b", "soak-c"};

// The n-th command of the soak: cheap kinds that succeed with acting allowed.
json command(int n) {
    static const std::vector<json> kinds = {
        {{"kind", "clipboard_set"}, {"args", {{"text", "soak clipboard"}}}},
        {{"kind", "clipboard_get"}},
        {{"kind", "frontmost"}},
        {{"kind", "read_file"}, {"args", {{"path", "~/soak.txt"}}}},
        {{"kind", "shortcuts"}},
    };
    json c = kinds[n % kinds.size()];
    c["id"] = "soak-" + std::to_string(n);
    return c;
}

double mib(int64_t kib) {
    return kib / 1024.0;
}

std::string messageText(int n) {
    return "Soak answer " + std::to_string(n);
}

// What one command-line ask did.
struct AskRun {
    std::string question;
    AppUnderTest::Run run;
    double seconds = 0;
};

class Soak : public testing::Test {
  protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "needs the headless session of scripts/test";
        // Before the application, so that its tray item registers here.
        tray.emplace();
        bus.emplace();
    }
    void TearDown() override { stopAsking(); }

    // The tray's device status line ("Connected · mac-…"), or "" while the menu is unreadable.
    std::string deviceStatus() {
        auto menu = tray->menu();
        if (!menu) return "";
        std::function<std::string(const StatusNotifierHost::MenuEntry&)> find =
            [&](const StatusNotifierHost::MenuEntry& e) -> std::string {
            if (e.label.rfind("Device: ", 0) == 0) return e.label.substr(8);
            for (const auto& child : e.children)
                if (auto found = find(child); !found.empty()) return found;
            return "";
        };
        return find(*menu);
    }
    bool connected() { return deviceStatus().rfind("Connected", 0) == 0; }

    void queueCommand() {
        json c = command(commands++);
        queued.push_back(c["id"].get<std::string>());
        c["device"] = device;
        service.control("POST", "/_dev/device/commands", c);
    }
    void addMessage() {
        const int n = messages++;
        service.control("POST", "/_dev/sessions/" + sessionIDs[n % sessionIDs.size()] + "/messages",
                        json{{"role", "assistant"}, {"content", messageText(n)}});
    }
    // How often message `n` was announced among `notifies` (all so far when left out).
    int announcements(int n, std::optional<std::vector<BusMessage>> notifies = std::nullopt) {
        if (!notifies) notifies = bus->notifies();
        const std::string body = "string \"" + messageText(n) + "\"";
        return int(std::count_if(notifies->begin(), notifies->end(),
                                 [&](const BusMessage& m) { return m.has(body); }));
    }

    // Asks one question after another from the command line until stopAsking().
    void startAsking() {
        asker = std::jthread([this](std::stop_token stop) {
            for (int n = 0; !stop.stop_requested(); ++n) {
                AskRun ask{"soak question " + std::to_string(n), {}, 0};
                const auto start = Clock::now();
                ask.run = app.runCommand({"ask", ask.question}, 700s);
                ask.seconds = secondsSince(start);
                std::lock_guard lock(askMutex);
                asks.push_back(std::move(ask));
            }
        });
    }
    void stopAsking() {
        if (!asker.joinable()) return;
        asker.request_stop();
        asker.join();
    }

    std::optional<StatusNotifierHost> tray;
    std::optional<BusWatch> bus;
    DevService service;
    AppUnderTest app{service};
    std::string device;
    std::vector<std::string> queued;
    int commands = 0, messages = 0;
    std::jthread asker;
    std::mutex askMutex;
    std::vector<AskRun> asks;
};

TEST_F(Soak, ServerFaultsLeaveTheApplicationWhole) {
    ASSERT_TRUE(tray->owned()) << "another StatusNotifier watcher owns the name";
    ASSERT_TRUE(bus->ready()) << "dbus-monitor did not start listening";
    service.configureJobs({{"delay_ms", 1500}});
    for (const auto& id : sessionIDs)
        service.control("POST", "/_dev/sessions",
                        json{{"id", id},
                             {"title", "Soak " + id},
                             {"messages",
                              {{{"role", "user"}, {"content", "Start"}},
                               {{"role", "assistant"}, {"content", "Started."}}}}});
    std::ofstream(app.home() / "soak.txt") << "soak file\n";
    app.writePreferences({{"vesk.mac.allowActions", {{"bool", true}}}});
    ASSERT_EQ(app.storeToken(service.newToken()), "");
    app.start();

    // Warm-up: every part has done its work once without faults.
    auto registered = service.control("GET", "/_dev/device/registrations?count=1&wait_ms=90000");
    ASSERT_FALSE(registered["registrations"].empty()) << app.process().output();
    device = registered["registrations"][0]["device_id"].get<std::string>();
    ASSERT_TRUE(waitFor([&] { return connected(); }, 90s)) << "status: " << deviceStatus() << "\n"
                                                           << app.process().output();
    ASSERT_TRUE(waitFor(
        [&] {
            auto prefs = app.preferences();
            return prefs.is_object() && prefs.contains("vesk.mac.seenSessions");
        },
        90s))
        << "the watcher's first poll never stored its marks";
    for (int i = 0; i < 5; ++i) queueCommand();
    addMessage();
    auto first = app.runCommand({"ask", "soak warm-up"}, 120s);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, "Stand-in reply to: soak warm-up\n");
    ASSERT_EQ(
        service.control("GET", "/_dev/device/results?count=5&wait_ms=90000")["results"].size(), 5u);
    ASSERT_TRUE(waitFor([&] { return announcements(0) == 1; }, 90s))
        << "the warm-up message was not announced\n"
        << app.process().output();
    std::vector<std::pair<double, Memory>> memorySamples;  // (minutes into the soak, memory)

    // The faults rotate while the work goes on. The first rotation is the rest of the warm-up:
    // it brings the application to its working set under faults (every worker thread, retry
    // and back-off once), and the memory after it is the baseline.
    const int kinds = int(std::size(faultKinds));
    const auto warmUpRotation = phaseLength * kinds;
    std::map<std::string, Memory> warmByName;
    const auto soakStart = Clock::now();
    const auto soakEnd = soakStart + warmUpRotation + soakLength();
    startAsking();
    auto nextPhase = soakStart, nextCommand = soakStart, nextMessage = soakStart;
    int phases = 0, statusSamples = 0, statusOff = 0;
    // The last request recorded at the start of each phase: where to look for held requests.
    std::vector<std::pair<Clock::time_point, uint64_t>> phaseMarks;
    uint64_t lastSeq = 0;
    while (Clock::now() < soakEnd) {
        const auto now = Clock::now();
        if (now >= nextPhase) {
            auto recent = service.requests("since=" + std::to_string(lastSeq));
            if (!recent.empty()) lastSeq = recent.back()["seq"].get<uint64_t>();
            phaseMarks.emplace_back(now, lastSeq);
            service.clearFaults();
            if (phases == kinds) warmByName = treeMemoryByName(app.process().pid());
            // One of each kind per rotation, each rotation starting one kind later (so that
            // the kind after a stall is not always the same).
            const FaultKind kind = faultKinds[(phases + phases / kinds) % kinds];
            if (phases % (2 * kinds) == 0)
                memorySamples.emplace_back(secondsSince(soakStart) / 60,
                                           total(treeMemoryByName(app.process().pid())));
            for (const auto& route : soakRoutes()) service.addFault(faultFor(kind, route, phases));
            ++phases;
            nextPhase += phaseLength;
        }
        if (now >= nextCommand) {
            queueCommand();
            nextCommand += commandEvery;
        }
        if (now >= nextMessage) {
            addMessage();
            nextMessage += messageEvery;
        }
        ASSERT_TRUE(app.process().running()) << app.process().output();
        ++statusSamples;
        statusOff += !connected();
        std::this_thread::sleep_until(std::min({nextPhase, nextCommand, nextMessage, soakEnd}));
    }

    // The faults stop. Requests a stall still holds end by themselves; from then on the status
    // line has one back-off period to say "Connected" again.
    service.clearFaults();
    const double rotated = secondsSince(soakStart);
    const auto faultsCleared = Clock::now();
    const auto stallSpan = std::chrono::seconds(int(longestStall()) + 5);
    uint64_t heldSince = 0;  // no request a stall still holds is older than this one
    for (const auto& [at, seq] : phaseMarks)
        if (at <= faultsCleared - stallSpan) heldSince = seq;
    auto held = [&] {
        for (const auto& r : service.requests("relay=true&since=" + std::to_string(heldSince)))
            if (faultMet(r) && !r.contains("status")) return true;
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return !held(); }, stallSpan + 60s, 500ms));
    const auto faultsStopped = Clock::now();
    queueCommand();  // the poll after the back-off is answered at once
    const double recoveryBound = DeviceAgent::maxBackOff + 10;
    const bool recovered =
        waitFor([&] { return connected(); }, std::chrono::seconds(int(recoveryBound) + 60), 200ms);
    const double recovery = secondsSince(faultsStopped);
    EXPECT_TRUE(recovered) << "status: " << deviceStatus();
    EXPECT_LE(recovery, recoveryBound) << "status: " << deviceStatus();
    stopAsking();

    // Every command ended: its result is at the stand-in, or its post met three faults.
    auto resultPosts = [&] {
        std::map<std::string, std::pair<int, int>> posts;  // id: (faults met, answered)
        for (const auto& r : service.requests("route=/device/result&method=POST")) {
            auto body = json::parse(r.value("body", ""), nullptr, false);
            if (!body.is_object() || !body.contains("id")) continue;
            auto& [faults, answered] =
                posts[body["id"].is_string() ? body["id"].get<std::string>() : body["id"].dump()];
            if (faultMet(r))
                ++faults;
            else if (r.value("status", 0) >= 200 && r.value("status", 0) <= 299)
                ++answered;
        }
        return posts;
    };
    std::map<std::string, std::pair<int, int>> posts;
    EXPECT_TRUE(waitFor(
        [&] {
            posts = resultPosts();
            return std::all_of(queued.begin(), queued.end(), [&](const std::string& id) {
                return posts[id].first >= 3 || posts[id].second >= 1;
            });
        },
        std::chrono::seconds(int(DeviceAgent::resultTimeout) * 3 + 60), 500ms))
        << "a command has no result and no third failed post";
    const auto endByName = treeMemoryByName(app.process().pid());
    const Memory end = total(endByName), warm = total(warmByName);
    EXPECT_TRUE(app.process().running()) << app.process().output();

    std::map<std::string, int> stored;
    const json results = service.control("GET", "/_dev/device/results")["results"];
    for (const auto& r : results)
        ++stored[r["id"].is_string() ? r["id"].get<std::string>() : r["id"].dump()];
    int delivered = 0, givenUp = 0, afterRetry = 0;
    for (const auto& id : queued) {
        const auto [faults, answered] = posts[id];
        if (faults < 3) {
            EXPECT_EQ(stored[id], 1) << id << " met " << faults << " faults";
        } else {
            EXPECT_LE(stored[id], 1) << id << " met " << faults << " faults";
        }
        EXPECT_EQ(stored[id], answered) << id;
        delivered += stored[id] > 0;
        givenUp += stored[id] == 0;
        afterRetry += stored[id] > 0 && faults > 0;
    }
    EXPECT_TRUE(service.control("GET", "/_dev/device/commands")["commands"].empty());

    int announced = 0, twice = 0;
    const auto notifies = bus->notifies();
    for (int n = 0; n < messages; ++n) {
        const int times = announcements(n, notifies);
        EXPECT_LE(times, 1) << messageText(n) << " was announced " << times << " times";
        announced += times > 0;
        twice += times > 1;
    }

    int answered = 0;
    double longestAsk = 0;
    for (const auto& ask : asks) {
        longestAsk = std::max(longestAsk, ask.seconds);
        if (ask.run.exitCode == 0) {
            ++answered;
            EXPECT_EQ(ask.run.out, "Stand-in reply to: " + ask.question + "\n");
        } else {
            EXPECT_EQ(ask.run.exitCode, 1) << ask.question << " did not end: " << ask.run.err;
            EXPECT_FALSE(ask.run.err.empty()) << ask.question << " failed without a message";
        }
    }
    // What the processes hold themselves: their share of library pages moves with whatever
    // else on the machine maps the same libraries.
    EXPECT_LE(end.owned(), warm.owned() * 11 / 10)
        << "anonymous and shared memory after warm-up " << warm.owned() << " KiB";

    // The figures.
    std::map<std::string, std::map<std::string, int>> applied;  // kind: route: count
    for (const auto& r : service.requests("relay=true")) {
        auto kind = faultMet(r);
        if (!kind) continue;
        std::string route = r.value("route", "");
        for (const auto& candidate : soakRoutes())
            if (candidate.method == r.value("method", "") &&
                (candidate.prefix ? route.rfind(candidate.path, 0) == 0 : route == candidate.path))
                route = candidate.name;
        ++applied[kindName(*kind)][route];
    }
    std::ostringstream out;
    out << std::fixed << std::setprecision(1);
    out << "soak: faults rotated " << rotated << " s in " << phases << " phases of "
        << phaseLength.count() << " s, the first "
        << std::chrono::duration<double>(warmUpRotation).count() << " s of them the warm-up\n";
    for (const auto& [kind, routes] : applied) {
        int total = 0;
        std::string detail;
        for (const auto& [route, count] : routes) {
            total += count;
            detail += (detail.empty() ? "" : ", ") + route + " " + std::to_string(count);
        }
        out << "soak: faults applied, " << kind << ": " << total << " (" << detail << ")\n";
    }
    out << "soak: commands queued " << queued.size() << ", results at the stand-in " << delivered
        << " (" << afterRetry << " after a failed post), given up after three failed posts "
        << givenUp << "\n";
    out << "soak: assistant messages " << messages << ", announced " << announced
        << ", announced more than once " << twice << "\n";
    out << "soak: asks " << asks.size() << ", answered " << answered << ", failed with a message "
        << asks.size() - answered << ", longest " << longestAsk << " s\n";
    out << "soak: status line not Connected in " << statusOff << " of " << statusSamples
        << " samples; Connected " << recovery << " s after the faults stopped (bound "
        << recoveryBound << " s)\n";
    auto change = [](int64_t before, int64_t after) {
        std::ostringstream text;
        text << std::fixed << std::setprecision(1) << std::showpos
             << 100.0 * (after - before) / before << " %";
        return text.str();
    };
    out << "soak: memory of the application's processes after warm-up -> at the end: PSS "
        << mib(warm.pss) << " -> " << mib(end.pss) << " MiB (" << change(warm.pss, end.pss)
        << "), of it anonymous and shared memory " << mib(warm.owned()) << " -> "
        << mib(end.owned()) << " MiB (" << change(warm.owned(), end.owned()) << ")\n";
    for (const auto& [name, memory] : endByName) {
        const Memory before = warmByName.count(name) ? warmByName.at(name) : Memory{};
        out << "soak:   " << name << ": PSS " << mib(before.pss) << " -> " << mib(memory.pss)
            << " MiB, anonymous and shared " << mib(before.owned()) << " -> " << mib(memory.owned())
            << " MiB\n";
    }
    out << "soak: memory during the soak (minute: PSS / anonymous and shared, MiB):";
    for (const auto& [minute, memory] : memorySamples)
        out << " " << minute << ": " << mib(memory.pss) << " / " << mib(memory.owned());
    out << "\n";
    std::cout << out.str() << std::flush;
}

}  // namespace
