#pragma once
// Every platform service as a test double, handed to the objects under test by their
// constructors. The main queue is manual and the clock virtual: tests drain the one and read
// the other's sleeps.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "base/ManualMainQueue.h"
#include "base/NotificationCenter.h"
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

// Keeps secrets in a map and logs each call ("lookup", "remove", "store <secret>"). While
// held, a call waits (like a locked or slow keyring) until released.
class FakeSecretStore : public platform::SecretStore {
  public:
    std::optional<std::string> lookup(const std::string& service,
                                      const std::string& account) override {
        std::unique_lock lock(mutex);
        enter(lock, "lookup");
        auto it = items.find({service, account});
        if (it == items.end()) return std::nullopt;
        return it->second;
    }
    void remove(const std::string& service, const std::string& account) override {
        std::unique_lock lock(mutex);
        enter(lock, "remove");
        items.erase({service, account});
    }
    bool store(const std::string& service, const std::string& account,
               const std::string& secret) override {
        std::unique_lock lock(mutex);
        enter(lock, "store " + secret);
        if (!available) return false;
        items[{service, account}] = secret;
        return true;
    }

    void hold() {
        std::lock_guard lock(mutex);
        held = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            held = false;
        }
        changed.notify_all();
    }
    // Waits (at most a generous deadline) until `count` calls have begun; false if they did not.
    bool waitForCalls(size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30),
                                [&] { return calls.size() >= count; });
    }
    std::vector<std::string> callLog() {
        std::lock_guard lock(mutex);
        return calls;
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool available = true;
    bool held = false;
    std::vector<std::string> calls;
    std::map<std::pair<std::string, std::string>, std::string> items;

  private:
    void enter(std::unique_lock<std::mutex>& lock, std::string call) {
        calls.push_back(std::move(call));
        changed.notify_all();
        changed.wait(lock, [this] { return !held; });
    }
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
    base::NotificationCenter center;  // where the parts announce their changes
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
