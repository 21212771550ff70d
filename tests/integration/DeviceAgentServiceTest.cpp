// The device agent in this process against the real stand-in over loopback HTTP: it keeps
// polling through garbage answers and dropped connections, and retries a result the service
// failed to take.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "base/VirtualClock.h"
#include "core/AppConfig.h"
#include "core/VeskState.h"
#include "device/DeviceAgent.h"
#include "fakes/FakeDevice.h"
#include "linux/adapters/glib/GlibMainQueue.h"
#include "linux/adapters/net/CurlTransport.h"
#include "platform/MemoryPreferences.h"
#include "server/Keychain.h"
#include "server/VeskAPI.h"
#include "support/DevService.h"
#include "support/MainLoop.h"

using namespace zuroru;

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class Bundle : public platform::BundleInfo {
  public:
    std::optional<json> value(const std::string& key) const override {
        if (!values.contains(key)) return std::nullopt;
        return values.at(key);
    }
    json values = json::object();
};

class MemorySecrets : public platform::SecretStore {
  public:
    std::optional<std::string> lookup(const std::string&, const std::string&) override {
        std::lock_guard lock(mutex);
        return token;
    }
    void remove(const std::string&, const std::string&) override {
        std::lock_guard lock(mutex);
        token.reset();
    }
    bool store(const std::string&, const std::string&, const std::string& v) override {
        std::lock_guard lock(mutex);
        token = v;
        return true;
    }
    std::mutex mutex;
    std::optional<std::string> token;
};

class SilentNotifier : public platform::Notifier {
  public:
    void requestPermission() override {}
    void deliver(const platform::UserNotification&) override {}
    void setClickHandler(ClickHandler) override {}
};

class DeviceAgentServiceTest : public testing::Test {
  protected:
    void SetUp() override {
        bundle.values = {{"VeskBaseURL", service.baseURL()}, {"CFBundleDisplayName", "Vesk Test"}};
        preferences.set(VeskState::allowKey, true);
        secrets.token = service.newToken();
    }
    void TearDown() override { agent.reset(); }

    std::string startAgent() {
        config.emplace(bundle);
        keychain.emplace(secrets, mainQueue, center, Keychain::serviceName(bundle, *config));
        state.emplace(preferences, clock, &mainQueue);
        api.emplace(*config, *keychain, http, clock, mainQueue, *state);
        services.emplace(
            doubles.services(mainQueue, clock, preferences, *state, notifier, "Vesk Test"));
        commands.emplace(*services, FileReader::userDenyList(config->appID()),
                         DeviceTools::Options{DeviceTools::installedShortcutsTool(),
                                              g_get_tmp_dir(), "Vesk Test"});
        agent.emplace(*services, *commands, DeviceAgent::veskServer(*keychain, *api),
                      ClientIdentity(bundle));
        agent->start();
        auto reg = service.control("GET", "/_dev/device/registrations?count=1&wait_ms=30000");
        EXPECT_EQ(reg["registrations"].size(), 1u);
        return reg["registrations"].empty() ? "" : reg["registrations"][0]["device_id"];
    }
    // Results posted so far, while the main loop turns (the agent's main-thread steps).
    json results(size_t count) {
        json found;
        testsupport::runMainLoopUntil(
            [&] {
                found = service.control("GET", "/_dev/device/results")["results"];
                return found.size() >= count;
            },
            60s);
        return found;
    }

    testsupport::DevService service;
    // Pauses and back-offs pass at once and are recorded; only the service's answers take time.
    base::VirtualClock clock;
    adapters::GlibMainQueue mainQueue;
    base::NotificationCenter center;
    platform::MemoryPreferences preferences;
    Bundle bundle;
    SilentNotifier notifier;
    MemorySecrets secrets;
    adapters::CurlTransport http;
    fakes::FakeDevice doubles;
    fakes::FakeClipboard& clipboard = doubles.clipboard;
    std::optional<AppConfig> config;
    std::optional<Keychain> keychain;
    std::optional<VeskState> state;
    std::optional<VeskAPI> api;
    std::optional<DeviceServices> services;
    std::optional<DeviceCommands> commands;
    std::optional<DeviceAgent> agent;
};

TEST_F(DeviceAgentServiceTest, KeepsPollingThroughGarbageAndDroppedAnswers) {
    // The first polls get garbage twice (each followed by a one-second pause), then dropped
    // connections (an "Offline" round and the first back-off of 5 seconds).
    service.addFault({{"path", "/device/commands"},
                      {"status", 200},
                      {"body", "<html>not json</html>"},
                      {"content_type", "text/html"},
                      {"times", 2}});
    // (The transport tries a dropped reused connection once more by itself: drop twice.)
    service.addFault({{"path", "/device/commands"}, {"drop", true}, {"times", 2}});
    const std::string device = startAgent();
    service.control("POST", "/_dev/device/commands",
                    json{{"device", device},
                         {"id", "c1"},
                         {"kind", "clipboard_set"},
                         {"args", {{"text", "after the faults"}}}});
    auto posted = results(1);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]["id"], "c1");
    EXPECT_EQ(posted[0]["output"], "clipboard set (16 characters)");
    EXPECT_EQ(clipboard.text, "after the faults");
    std::map<std::string, int> notes;
    for (const auto& r : service.requests("route=/device/commands")) ++notes[r.value("note", "")];
    EXPECT_EQ(notes["fault"], 2);
    EXPECT_EQ(notes["fault: dropped"], 2);
    const auto sleeps = clock.sleeps();
    ASSERT_GE(sleeps.size(), 3u);
    EXPECT_EQ(std::vector<double>(sleeps.begin(), sleeps.begin() + 3),
              (std::vector<double>{1, 1, 5}));
}

TEST_F(DeviceAgentServiceTest, ResultRefusedOnceIsPostedAgain) {
    const std::string device = startAgent();
    service.addFault({{"path", "/device/result"}, {"status", 503}, {"times", 1}});
    clipboard.text = "clip";
    service.control("POST", "/_dev/device/commands",
                    json{{"device", device}, {"id", "c2"}, {"kind", "clipboard_get"}});
    auto posted = results(1);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]["id"], "c2");
    EXPECT_EQ(posted[0]["output"], "clip");
    EXPECT_EQ(service.requests("route=/device/result&method=POST").size(), 2u);
    const auto sleeps = clock.sleeps();
    EXPECT_NE(std::find(sleeps.begin(), sleeps.end(), DeviceAgent::resultRetryPause), sleeps.end());
}

}  // namespace
