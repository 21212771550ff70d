#include "server/Keychain.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/Log.h"
#include "base/NotificationCenter.h"
#include "core/AppConfig.h"
#include "fakes/FakePlatform.h"

using namespace zuroru;

namespace {

class KeychainTest : public testing::Test {
  protected:
    void SetUp() override {
        observation =
            base::NotificationCenter::defaultCenter().observe(base::veskAuthChanged, [this] {
                ++announcements;
                announcedOnMain = announcedOnMain && fake.mainQueue.isMainThread();
            });
    }
    void TearDown() override { base::setLogSink(nullptr); }
    std::map<std::pair<std::string, std::string>, std::string>& items() {
        return fake.secrets.items;
    }
    std::string service() { return std::string(ZURORU_DEFAULT_APP_ID) + ".app.session"; }

    fakes::FakePlatform fake;
    Keychain keychain{fake.secrets, fake.mainQueue, service()};
    base::NotificationCenter::Token observation;
    int announcements = 0;
    bool announcedOnMain = true;
};

TEST_F(KeychainTest, ServiceNameComesFromTheBundleWhenUsable) {
    const std::string fallback = std::string(ZURORU_DEFAULT_APP_ID) + ".app.session";
    struct Case {
        nlohmann::json bundle;
        std::string expected;
    };
    const Case cases[] = {
        {nlohmann::json::object(), fallback},
        {{{"VeskKeychainService", "com.example.token"}}, "com.example.token"},
        {{{"VeskKeychainService", ""}}, fallback},
        {{{"VeskKeychainService", "$(KEYCHAIN_SERVICE)"}}, fallback},
        {{{"VeskKeychainService", 7}}, fallback},
        {{{"CFBundleIdentifier", "org.example.dev"}}, "org.example.dev.app.session"},
    };
    for (const auto& c : cases) {
        fake.bundle.values = c.bundle;
        EXPECT_EQ(Keychain::serviceName(fake.bundle, AppConfig(fake.bundle)), c.expected)
            << c.bundle.dump();
    }
}

TEST_F(KeychainTest, WriteThenReadRoundTrips) {
    keychain.setToken("tök-1");
    EXPECT_EQ(keychain.token(), "tök-1");
    EXPECT_EQ(items().size(), 1u);
    EXPECT_EQ(items().count({service(), "vesk_session"}), 1u);

    keychain.setToken(std::nullopt);
    EXPECT_EQ(keychain.token(), std::nullopt);
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(announcements, 2);
}

TEST_F(KeychainTest, EmptyStringRemovesAndAnnouncesOnce) {
    keychain.setToken("abc");
    announcements = 0;
    keychain.setToken("");
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(keychain.token(), std::nullopt);
    EXPECT_EQ(announcements, 1);
}

TEST_F(KeychainTest, EveryWriteAnnouncesEvenWithoutAChange) {
    keychain.setToken("same");
    keychain.setToken("same");
    EXPECT_EQ(items().size(), 1u);
    EXPECT_EQ(announcements, 2);
    keychain.setToken(std::nullopt);
    keychain.setToken(std::nullopt);  // nothing stored: still announced
    EXPECT_EQ(announcements, 4);
}

TEST_F(KeychainTest, UnreadableItemsReadAsSignedOut) {
    for (std::string stored :
         {std::string(""), std::string("\xc3\x28"), std::string("\xed\xa0\x80")}) {
        items()[{service(), "vesk_session"}] = stored;
        EXPECT_EQ(keychain.token(), std::nullopt);
    }
}

TEST_F(KeychainTest, BackgroundWriteAnnouncesOnTheMainThreadAfterReturning) {
    std::thread([this] { keychain.setToken("from-task"); }).join();
    EXPECT_EQ(keychain.token(), "from-task");
    EXPECT_EQ(announcements, 0);
    EXPECT_EQ(fake.mainQueue.drain(), 1u);
    EXPECT_EQ(announcements, 1);
    EXPECT_TRUE(announcedOnMain);
}

TEST_F(KeychainTest, AStoreFailureIsRememberedAndLoggedOnceWithoutTheToken) {
    std::vector<std::string> logged;
    base::setLogSink(
        [&](base::LogLevel, std::string_view, std::string_view m) { logged.emplace_back(m); });
    fake.secrets.available = false;
    keychain.setToken("secret-token-value");
    keychain.setToken("secret-token-value");
    EXPECT_TRUE(keychain.lastWriteFailed());
    EXPECT_EQ(keychain.token(), std::nullopt);
    EXPECT_EQ(announcements, 2);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].find("secret-token-value"), std::string::npos);

    fake.secrets.available = true;
    keychain.setToken("secret-token-value");
    EXPECT_FALSE(keychain.lastWriteFailed());
    EXPECT_EQ(keychain.token(), "secret-token-value");
}

// A new token replaces the stored one; when the keyring cannot take it, the user stays signed
// in with the token they had, never signed out.
TEST_F(KeychainTest, AFailedReplacementKeepsTheStoredToken) {
    keychain.setToken("old");
    fake.secrets.available = false;
    keychain.setToken("new");
    EXPECT_TRUE(keychain.lastWriteFailed());
    EXPECT_EQ(keychain.token(), "old");
    fake.secrets.available = true;
    keychain.setToken("new");
    EXPECT_EQ(keychain.token(), "new");
    EXPECT_EQ(items().size(), 1u);
}

}  // namespace
