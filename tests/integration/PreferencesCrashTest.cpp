// The preferences file against a writer killed (SIGKILL) at random moments, a thousand times:
// afterwards the file always holds a whole version, the last one finished or the one being
// written, never an older one, never damaged; and the temporary files of killed writers are
// cleared by the next start.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "linux/adapters/files/JsonFilePreferences.h"
#include "support/TempDir.h"

using namespace zuroru;
using adapters::JsonFilePreferences;
using nlohmann::json;
using platform::Dictionary;

namespace {

base::SteadyClock steadyClock;

// Version `v` of the log: a few kilobytes, every line naming the version, so a file that mixed
// two versions or lost its end would show.
Dictionary logVersion(int64_t v) {
    json lines = json::array();
    for (int i = 0; i < 100; ++i)
        lines.push_back("version " + std::to_string(v) + " line " + std::to_string(i));
    return Dictionary{json{{"version", v}, {"lines", lines}}};
}

// The version the file holds, or -1 when it is not a whole version.
int64_t versionIn(const JsonFilePreferences& prefs) {
    auto log = prefs.dictionary("log");
    if (!log) return 0;  // nothing written yet
    const json& j = log->object;
    if (!j.contains("version") || !j["version"].is_number_integer()) return -1;
    int64_t v = j["version"];
    return Dictionary{j} == logVersion(v) ? v : -1;
}

// Writes the next versions until killed; each write is whole-file, one version per write.
[[noreturn]] void writeForever(const std::string& file) {
    JsonFilePreferences prefs(file, steadyClock);
    int64_t v = std::max<int64_t>(versionIn(prefs), 0);
    for (;;) prefs.set("log", logVersion(++v));
}

}  // namespace

TEST(PreferencesCrash, aKilledWriterLeavesTheLastWholeVersion) {
    testsupport::TempDir home;
    const std::string file = home / "config/preferences.json";
    std::mt19937 random(20261216);
    // Up to a few writes in: some kills land before the first write, most inside one.
    std::uniform_int_distribution<int> delayMicros(0, 8000);
    int64_t last = 0;
    int killedMidWrite = 0;
    for (int round = 0; round < 1000; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) writeForever(file);
        // Picks the moment of the kill; nothing waits on it.
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        for (const auto& name : home.list("config"))
            if (name.find(".tmp-") != std::string::npos) ++killedMidWrite;

        JsonFilePreferences reopened(file, steadyClock);
        int64_t now = versionIn(reopened);
        ASSERT_GE(now, last) << "round " << round << ": the file is damaged or went back";
        last = now;
        for (const auto& name : home.list("config"))
            ASSERT_EQ(name, "preferences.json") << "round " << round << ": left behind";
    }
    // The kills landed both between writes and inside them.
    EXPECT_GT(last, 0);
    EXPECT_GT(killedMidWrite, 0);
}
