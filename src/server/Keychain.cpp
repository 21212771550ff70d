#include "server/Keychain.h"

#include "base/Log.h"
#include "base/MainQueue.h"
#include "base/NotificationCenter.h"
#include "base/Utf8.h"
#include "core/AppConfig.h"
#include "platform/BundleInfo.h"
#include "platform/SecretStore.h"

namespace zuroru {

Keychain::Keychain(platform::SecretStore& store, base::MainQueue& mainQueue,
                   std::string serviceName)
    : store_(store), mainQueue_(mainQueue), serviceName_(std::move(serviceName)) {}

std::string Keychain::serviceName(const platform::BundleInfo& bundle, const AppConfig& config) {
    if (auto name = bundle.usableString("VeskKeychainService")) return *name;
    return config.appID() + ".app.session";
}

std::optional<std::string> Keychain::token() const {
    auto value = store_.lookup(serviceName_, account);
    if (!value || value->empty() || !base::isValidUtf8(*value)) return std::nullopt;
    return value;
}

void Keychain::setToken(const std::optional<std::string>& value) {
    // A store replaces the item: removing first would leave the user signed out whenever the
    // store then fails (a locked or slow keyring).
    if (!value || value->empty()) store_.remove(serviceName_, account);
    if (value && !value->empty()) {
        bool stored = store_.store(serviceName_, account, *value);
        bool failedBefore = writeFailed_.exchange(!stored);
        // Once per run of failures: the reason is the same each time. Never log the token.
        if (!stored && !failedBefore) {
            base::log(base::LogLevel::Error, "",
                      "ZuroRU: the session token could not be stored: no secret service "
                      "(keyring) is available or it did not answer");
        }
    }
    mainQueue_.runOrPost(
        [] { base::NotificationCenter::defaultCenter().post(base::veskAuthChanged); });
}

}  // namespace zuroru
