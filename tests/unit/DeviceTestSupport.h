#pragma once
// A fake platform for the device agent: a bundle, a signed-in token, acting allowed or not, and
// a scripted service that answers by server path.
#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>

#include "base/Url.h"
#include "core/AppConfig.h"
#include "core/VeskState.h"
#include "device/DeviceAgent.h"
#include "device/DeviceCommands.h"
#include "fakes/FakeServer.h"

namespace zuroru {

namespace devicetest {

inline platform::HttpResponse reply(int status,
                                    const nlohmann::json& body = nlohmann::json::object()) {
    platform::HttpResponse r;
    r.status = status;
    r.body = body.dump();
    return r;
}

// One request as the service saw it.
struct Seen {
    std::string method;
    std::string path;  // the server path behind the relay, with its query
    nlohmann::json body;
    double timeout = 0;
    std::string cookie;
};

class DeviceTest : public testing::Test {
  protected:
    using Server = std::function<platform::HttpResponse(const Seen&)>;

    void SetUp() override {
        fake.bundle.values = {{"VeskBaseURL", "https://vesk.test"},
                              {"CFBundleDisplayName", "Vesk Test"},
                              {"CFBundleShortVersionString", "1.4"},
                              {"CFBundleVersion", "27"}};
        core.emplace(fake);
        signIn();
        fake.preferences.set(VeskState::allowKey, true);
        commands = std::make_unique<DeviceCommands>(
            services(), FileReader::userDenyList(core->config.appID()),
            DeviceTools::Options{DeviceTools::installedShortcutsTool(), g_get_tmp_dir(),
                                 core->config.displayName()});
        fake.http.handler = [this](const platform::HttpRequest& request) {
            Seen seen;
            seen.method = request.method;
            auto url = base::Url::parse(request.url);
            seen.path = url ? url->queryItem("path").value_or("") : "";
            if (request.body) seen.body = nlohmann::json::parse(*request.body);
            seen.timeout = request.timeoutSeconds;
            for (const auto& [name, value] : request.headers)
                if (name == "Cookie") seen.cookie = value;
            Server s;
            {
                std::lock_guard lock(mutex);
                seenRequests.push_back(seen);
                s = server;
            }
            if (!s)
                throw platform::TransportError(platform::TransportError::Kind::Connect,
                                               "no server");
            return s(seen);
        };
    }
    DeviceServices services() {
        return fake.device.services(fake.mainQueue, fake.clock, fake.preferences, core->state,
                                    fake.notifier, core->config.displayName());
    }
    std::unique_ptr<DeviceAgent> makeAgent() {
        return std::make_unique<DeviceAgent>(services(), *commands,
                                             DeviceAgent::veskServer(core->keychain, core->api),
                                             ClientIdentity(fake.bundle));
    }
    VeskState& state() { return core->state; }

    void signIn() { core->keychain.setToken("tok-1"); }
    void signOut() { core->keychain.setToken(std::nullopt); }
    void allowActing(bool allow) { fake.preferences.set(VeskState::allowKey, allow); }

    std::vector<Seen> seen() {
        std::lock_guard lock(mutex);
        return seenRequests;
    }
    // The action log's lines, newest first.
    std::vector<std::pair<std::string, bool>> logLines() {
        fake.mainQueue.drain();
        std::vector<std::pair<std::string, bool>> lines;
        for (const auto& e : core->state.log()) lines.emplace_back(e.text, e.ok);
        return lines;
    }

    fakes::FakePlatform fake;
    // The core and server objects the agent is made from.
    std::optional<fakes::FakeServer> core;
    std::unique_ptr<DeviceCommands> commands;
    std::mutex mutex;
    Server server;
    std::vector<Seen> seenRequests;
};

}  // namespace devicetest

}  // namespace zuroru
