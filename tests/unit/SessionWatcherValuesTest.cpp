#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/Graphemes.h"
#include "core/AppConfig.h"
#include "fakes/FakePlatform.h"
#include "watcher/AnswerNotifications.h"
#include "watcher/SessionWatcher.h"

using namespace zuroru;

using nlohmann::json;

namespace {

class RelayURLTest : public testing::Test {
  protected:
    fakes::FakePlatform fake;
};

TEST_F(RelayURLTest, EncodesEverythingButLettersAndDigits) {
    const std::pair<const char*, const char*> cases[] = {
        {"/chat/sessions", "https://vesk.ai/api/vesk?path=%2Fchat%2Fsessions"},
        {"/chat/messages?session=7",
         "https://vesk.ai/api/vesk?path=%2Fchat%2Fmessages%3Fsession%3D7"},
        {"/a-b_c.d~e f", "https://vesk.ai/api/vesk?path=%2Fa%2Db%5Fc%2Ed%7Ee%20f"},
        {"/caf\xC3\xA9", "https://vesk.ai/api/vesk?path=%2Fcaf%C3%A9"},
        {"", "https://vesk.ai/api/vesk?path="},
    };
    for (auto [path, expected] : cases) {
        auto url = AppConfig(fake.bundle).relay(path);
        EXPECT_EQ(url.str(), expected) << path;
        EXPECT_EQ(url.queryItem("path"), path);
    }
}

TEST_F(RelayURLTest, SlashesAroundTheBaseAreStripped) {
    for (const char* base : {"https://vesk.ai/", "http://localhost:5173/dev/"}) {
        fake.bundle.values["VeskBaseURL"] = base;
        auto expected = std::string(base) + "api/vesk?path=%2Fjobs";
        EXPECT_EQ(AppConfig(fake.bundle).relay("/jobs").str(), expected);
    }
}

TEST(SessionWatcherValues, StringOfJsonValues) {
    const std::pair<json, std::optional<std::string>> cases[] = {
        {"abc", "abc"},
        {"", ""},
        {12, "12"},
        {-3, "-3"},
        {18446744073709551615ull, "18446744073709551615"},
        {5.0, "5"},
        {1.5, "1.5"},
        {true, "1"},
        {false, "0"},
        {nullptr, std::nullopt},
        {json::object(), std::nullopt},
        {json::array({1}), std::nullopt},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(SessionWatcher::string(value), expected) << value.dump();
}

TEST(SessionWatcherValues, IntegerOfJsonValues) {
    const std::pair<json, std::optional<int64_t>> cases[] = {
        {7, 7},
        {-7, -7},
        {7.9, 7},
        {-7.9, -7},
        {true, 1},
        {false, 0},
        {"7", 7},
        {"+7", 7},
        {"-7", -7},
        {"0012", 12},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {18446744073709551615ull, std::nullopt},
        {1e300, std::nullopt},
        {"seven", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {" 7", std::nullopt},
        {"7.0", std::nullopt},
        {"1e3", std::nullopt},
        {nullptr, std::nullopt},
        {json::array(), std::nullopt},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(SessionWatcher::integer(value), expected) << value.dump();
}

TEST(SessionWatcherValues, MemberOfAnObject) {
    json session = {{"id", 5}, {"title", "T"}};
    EXPECT_EQ(SessionWatcher::string(SessionWatcher::member(session, "id")), "5");
    EXPECT_EQ(SessionWatcher::string(SessionWatcher::member(session, "kind")), std::nullopt);
    EXPECT_EQ(SessionWatcher::string(SessionWatcher::member(json::array({1}), "id")), std::nullopt);
}

TEST(SessionWatcherValues, PlainCleansAndShortens) {
    const std::string fallback = "Vesk answered.";
    const std::pair<std::string, std::string> cases[] = {
        {"**Done.** See `x` in # heading", "Done. See x in  heading"},
        {"  \n\t hello \u2028\n", "hello"},
        {"** # ` ##", fallback},
        {"", fallback},
        {"***bold*", "*bold*"},  // pairs go first, the odd one stays
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(SessionWatcher::plain(text, fallback), expected) << text;
}

TEST(SessionWatcherValues, PlainCutsAt120UserPerceivedCharacters) {
    const std::string fallback = "Vesk answered.";
    std::string ascii(300, 'a');
    EXPECT_EQ(SessionWatcher::plain(ascii, fallback), std::string(120, 'a') + "\u2026");
    EXPECT_EQ(SessionWatcher::plain(std::string(120, 'a'), fallback), std::string(120, 'a'));

    // A family emoji and an accented letter built from two code points are one character each.
    std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    std::string accented = "e\u0301";
    std::string text;
    for (int i = 0; i < 100; ++i) text += family + accented;
    auto shortened = SessionWatcher::plain(text, fallback);
    std::string expected;
    for (int i = 0; i < 60; ++i) expected += family + accented;
    EXPECT_EQ(shortened, expected + "\u2026");
    EXPECT_EQ(base::graphemeCount(shortened), 121u);
}

TEST(MacNotifierTest, EnabledSwitch) {
    fakes::FakePlatform fake;
    EXPECT_TRUE(AnswerNotifications::enabled(fake.preferences));  // absent
    const std::pair<platform::PrefValue, bool> cases[] = {
        {true, true},
        {false, false},
        {int64_t{0}, false},
        {int64_t{1}, true},
        {0.0, false},
        {1.0, true},
        {std::string("false"), true},
        {std::string("0"), true},
        {platform::Bytes{0}, true},
    };
    for (const auto& [value, expected] : cases) {
        fake.preferences.set(AnswerNotifications::notifyKey, value);
        EXPECT_EQ(AnswerNotifications::enabled(fake.preferences), expected) << value.index();
    }
}

}  // namespace
