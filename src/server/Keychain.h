#pragma once
// The session token, kept only in the platform's secret store (one item: service name +
// account "vesk_session"). Every read goes to the store; every write announces
// `veskAuthChanged` on the main thread. Safe from any thread.
#include <optional>
#include <string>

namespace zuroru {

namespace platform {
class BundleInfo;
}

class Keychain {
  public:
    static constexpr const char* account = "vesk_session";

    // The token, or absent when signed out, unreadable, empty or not UTF-8.
    static std::optional<std::string> token();
    // Replaces or removes the item (absent or "" removes), then posts `veskAuthChanged`. A
    // replacement that fails leaves the stored token as it was.
    static void setToken(const std::optional<std::string>& value);

    // True when the last write of a token could not be stored (no secret service, locked or
    // not answering), so a sign-in can tell the user why it did not stick.
    static bool lastWriteFailed();

    // The secret-store service name: the bundle's `VeskKeychainService` when usable, else the
    // application identifier followed by ".app.session". Computed once.
    static const std::string& serviceName();
    static std::string serviceName(const platform::BundleInfo& bundle);

    // Forgets the computed service name and the failure memory (tests install other bundles).
    static void resetForTesting();
};

}  // namespace zuroru
