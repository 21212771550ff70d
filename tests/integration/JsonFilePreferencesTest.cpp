#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "base/VirtualClock.h"
#include "linux/adapters/files/JsonFilePreferences.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

using namespace zuroru;

using adapters::JsonFilePreferences;
using nlohmann::json;
using platform::Bytes;
using platform::Dictionary;
using platform::PrefValue;
using testsupport::LogCapture;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// The clock that stamps damaged files moved aside: a fixed time.
base::VirtualClock anyClock;

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::vector<std::string> asideFiles(const TempDir& dir, const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& name : dir.list(folder))
        if (name.rfind("preferences.json.corrupt-", 0) == 0) out.push_back(name);
    return out;
}

class JsonFilePreferencesTest : public testing::Test {
  protected:
    TempDir home;
    // A folder the store has to create itself.
    std::string folder = home / "config/ai.vesk.zuroru";
    std::string file = folder + "/preferences.json";
};

TEST_F(JsonFilePreferencesTest, everyTypeReadsBackAsItselfAfterAReload) {
    Bytes zeros{0, 0, 7, 0, 255};
    Dictionary seen{json{{"sess-1", 4}, {"sess-2", {{"nested", {true, nullptr}}}}}};
    {
        JsonFilePreferences prefs(file, anyClock);
        prefs.set("vesk.mac.allowActions", true);
        prefs.set("vesk.count", int64_t(3));
        prefs.set("vesk.ratio", 3.0);
        prefs.set("vesk.mac.deviceID", std::string("device-1"));
        prefs.set("vesk.mac.recentAnswers", zeros);
        prefs.set("vesk.mac.seenSessions", seen);
        prefs.set("vesk.gone", false);
        prefs.remove("vesk.gone");
    }
    JsonFilePreferences again(file, anyClock);
    EXPECT_EQ(again.value("vesk.mac.allowActions"), PrefValue(true));
    EXPECT_EQ(again.value("vesk.count"), PrefValue(int64_t(3)));
    EXPECT_EQ(again.value("vesk.ratio"), PrefValue(3.0));
    EXPECT_EQ(again.value("vesk.mac.deviceID"), PrefValue(std::string("device-1")));
    EXPECT_EQ(again.data("vesk.mac.recentAnswers"), zeros);
    EXPECT_EQ(again.dictionary("vesk.mac.seenSessions"), seen);
    EXPECT_FALSE(again.has("vesk.gone"));
    // Only its owner reads the file, and only its owner lists the folder.
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST_F(JsonFilePreferencesTest, writesLeaveNoTemporaryFiles) {
    JsonFilePreferences prefs(file, anyClock);
    for (int i = 0; i < 20; ++i) prefs.set("vesk.n", int64_t(i));
    prefs.remove("vesk.n");
    prefs.set("vesk.last", true);
    EXPECT_EQ(home.list("config/ai.vesk.zuroru"), std::set<std::string>{"preferences.json"});
}

// A write that fails half-way (the file-size limit cuts it off, which holds even for root)
// keeps the old file whole, reports the failure and keeps the value in memory.
TEST_F(JsonFilePreferencesTest, failedWriteKeepsTheOldFileAndTheValueInMemory) {
    JsonFilePreferences prefs(file, anyClock);
    prefs.set("vesk.old", std::string("kept"));
    const std::string before = readFile(file);

    LogCapture log;
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = {rlim_t(before.size() + 8), saved.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    prefs.set("vesk.big", std::string(4096, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(home.list("config/ai.vesk.zuroru"), std::set<std::string>{"preferences.json"});
    EXPECT_EQ(log.count("cannot save the preferences"), 1u);
    EXPECT_EQ(prefs.string("vesk.big"), std::string(4096, 'x'));

    // The next change writes everything, the earlier value included.
    prefs.set("vesk.after", true);
    JsonFilePreferences again(file, anyClock);
    EXPECT_EQ(again.string("vesk.big"), std::string(4096, 'x'));
    EXPECT_EQ(again.boolean("vesk.after"), true);
}

TEST_F(JsonFilePreferencesTest, readOnlyFolderKeepsTheOldFile) {
    if (testsupport::ranAsUnprivilegedUser()) return;  // folder modes do not bind root
    JsonFilePreferences prefs(file, anyClock);
    prefs.set("vesk.old", true);
    const std::string before = readFile(file);
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
    ASSERT_NE(::access(folder.c_str(), W_OK), 0) << "the folder's mode must bind";

    LogCapture log;
    prefs.set("vesk.new", int64_t(1));
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(log.count("cannot save the preferences"), 1u);
    EXPECT_EQ(prefs.value("vesk.new"), PrefValue(int64_t(1)));
}

struct Damaged {
    const char* name;
    const char* text;
    bool salvaged;  // the readable part is kept and written back
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Damaged& c, std::ostream* os) {
    *os << c.name;
}

class JsonFilePreferencesDamaged : public testing::TestWithParam<Damaged> {};

TEST_P(JsonFilePreferencesDamaged, isMovedAsideWholeAndReported) {
    TempDir home;
    const std::string file = home / "preferences.json";
    writeFile(file, GetParam().text);

    LogCapture log;
    JsonFilePreferences prefs(file, anyClock);

    auto aside = asideFiles(home, "");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readFile(home / aside[0]), GetParam().text);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].message.find(home / aside[0]), std::string::npos);
    EXPECT_EQ(log.lines()[0].level, base::LogLevel::Error);
    EXPECT_TRUE(prefs.persists());

    if (GetParam().salvaged) {
        EXPECT_EQ(prefs.boolean("vesk.good"), true);
        EXPECT_EQ(JsonFilePreferences(file, anyClock).boolean("vesk.good"), true);
    } else {
        EXPECT_FALSE(prefs.has("vesk.good"));
        EXPECT_EQ(access(file.c_str(), F_OK), -1);
    }
    prefs.set("vesk.later", true);
    EXPECT_EQ(readFile(home / aside[0]), GetParam().text);  // never overwritten
}

INSTANTIATE_TEST_SUITE_P(
    Files, JsonFilePreferencesDamaged,
    testing::Values(Damaged{"truncated", R"({"vesk.good": {"bool": tr)", false},
                    Damaged{"empty", "", false}, Damaged{"binary", "\x01\x02\xFF", false},
                    Damaged{"array", R"([{"bool": true}])", false},
                    Damaged{"badEntry",
                            R"({"vesk.good": {"bool": true}, "vesk.bad": {"int": "x"}})", true},
                    Damaged{"plainValue", R"({"vesk.good": {"bool": true}, "vesk.bad": 3})", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonFilePreferencesDamage, secondDamagedFileInTheSameSecondDoesNotReplaceTheFirst) {
    TempDir home;
    const std::string file = home / "preferences.json";
    LogCapture log;
    base::VirtualClock frozen;  // the end of one second, which a wall clock could cross
    frozen.setWallNow(std::chrono::system_clock::from_time_t(1781000000) +
                      std::chrono::milliseconds(999));
    writeFile(file, "first");
    JsonFilePreferences one(file, frozen);
    writeFile(file, "second");
    JsonFilePreferences two(file, frozen);
    const std::string stamp = "preferences.json.corrupt-20260609T101320Z";
    EXPECT_EQ(home.list(), (std::set<std::string>{stamp, stamp + "-2"}));
    EXPECT_EQ(readFile(home / stamp), "first");
    EXPECT_EQ(readFile(home / (stamp + "-2")), "second");
}

// A path that cannot be read (here a folder) is left alone; the store works in memory.
TEST(JsonFilePreferencesDamage, unreadableFileIsLeftAloneAndMemoryStillWorks) {
    TempDir home;
    const std::string file = home / "preferences.json";
    ASSERT_EQ(::mkdir(file.c_str(), 0700), 0);
    LogCapture log;
    JsonFilePreferences prefs(file, anyClock);
    EXPECT_FALSE(prefs.persists());
    EXPECT_EQ(log.count("left alone"), 1u);
    prefs.set("vesk.x", true);
    EXPECT_EQ(prefs.boolean("vesk.x"), true);
    EXPECT_EQ(home.list(), std::set<std::string>{"preferences.json"});
    EXPECT_TRUE(home.list("preferences.json").empty());
}

TEST(JsonFilePreferencesUnknown, entriesOfUnknownTypesSurviveRewrites) {
    TempDir home;
    const std::string file = home / "preferences.json";
    writeFile(file, R"({"vesk.frame": {"rect": [1, 2, 3, 4]}, "vesk.a": {"bool": true}})");
    LogCapture log;
    {
        JsonFilePreferences prefs(file, anyClock);
        EXPECT_FALSE(prefs.has("vesk.frame"));
        prefs.set("vesk.b", int64_t(2));
    }
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(json::parse(readFile(file)), json::parse(R"({
        "vesk.frame": {"rect": [1, 2, 3, 4]}, "vesk.a": {"bool": true}, "vesk.b": {"int": 2}
    })"));
    JsonFilePreferences prefs(file, anyClock);
    prefs.set("vesk.frame", std::string("replaced"));
    EXPECT_EQ(json::parse(readFile(file))["vesk.frame"], json::parse(R"({"string": "replaced"})"));
}

TEST(JsonFilePreferencesText, textThatIsNotUtf8StaysInMemoryAndIsReportedOnce) {
    TempDir home;
    const std::string file = home / "preferences.json";
    LogCapture log;
    JsonFilePreferences prefs(file, anyClock);
    prefs.set("vesk.bad", std::string("\xFF"));
    prefs.set("vesk.good", true);
    EXPECT_EQ(prefs.string("vesk.bad"), std::string("\xFF"));
    EXPECT_EQ(log.count("vesk.bad"), 1u);
    JsonFilePreferences again(file, anyClock);
    EXPECT_EQ(again.boolean("vesk.good"), true);
    EXPECT_FALSE(again.has("vesk.bad"));
}

TEST(JsonFilePreferencesThreads, concurrentWritersAllLandInTheFile) {
    TempDir home;
    const std::string file = home / "preferences.json";
    constexpr int threads = 4, keys = 30;
    {
        JsonFilePreferences prefs(file, anyClock);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&prefs, t] {
                for (int k = 0; k < keys; ++k) {
                    prefs.set("t" + std::to_string(t) + ".k" + std::to_string(k), int64_t(k));
                    (void)prefs.value("t0.k0");  // readers run alongside
                }
            });
        for (auto& w : workers) w.join();
    }
    JsonFilePreferences again(file, anyClock);
    for (int t = 0; t < threads; ++t)
        for (int k = 0; k < keys; ++k)
            EXPECT_EQ(again.value("t" + std::to_string(t) + ".k" + std::to_string(k)),
                      PrefValue(int64_t(k)));
    EXPECT_EQ(home.list(), std::set<std::string>{"preferences.json"});
}

}  // namespace
