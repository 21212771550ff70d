#pragma once
// The session token, kept only in the platform's secret store (one item: service name +
// account "vesk_session"). Every read goes to the store; every write announces
// `veskAuthChanged` on the main thread. Safe from any thread.
#include <atomic>
#include <optional>
#include <string>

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

    Keychain(platform::SecretStore& store, base::MainQueue& mainQueue, std::string serviceName);

    // The token, or absent when signed out, unreadable, empty or not UTF-8.
    std::optional<std::string> token() const;
    // Replaces or removes the item (absent or "" removes), then posts `veskAuthChanged`. A
    // replacement that fails leaves the stored token as it was.
    void setToken(const std::optional<std::string>& value);

    // True when the last write of a token could not be stored (no secret service, locked or
    // not answering), so a sign-in can tell the user why it did not stick.
    bool lastWriteFailed() const { return writeFailed_.load(); }

    const std::string& serviceName() const { return serviceName_; }
    // The secret-store service name: the bundle's `VeskKeychainService` when usable, else the
    // application identifier followed by ".app.session".
    static std::string serviceName(const platform::BundleInfo& bundle, const AppConfig& config);

  private:
    platform::SecretStore& store_;
    base::MainQueue& mainQueue_;
    const std::string serviceName_;
    std::atomic<bool> writeFailed_{false};
};

}  // namespace zuroru
