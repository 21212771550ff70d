#include "server/Keychain.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "base/NotificationCenter.h"
#include "core/AppConfig.h"
#include "core/NotificationNames.h"
#include "fakes/FakePlatform.h"
#include "support/LogCapture.h"
#include "support/WaitFor.h"

using namespace zuroru;

namespace {

using Calls = std::vector<std::string>;

class KeychainTest : public testing::Test {
  protected:
    void SetUp() override {
        observation = fake.center.observe(veskAuthChanged, [this] {
            ++announcements;
            announcedOnMain = announcedOnMain && fake.mainQueue.isMainThread();
        });
    }
    void TearDown() override { store().release(); }
    fakes::FakeSecretStore& store() { return fake.secrets; }
    std::string service() { return std::string(ZURORU_DEFAULT_APP_ID) + ".app.session"; }
    void stored(const std::string& token) { store().items[{service(), Keychain::account}] = token; }
    Keychain& make() { return keychain.emplace(store(), fake.mainQueue, fake.center, service()); }

    fakes::FakePlatform fake;
    std::optional<Keychain> keychain;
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

// A keyring that does not answer holds up neither the maker nor the main thread's start-up
// work: that waits for the read, which happens once.
TEST_F(KeychainTest, TheStoreIsReadOnceOffTheCallersThread) {
    stored("tök-1");
    store().hold();
    auto& k = make();
    ASSERT_TRUE(store().waitForCalls(1));
    bool started = false;
    k.whenLoaded([&] { started = true; });
    fake.mainQueue.drain();
    EXPECT_FALSE(started);

    store().release();
    EXPECT_EQ(k.token(), "tök-1");  // waits for the read
    k.threads().join();
    EXPECT_EQ(fake.mainQueue.drain(), 1u);
    EXPECT_TRUE(started);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(k.token(), "tök-1");
    EXPECT_EQ(store().callLog(), Calls{"lookup"});
    EXPECT_EQ(announcements, 0);
}

// token() waits for the first read only within its bound: on a keyring that never answers it
// then says "signed out" and logs why, and the read still ends later.
TEST_F(KeychainTest, TokenWaitsForTheReadOnlyWithinItsBound) {
    stored("tok-1");
    store().hold();
    testsupport::LogCapture logs;
    auto& k = keychain.emplace(store(), fake.mainQueue, fake.center, service(),
                               std::chrono::milliseconds(0));
    ASSERT_TRUE(store().waitForCalls(1));
    auto answer = std::async(std::launch::async, [&] { return k.token(); });
    const bool bounded = answer.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    store().release();  // a token() without a bound ends with the read
    ASSERT_TRUE(bounded) << "token() waited past its bound";
    EXPECT_EQ(answer.get(), std::nullopt);
    EXPECT_EQ(logs.count("ZuroRU: the session token is still being read from the keyring"), 1u);
    k.threads().join();
    EXPECT_EQ(k.token(), "tok-1");
}

TEST_F(KeychainTest, UnreadableItemsReadAsSignedOut) {
    for (std::string value :
         {std::string(""), std::string("\xc3\x28"), std::string("\xed\xa0\x80")}) {
        stored(value);
        EXPECT_EQ(make().token(), std::nullopt) << value;
    }
}

// Each write is seen at once and announced; the store gets them in order, the latest of those
// that waited replacing the rest, and never a removal before a store. A read still under way
// when the first write came is older than it and is dropped.
TEST_F(KeychainTest, WritesAreSeenAtOnceAndWrittenBehindInOrder) {
    stored("old");
    store().hold();
    auto& k = make();
    ASSERT_TRUE(store().waitForCalls(1));

    k.setToken("a");
    EXPECT_EQ(k.token(), "a");
    ASSERT_TRUE(store().waitForCalls(2));  // "a" is being written
    for (auto value : {std::optional<std::string>("b"), std::optional<std::string>(),
                       std::optional<std::string>("c")}) {
        k.setToken(value);
        EXPECT_EQ(k.token(), value);
    }
    EXPECT_EQ(announcements, 4);
    EXPECT_TRUE(announcedOnMain);

    store().release();
    k.threads().join();
    EXPECT_EQ(store().callLog(), (Calls{"lookup", "store a", "store c"}));
    EXPECT_EQ(k.token(), "c");
    EXPECT_EQ(store().items.at({service(), Keychain::account}), "c");

    k.setToken("");  // "" and absent remove the item
    k.threads().join();
    EXPECT_EQ(k.token(), std::nullopt);
    EXPECT_TRUE(store().items.empty());
    EXPECT_EQ(store().callLog().back(), "remove");
    EXPECT_EQ(announcements, 5);
}

TEST_F(KeychainTest, BackgroundWriteAnnouncesOnTheMainThreadAfterReturning) {
    auto& k = make();
    std::thread([&k] { k.setToken("from-task"); }).join();
    EXPECT_EQ(k.token(), "from-task");
    EXPECT_EQ(announcements, 0);
    k.threads().join();
    fake.mainQueue.drain();
    EXPECT_EQ(announcements, 1);
    EXPECT_TRUE(announcedOnMain);
}

// A keyring that cannot take the token: the user stays signed in for this run with the new
// token, the stored one stays as it was, the writer hears of it, and the log says it once,
// without the token.
TEST_F(KeychainTest, AFailedWriteIsToldAndLoggedOnceWithoutTheToken) {
    testsupport::LogCapture log;
    stored("old");
    auto& k = make();
    store().available = false;
    std::vector<bool> told;
    for (int i = 0; i < 2; ++i) {
        k.setToken("secret-token-value", [&](bool ok) { told.push_back(ok); });
        k.threads().join();
    }
    EXPECT_EQ(told, std::vector<bool>{});  // on the main thread
    fake.mainQueue.drain();
    EXPECT_EQ(told, (std::vector<bool>{false, false}));
    EXPECT_TRUE(k.lastWriteFailed());
    EXPECT_EQ(k.token(), "secret-token-value");
    EXPECT_EQ(store().items.at({service(), Keychain::account}), "old");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].message.find("secret-token-value"), std::string::npos);

    store().available = true;
    k.setToken("secret-token-value", [&](bool ok) { told.push_back(ok); });
    k.threads().join();
    fake.mainQueue.drain();
    EXPECT_EQ(told.back(), true);
    EXPECT_FALSE(k.lastWriteFailed());
    EXPECT_EQ(store().items.at({service(), Keychain::account}), "secret-token-value");
}

// Quitting while the keyring is slow: stopping waits for the pending write, and a write after
// the stop is made on the caller's thread rather than lost.
TEST_F(KeychainTest, StoppingWritesWhatIsPending) {
    auto& k = make();
    k.threads().join();
    store().hold();
    k.setToken("a");
    ASSERT_TRUE(store().waitForCalls(2));
    k.setToken("b");
    bool stopped = false;
    std::thread stopper([&] { stopped = k.threads().stop(std::chrono::seconds(30)); });
    EXPECT_TRUE(testsupport::waitFor([&] { return k.threads().stopped(); }));
    store().release();
    stopper.join();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(store().callLog(), (Calls{"lookup", "store a", "store b"}));

    k.setToken("c");
    EXPECT_EQ(store().callLog().back(), "store c");
    EXPECT_EQ(store().items.at({service(), Keychain::account}), "c");
}

}  // namespace
