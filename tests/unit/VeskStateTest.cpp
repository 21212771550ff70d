#include "core/VeskState.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/Uuid.h"
#include "fakes/FakePlatform.h"

using namespace zuroru;

using nlohmann::json;
using namespace std::chrono;

namespace {

// 2024-12-15 15:04:00 UTC
const VeskState::Time noonish = VeskState::Time(seconds(1734275040));

class VeskStateTest : public testing::Test {
  protected:
    void SetUp() override {
        fake.clock.setWallNow(noonish);
        reload();
    }
    // A new store, as at the next start: it loads what the preferences hold now.
    void reload() { made.emplace(fake.preferences, fake.clock); }
    VeskState& state() { return *made; }
    json stored(const char* key) {
        auto bytes = fake.preferences.data(key);
        if (!bytes) return nullptr;
        return json::parse(std::string(bytes->begin(), bytes->end()));
    }
    void storeText(const char* key, const std::string& text) {
        fake.preferences.set(key, platform::Bytes(text.begin(), text.end()));
    }
    fakes::FakePlatform fake;
    std::optional<VeskState> made;
};

TEST_F(VeskStateTest, LogKeepsNewest40AndStoresThemInOrder) {
    for (int i = 1; i <= 41; ++i) {
        fake.clock.setWallNow(noonish + seconds(i));
        state().addLog("line " + std::to_string(i), i % 2 == 0);
    }
    const auto& log = state().log();
    ASSERT_EQ(log.size(), 40u);
    EXPECT_EQ(log.front().text, "line 41");
    EXPECT_EQ(log.back().text, "line 2");
    EXPECT_FALSE(log.front().ok);
    EXPECT_TRUE(base::isUuid(log.front().id));

    auto array = stored(VeskState::logKey);
    ASSERT_TRUE(array.is_array());
    ASSERT_EQ(array.size(), 40u);
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(array[i]["id"], log[i].id);
        EXPECT_EQ(array[i]["text"], log[i].text);
        EXPECT_EQ(array[i]["ok"], log[i].ok);
        EXPECT_EQ(array[i].size(), 4u);
    }
    // Seconds since 2001-01-01 UTC.
    EXPECT_DOUBLE_EQ(array[0]["date"].get<double>(), 1734275040.0 + 41 - 978307200.0);
}

TEST_F(VeskStateTest, StoredFormIsCompactUpperCaseAndReloads) {
    state().addAnswer("What?", "That.", "hotkey");
    state().addLog("Read ~/notes.txt", true);
    auto bytes = fake.preferences.data(VeskState::answersKey);
    ASSERT_TRUE(bytes);
    std::string text(bytes->begin(), bytes->end());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find(": "), std::string::npos);
    const auto& id = state().answers().front().id;
    for (char c : id) EXPECT_FALSE(c >= 'a' && c <= 'f') << id;

    auto answers = state().answers();
    auto log = state().log();
    reload();
    ASSERT_EQ(state().answers().size(), 1u);
    EXPECT_EQ(state().answers()[0].id, answers[0].id);
    EXPECT_EQ(state().answers()[0].question, "What?");
    EXPECT_EQ(state().answers()[0].answer, "That.");
    EXPECT_EQ(state().answers()[0].via, "hotkey");
    EXPECT_LT(abs(state().answers()[0].date - answers[0].date), milliseconds(1));
    ASSERT_EQ(state().log().size(), 1u);
    EXPECT_EQ(state().log()[0].text, "Read ~/notes.txt");
    EXPECT_TRUE(state().log()[0].ok);
}

TEST_F(VeskStateTest, AnswersKeepNewest10) {
    for (int i = 1; i <= 11; ++i) state().addAnswer("q" + std::to_string(i), "a", "shortcut");
    ASSERT_EQ(state().answers().size(), 10u);
    EXPECT_EQ(state().answers().front().question, "q11");
    EXPECT_EQ(state().answers().back().question, "q2");
    EXPECT_EQ(stored(VeskState::answersKey).size(), 10u);
}

TEST_F(VeskStateTest, UndecodableStoredAnswersAreIgnoredUntilTheNextAddition) {
    json good = {{"id", base::newUuid()},
                 {"question", "q"},
                 {"answer", "a"},
                 {"date", 100.5},
                 {"via", "hotkey"}};
    json noVia = good;
    noVia.erase("via");
    json badId = good;
    badId["id"] = "not-a-uuid";
    json badDate = good;
    badDate["date"] = "yesterday";
    const std::string corrupt[] = {
        "not json",
        json::array({good, noVia}).dump(),
        json::array({badId}).dump(),
        json::array({badDate}).dump(),
        good.dump(),  // not an array
    };
    for (const auto& text : corrupt) {
        storeText(VeskState::answersKey, text);
        reload();
        EXPECT_TRUE(state().answers().empty()) << text;
        // The stored value stays as it was until an addition replaces it.
        auto bytes = fake.preferences.data(VeskState::answersKey);
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), text);
        state().addAnswer("new", "answer", "services");
        auto array = stored(VeskState::answersKey);
        ASSERT_EQ(array.size(), 1u);
        EXPECT_EQ(array[0]["question"], "new");
    }

    // A wholly valid list loads, keeping extra members out and ids in upper case.
    json lower = good;
    lower["id"] = "0f8fad5b-d9cb-469f-a165-70867728950e";
    lower["extra"] = 1;
    storeText(VeskState::answersKey, json::array({lower, good}).dump());
    reload();
    ASSERT_EQ(state().answers().size(), 2u);
    EXPECT_EQ(state().answers()[0].id, "0F8FAD5B-D9CB-469F-A165-70867728950E");
}

TEST_F(VeskStateTest, CorruptStoredLogIsIgnored) {
    json entry = {{"id", base::newUuid()}, {"text", "t"}, {"date", 1.0}, {"ok", "yes"}};
    storeText(VeskState::logKey, json::array({entry}).dump());
    reload();
    EXPECT_TRUE(state().log().empty());
}

TEST_F(VeskStateTest, TextThatIsNotUtf8IsStillStored) {
    state().addLog("bad \xFF byte", false);
    auto array = stored(VeskState::logKey);
    ASSERT_EQ(array.size(), 1u);
    EXPECT_EQ(array[0]["text"], "bad \uFFFD byte");
}

TEST_F(VeskStateTest, EveryChangeIsAnnouncedBeforeItHappens) {
    std::vector<std::string> seen;
    auto token = state().observe([&] { seen.push_back(state().deviceStatus()); });
    state().setDeviceStatus("Connected");
    state().setDeviceStatus("Disconnected");
    ASSERT_EQ(seen, (std::vector<std::string>{"Starting", "Connected"}));

    int count = 0;
    auto counter = state().observe([&] { ++count; });
    state().addLog("x", true);
    state().addAnswer("q", "a", "hotkey");
    state().adjustLocalJobs(1);
    state().setServerJobs(3);
    state().announceChange();
    EXPECT_EQ(count, 5);

    counter = {};  // observation ends with the token
    state().setServerJobs(std::nullopt);
    EXPECT_EQ(count, 5);
}

// An assignment of the value a field holds is no change: a tray that rebuilds its menu on
// every announcement and refreshes the jobs count while rebuilding would otherwise never rest.
TEST_F(VeskStateTest, AssigningTheSameValueAnnouncesNothing) {
    state().setDeviceStatus("Connected");
    state().setServerJobs(2);
    state().setLocalJobs(3);
    state().setAllowActions(true);
    int count = 0;
    auto counter = state().observe([&] { ++count; });
    const std::pair<const char*, std::function<void()>> sameValue[] = {
        {"device status", [&] { state().setDeviceStatus("Connected"); }},
        {"server jobs", [&] { state().setServerJobs(2); }},
        {"local jobs", [&] { state().setLocalJobs(3); }},
        {"local jobs by nothing", [&] { state().adjustLocalJobs(0); }},
        {"allow switch", [&] { state().setAllowActions(true); }},
    };
    for (const auto& [what, assign] : sameValue) {
        assign();
        EXPECT_EQ(count, 0) << what;
    }
    // Clamped to what it holds already.
    state().setLocalJobs(0);
    count = 0;
    state().setLocalJobs(-4);
    state().adjustLocalJobs(-1);
    EXPECT_EQ(count, 0);
    // An unknown count after a known one is a change, and so is a known one after it.
    state().setServerJobs(std::nullopt);
    state().setServerJobs(0);
    EXPECT_EQ(count, 2);
    // A stored switch of another type reads as off: writing off normalises it silently.
    fake.preferences.set(VeskState::allowKey, std::string("maybe"));
    count = 0;
    state().setAllowActions(false);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(fake.preferences.boolean(VeskState::allowKey), false);
}

TEST_F(VeskStateTest, AllowSwitchWriterAnnouncesFirst) {
    std::vector<bool> seen;
    auto token = state().observe([&] { seen.push_back(state().allowActions()); });
    state().setAllowActions(true);
    EXPECT_EQ(seen, std::vector<bool>{false});
    EXPECT_TRUE(state().allowActions());
}

TEST_F(VeskStateTest, AllowActionsReadsOnlyABoolean) {
    EXPECT_FALSE(state().allowActions());
    const std::pair<platform::PrefValue, bool> cases[] = {
        {true, true}, {false, false}, {int64_t{1}, false}, {std::string("true"), false}};
    for (const auto& [value, expected] : cases) {
        fake.preferences.set(VeskState::allowKey, value);
        EXPECT_EQ(state().allowActions(), expected) << value.index();
    }
}

TEST_F(VeskStateTest, SettleAllowDefault) {
    // Fresh install: acting off.
    state().settleAllowDefault();
    EXPECT_EQ(fake.preferences.boolean(VeskState::allowKey), false);

    // An installation that already worked as a device keeps acting.
    fake.preferences.remove(VeskState::allowKey);
    fake.preferences.set(VeskState::deviceIDKey, std::string("DEV-1"));
    state().settleAllowDefault();
    EXPECT_EQ(fake.preferences.boolean(VeskState::allowKey), true);

    // Any stored value stands, even one of another type.
    fake.preferences.set(VeskState::allowKey, std::string("maybe"));
    state().settleAllowDefault();
    EXPECT_EQ(fake.preferences.string(VeskState::allowKey), "maybe");
    fake.preferences.set(VeskState::allowKey, false);
    state().settleAllowDefault();
    EXPECT_EQ(fake.preferences.boolean(VeskState::allowKey), false);
}

TEST_F(VeskStateTest, LocalJobsNeverNegative) {
    EXPECT_EQ(state().localJobs(), 0);  // none at the start
    state().adjustLocalJobs(1);
    state().adjustLocalJobs(-1);
    state().adjustLocalJobs(-1);
    EXPECT_EQ(state().localJobs(), 0);
    state().adjustLocalJobs(1);
    EXPECT_EQ(state().localJobs(), 1);
    state().setLocalJobs(-5);
    EXPECT_EQ(state().localJobs(), 0);
    state().setLocalJobs(INT64_MAX);
    state().adjustLocalJobs(1);
    EXPECT_EQ(state().localJobs(), INT64_MAX);
}

// time() in a fixed locale and time zone, restored afterwards.
class VeskStateTimeTest : public VeskStateTest {
  protected:
    void SetUp() override {
        savedZone.reset(icu::TimeZone::createDefault());
        savedLocale = icu::Locale::getDefault();
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        VeskStateTest::SetUp();
    }
    void TearDown() override {
        icu::TimeZone::setDefault(*savedZone);
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(savedLocale, status);
    }
    void useZone(const char* id) {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(id));
        reload();
    }
    // ICU may put a narrow no-break space before AM/PM; compare with a plain space.
    static std::string spaced(std::string text) {
        for (std::string nnbsp = "\u202F"; text.find(nnbsp) != std::string::npos;)
            text.replace(text.find(nnbsp), nnbsp.size(), " ");
        return text;
    }
    std::unique_ptr<icu::TimeZone> savedZone;
    icu::Locale savedLocale;
};

TEST_F(VeskStateTimeTest, TodayShowsTimeOnlyOtherDaysMonthAndDay) {
    useZone("UTC");  // now: Dec 15, 3:04 PM
    EXPECT_EQ(spaced(state().time(noonish - hours(12))), "3:04 AM");
    EXPECT_EQ(spaced(state().time(noonish)), "3:04 PM");
    EXPECT_EQ(spaced(state().time(noonish - hours(24))), "Dec 14 3:04 PM");
    EXPECT_EQ(spaced(state().time(noonish - days(40))), "Nov 5 3:04 PM");
    EXPECT_EQ(spaced(state().time(noonish + hours(10))), "Dec 16 1:04 AM");
}

TEST_F(VeskStateTimeTest, DaysFollowTheLocalTimeZone) {
    useZone("America/New_York");  // now: Dec 15 3:04 UTC is Dec 14, 10:04 PM local
    fake.clock.setWallNow(noonish - hours(12));
    // Another day in UTC, the same day here.
    EXPECT_EQ(spaced(state().time(noonish - hours(20))), "2:04 PM");
    // The same day in UTC, the next day here.
    EXPECT_EQ(spaced(state().time(noonish - hours(9) - minutes(34))), "Dec 15 12:30 AM");
}

}  // namespace
