// The secret store on a real Secret Service (gnome-keyring, started unlocked by the test
// session), and its time bound on a private bus where the service is missing or never answers.
#include "linux/adapters/dbus/LibsecretStore.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/AppConfig.h"
#include "fakes/FakePlatform.h"
#include "linux/adapters/glib/GlibMainQueue.h"
#include "server/Keychain.h"
#include "support/ChildProcess.h"
#include "support/ChildTests.h"
#include "support/Keyring.h"
#include "support/LogCapture.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"
#include "support/Tool.h"

using namespace zuroru;

namespace {

using namespace std::chrono_literals;

// The token as another Secret Service client finds it, by service and account alone.
std::optional<std::string> lookedUpByTool(const std::string& service) {
    return testsupport::commandQuery(
        {"secret-tool", "lookup", "service", service, "account", "vesk_session"});
}

size_t itemCount(const std::string& service) {
    return testsupport::keyringSecrets(service).size();
}

class LibsecretStoreTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus (run inside scripts/lib/headless)";
        static std::atomic<int> counter{0};
        service = "zuroru-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        store.emplace(adapters::LibsecretStore::Options{"ai.vesk.zuroru.Test", "ZuroRU test", 5s});
    }
    void TearDown() override {
        if (store) store->remove(service, "vesk_session");
    }

    std::string service;
    std::optional<adapters::LibsecretStore> store;
};

TEST_F(LibsecretStoreTest, StoresLooksUpAndRemoves) {
    EXPECT_EQ(store->lookup(service, "vesk_session"), std::nullopt);
    const std::string token = "t\xc3\xb6k-1 with spaces";
    ASSERT_TRUE(store->store(service, "vesk_session", token));
    EXPECT_EQ(store->lookup(service, "vesk_session"), token);
    EXPECT_EQ(store->lookup(service, "another_account"), std::nullopt);

    EXPECT_EQ(lookedUpByTool(service), token);

    store->remove(service, "vesk_session");
    EXPECT_EQ(store->lookup(service, "vesk_session"), std::nullopt);
    EXPECT_EQ(lookedUpByTool(service), std::nullopt);
}

TEST_F(LibsecretStoreTest, KeychainWritesKeepOneItem) {
    fakes::FakePlatform fake;
    Keychain keychain(*store, fake.mainQueue, fake.center, service);

    keychain.setToken("same-token");
    keychain.threads().join();
    keychain.setToken("same-token");
    keychain.threads().join();
    EXPECT_EQ(itemCount(service), 1u);
    EXPECT_EQ(keychain.token(), "same-token");
    EXPECT_FALSE(keychain.lastWriteFailed());

    keychain.setToken("");
    keychain.threads().join();
    EXPECT_EQ(itemCount(service), 0u);
    EXPECT_EQ(keychain.token(), std::nullopt);
}

// ---- the time bound, on a private bus

// Set in the child run under a private bus; the parent test below starts it.
bool inPrivateBusChild() {
    return std::getenv("ZURORU_SECRET_CHILD") != nullptr;
}

TEST(LibsecretStoreBoundTest, MissingOrSilentServiceNeverHangs) {
    if (::access("/usr/bin/dbus-run-session", X_OK) != 0) GTEST_SKIP() << "no dbus-run-session";
    EXPECT_TRUE(testsupport::childTestsPass({.filter = "LibsecretStoreChild.*",
                                             .env = {{"ZURORU_SECRET_CHILD", "1"}},
                                             .expectedPassed = 3,
                                             .privateBus = true}));
}

class LibsecretStoreChild : public testing::Test {
  protected:
    void SetUp() override {
        if (!inPrivateBusChild()) GTEST_SKIP() << "runs only under the private bus";
        log.emplace();
    }
    // The messages logged so far.
    std::vector<std::string> logged() const {
        std::vector<std::string> messages;
        for (const auto& line : log->lines()) messages.push_back(line.message);
        return messages;
    }

    template <class F>
    static std::chrono::steady_clock::duration timed(F&& f) {
        auto start = std::chrono::steady_clock::now();
        f();
        return std::chrono::steady_clock::now() - start;
    }

    std::optional<testsupport::LogCapture> log;
};

TEST_F(LibsecretStoreChild, WithoutASecretServiceNothingIsStored) {
    adapters::LibsecretStore store({"ai.vesk.zuroru.Test", "ZuroRU test", 5s});
    EXPECT_FALSE(store.store("svc", "vesk_session", "never-logged-token"));
    EXPECT_EQ(store.lookup("svc", "vesk_session"), std::nullopt);
    store.remove("svc", "vesk_session");
    const auto messages = logged();
    ASSERT_EQ(messages.size(), 1u) << "logged once";
    EXPECT_NE(messages[0].find("secret service unavailable"), std::string::npos) << messages[0];
    EXPECT_EQ(messages[0].find("never-logged-token"), std::string::npos);
}

// Drops every method call sent to this connection: a service that never answers, like a
// keyring waiting on an unlock prompt nobody can see.
GDBusMessage* swallowCalls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

// Owns the Secret Service's name on the private bus and answers nothing.
class SilentSecretService {
  public:
    SilentSecretService() {
        GError* error = nullptr;
        connection_ = g_dbus_connection_new_for_address_sync(
            std::getenv("DBUS_SESSION_BUS_ADDRESS"),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!connection_) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        g_dbus_connection_add_filter(connection_, swallowCalls, nullptr, nullptr);
        GVariant* owned = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 4u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        if (!owned) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        g_variant_unref(owned);
    }
    ~SilentSecretService() {
        if (!connection_) return;
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    SilentSecretService(const SilentSecretService&) = delete;
    SilentSecretService& operator=(const SilentSecretService&) = delete;

  private:
    GDBusConnection* connection_ = nullptr;
};

TEST_F(LibsecretStoreChild, ASilentSecretServiceIsGivenUpInTime) {
    SilentSecretService silent;
    adapters::LibsecretStore store({"ai.vesk.zuroru.Test", "ZuroRU test", 1s});
    bool stored = true;
    // D-Bus itself would give up only after 25 s; the store's own bound ends each call.
    EXPECT_LT(timed([&] { stored = store.store("svc", "vesk_session", "never-logged"); }), 10s);
    EXPECT_FALSE(stored);
    std::optional<std::string> found = "unset";
    EXPECT_LT(timed([&] { found = store.lookup("svc", "vesk_session"); }), 10s);
    EXPECT_EQ(found, std::nullopt);

    const auto messages = logged();
    ASSERT_EQ(messages.size(), 1u) << "logged once";
    EXPECT_NE(messages[0].find("did not answer in time"), std::string::npos) << messages[0];
    EXPECT_EQ(messages[0].find("never-logged"), std::string::npos);
}

// The token kept in memory, on a keyring that does not answer: the main loop keeps turning
// while the token is read and written behind, and the page's start waits for the read
// without holding the loop up. A call on the main thread would stall it for the whole bound
// (6 s here); a loaded machine may hold it up for a moment, so only half the bound fails.
TEST_F(LibsecretStoreChild, ASilentKeyringNeverStopsTheMainLoop) {
    constexpr auto bound = 6s, stall = bound / 2;
    SilentSecretService silent;
    adapters::LibsecretStore store({"ai.vesk.zuroru.Test", "ZuroRU test", bound});
    adapters::GlibMainQueue mainQueue;
    base::NotificationCenter center;
    // The longest the loop went without turning.
    auto last = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longestGap{};
    auto beat = [&] {
        auto now = std::chrono::steady_clock::now();
        longestGap = std::max(longestGap, now - last);
        last = now;
    };
    guint heart = g_timeout_add(
        10,
        [](gpointer beatFn) -> gboolean {
            (*static_cast<decltype(beat)*>(beatFn))();
            return G_SOURCE_CONTINUE;
        },
        &beat);

    std::optional<Keychain> keychain;
    EXPECT_LT(timed([&] { keychain.emplace(store, mainQueue, center, "svc"); }), stall);
    bool loaded = false;
    keychain->whenLoaded([&] { loaded = true; });
    EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return loaded; }, 30s));
    EXPECT_EQ(keychain->token(), std::nullopt);

    std::optional<bool> stored;
    EXPECT_LT(timed([&] { keychain->setToken("tok", [&](bool ok) { stored = ok; }); }), stall);
    EXPECT_EQ(keychain->token(), "tok");
    EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return stored.has_value(); }, 30s));
    EXPECT_EQ(stored, false);
    EXPECT_TRUE(keychain->lastWriteFailed());
    EXPECT_EQ(keychain->token(), "tok");

    beat();
    g_source_remove(heart);
    EXPECT_LT(longestGap, stall) << "the main loop stalled";
}

}  // namespace
