#pragma once
// The session token, kept in the platform's secret store (one item: service name + account
// "vesk_session") and in memory. The store can be slow or locked (each of its calls may take
// seconds), so it is never asked on the caller's thread: the token is read once, on a thread of
// this object's own, when it is made; writes change the memory copy at once, announce
// `veskAuthChanged` on the main thread and are written to the store behind, in order, the
// latest value winning. Stopping `threads()` writes what is still pending before it ends.
// Safe from any thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/NotificationCenter.h"
#include "base/TaskGroup.h"

namespace zuroru {

namespace base {
class MainQueue;
}
namespace platform {
class BundleInfo;
class SecretStore;
}  // namespace platform
class AppConfig;

class Keychain {
  public:
    static constexpr const char* account = "vesk_session";
    // How long token() waits for the first read of the store (which bounds its own calls).
    static constexpr std::chrono::milliseconds loadWait{10000};
    // Told on the main thread whether the store holds the value written (or a later one).
    using Stored = std::function<void(bool stored)>;

    // Starts reading the stored token. `wait` is token()'s bound (tests shorten it).
    // `center` hears veskAuthChanged.
    Keychain(platform::SecretStore& store, base::MainQueue& mainQueue,
             base::NotificationCenter& center, std::string serviceName,
             std::chrono::milliseconds wait = loadWait);
    Keychain(const Keychain&) = delete;
    Keychain& operator=(const Keychain&) = delete;

    // The token, or absent when signed out, unreadable, empty or not UTF-8. Until the first
    // read has ended (or a write has set the token) it waits for it, at most `loadWait`:
    // callers on the main thread that may run that early use whenLoaded() instead.
    std::optional<std::string> token() const;
    // Runs `then` on the main thread once token() answers without waiting: at once when it
    // already does.
    void whenLoaded(std::function<void()> then) const;

    // Replaces or removes the token (absent, "" or not UTF-8 removes) at once, posts
    // `veskAuthChanged`, and writes it to the store behind. A replacement replaces the stored item;
    // one that fails leaves the stored token as it was and keeps the new one in memory for this
    // run.
    void setToken(const std::optional<std::string>& value, Stored stored = nullptr);

    // True when the last write of a token could not be stored (no secret service, locked or
    // not answering), so a sign-in can tell the user why it will not last.
    bool lastWriteFailed() const { return writeFailed_.load(); }

    // The read and the writes behind. Stopping it refuses new threads but ends only once the
    // pending write is in the store (each store call is bounded); a write after that is done
    // on the writer's thread.
    base::TaskGroup& threads() { return threads_; }

    const std::string& serviceName() const { return serviceName_; }
    // The secret-store service name: the bundle's `VeskKeychainService` when usable, else the
    // application identifier followed by ".app.session".
    static std::string serviceName(const platform::BundleInfo& bundle, const AppConfig& config);

  private:
    struct Pending {
        std::optional<std::string> value;
        std::vector<Stored> stored;
    };
    void load();
    void writeBehind();
    bool write(const std::optional<std::string>& value);
    // With mutex_ held: the token is known from now on; returns the callbacks that waited.
    std::vector<std::function<void()>> becameKnown();

    platform::SecretStore& store_;
    base::MainQueue& mainQueue_;
    base::NotificationCenter& center_;
    const std::string serviceName_;
    const std::chrono::milliseconds wait_;
    mutable std::mutex mutex_;
    mutable std::condition_variable known_;
    std::optional<std::string> token_;
    bool isKnown_ = false;  // read, or set by a write before the read ended
    mutable std::vector<std::function<void()>> whenLoaded_;
    std::optional<Pending> pending_;
    bool writing_ = false;  // a writer is taking pending_ until it finds it empty
    std::atomic<bool> writeFailed_{false};
    base::TaskGroup threads_{"keychain"};  // last: stopped and joined before the rest goes
};

}  // namespace zuroru
