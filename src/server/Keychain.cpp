#include "server/Keychain.h"

#include <atomic>
#include <mutex>

#include "base/Log.h"
#include "base/NotificationCenter.h"
#include "base/Utf8.h"
#include "core/AppConfig.h"
#include "platform/Platform.h"

namespace zuroru {

namespace {

std::mutex nameMutex;
std::optional<std::string> cachedName;
std::atomic<bool> writeFailed{false};

platform::SecretStore& store() {
    return *platform::services().secrets;
}

}  // namespace

std::string Keychain::serviceName(const platform::BundleInfo& bundle) {
    if (auto name = bundle.usableString("VeskKeychainService")) return *name;
    return AppConfig::appID() + ".app.session";
}

const std::string& Keychain::serviceName() {
    std::lock_guard lock(nameMutex);
    if (!cachedName) cachedName = serviceName(platform::bundle());
    return *cachedName;
}

std::optional<std::string> Keychain::token() {
    auto value = store().lookup(serviceName(), account);
    if (!value || value->empty() || !base::isValidUtf8(*value)) return std::nullopt;
    return value;
}

void Keychain::setToken(const std::optional<std::string>& value) {
    const auto& service = serviceName();
    // A store replaces the item: removing first would leave the user signed out whenever the
    // store then fails (a locked or slow keyring).
    if (!value || value->empty()) store().remove(service, account);
    if (value && !value->empty()) {
        bool stored = store().store(service, account, *value);
        bool failedBefore = writeFailed.exchange(!stored);
        // Once per run of failures: the reason is the same each time. Never log the token.
        if (!stored && !failedBefore) {
            base::log(base::LogLevel::Error, "",
                      "ZuroRU: the session token could not be stored: no secret service "
                      "(keyring) is available or it did not answer");
        }
    }
    platform::mainQueue().runOrPost(
        [] { base::NotificationCenter::defaultCenter().post(base::veskAuthChanged); });
}

bool Keychain::lastWriteFailed() {
    return writeFailed.load();
}

void Keychain::resetForTesting() {
    std::lock_guard lock(nameMutex);
    cachedName.reset();
    writeFailed = false;
}

}  // namespace zuroru
