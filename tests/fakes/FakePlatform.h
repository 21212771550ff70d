#pragma once
// Every platform service as a test double, handed to the objects under test by their
// constructors. The main queue is manual and the clock virtual: tests drain the one and read
// the other's sleeps.
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "base/ManualMainQueue.h"
#include "base/VirtualClock.h"
#include "fakes/FakeDevice.h"
#include "platform/MemoryPreferences.h"

namespace zuroru {

namespace fakes {

class FakeBundle : public platform::BundleInfo {
  public:
    std::optional<nlohmann::json> value(const std::string& key) const override {
        if (!values.contains(key)) return std::nullopt;
        return values.at(key);
    }
    nlohmann::json values = nlohmann::json::object();
};

class FakeNotifier : public platform::Notifier {
  public:
    void requestPermission() override { ++permissionRequests; }
    void deliver(const platform::UserNotification& n) override {
        std::lock_guard lock(mutex);
        delivered.push_back(n);
    }
    void setClickHandler(ClickHandler handler) override { onClick = std::move(handler); }

    std::mutex mutex;
    int permissionRequests = 0;
    std::vector<platform::UserNotification> delivered;
    ClickHandler onClick;
};

class FakeBadge : public platform::DockBadge {
  public:
    void setBadge(const std::optional<std::string>& text) override { badge = text; }
    std::optional<std::string> badge;
};

class FakeSecretStore : public platform::SecretStore {
  public:
    std::optional<std::string> lookup(const std::string& service,
                                      const std::string& account) override {
        std::lock_guard lock(mutex);
        auto it = items.find({service, account});
        if (it == items.end()) return std::nullopt;
        return it->second;
    }
    void remove(const std::string& service, const std::string& account) override {
        std::lock_guard lock(mutex);
        items.erase({service, account});
    }
    bool store(const std::string& service, const std::string& account,
               const std::string& secret) override {
        std::lock_guard lock(mutex);
        if (!available) return false;
        items[{service, account}] = secret;
        return true;
    }
    std::mutex mutex;
    bool available = true;
    std::map<std::pair<std::string, std::string>, std::string> items;
};

// Answers each request with `handler` and records it.
class FakeHttpTransport : public platform::HttpTransport {
  public:
    using Handler = std::function<platform::HttpResponse(const platform::HttpRequest&)>;
    platform::HttpResponse send(const platform::HttpRequest& request, std::stop_token) override {
        Handler h;
        {
            std::lock_guard lock(mutex);
            requests.push_back(request);
            h = handler;
        }
        if (!h)
            throw platform::TransportError(platform::TransportError::Kind::Connect, "no handler");
        return h(request);
    }
    std::vector<platform::HttpRequest> recorded() {
        std::lock_guard lock(mutex);
        return requests;
    }
    std::mutex mutex;
    Handler handler;
    std::vector<platform::HttpRequest> requests;
};

struct FakePlatform {
    FakePlatform() : mainQueue(&clock) {}

    base::VirtualClock clock;
    base::ManualMainQueue mainQueue;
    platform::MemoryPreferences preferences;
    FakeBundle bundle;
    FakeNotifier notifier;
    FakeBadge badge;
    FakeSecretStore secrets;
    FakeHttpTransport http;
    FakeDevice device;
};

}  // namespace fakes

}  // namespace zuroru
