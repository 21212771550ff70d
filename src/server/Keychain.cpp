#include "server/Keychain.h"

#include "base/Log.h"
#include "base/MainQueue.h"
#include "base/NotificationCenter.h"
#include "base/Utf8.h"
#include "core/AppConfig.h"
#include "core/NotificationNames.h"
#include "platform/BundleInfo.h"
#include "platform/SecretStore.h"

namespace zuroru {

namespace {

std::optional<std::string> usable(std::optional<std::string> value) {
    if (!value || value->empty() || !base::isValidUtf8(*value)) return std::nullopt;
    return value;
}

}  // namespace

Keychain::Keychain(platform::SecretStore& store, base::MainQueue& mainQueue,
                   base::NotificationCenter& center, std::string serviceName,
                   std::chrono::milliseconds wait)
    : store_(store),
      mainQueue_(mainQueue),
      center_(center),
      serviceName_(std::move(serviceName)),
      wait_(wait) {
    if (!threads_.run([this](std::stop_token) { load(); })) load();
}

std::string Keychain::serviceName(const platform::BundleInfo& bundle, const AppConfig& config) {
    if (auto name = bundle.usableString("VeskKeychainService")) return *name;
    return config.appID() + ".app.session";
}

void Keychain::load() {
    auto value = usable(store_.lookup(serviceName_, account));
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard lock(mutex_);
        // A write while the store was being read is newer than what was read.
        if (!isKnown_) token_ = std::move(value);
        waiting = becameKnown();
    }
    known_.notify_all();
    for (auto& then : waiting) mainQueue_.runOrPost(std::move(then));
}

std::vector<std::function<void()>> Keychain::becameKnown() {
    isKnown_ = true;
    return std::exchange(whenLoaded_, {});
}

std::optional<std::string> Keychain::token() const {
    std::unique_lock lock(mutex_);
    if (!known_.wait_for(lock, wait_, [this] { return isKnown_; })) {
        base::log(base::LogLevel::Error, "",
                  "the session token is still being read from the keyring");
    }
    return token_;
}

void Keychain::whenLoaded(std::function<void()> then) const {
    {
        std::lock_guard lock(mutex_);
        if (!isKnown_) {
            whenLoaded_.push_back(std::move(then));
            return;
        }
    }
    mainQueue_.runOrPost(std::move(then));
}

void Keychain::setToken(const std::optional<std::string>& value, Stored stored) {
    // A token that could not be read back (empty, not UTF-8) is no token.
    std::optional<std::string> token = usable(value);
    std::vector<std::function<void()>> waiting;
    bool startWriter = false;
    {
        std::lock_guard lock(mutex_);
        token_ = token;
        waiting = becameKnown();
        if (!pending_) pending_.emplace();
        pending_->value = std::move(token);
        if (stored) pending_->stored.push_back(std::move(stored));
        startWriter = !std::exchange(writing_, true);
    }
    known_.notify_all();
    for (auto& then : waiting) mainQueue_.runOrPost(std::move(then));
    // Once the threads are stopped (quitting), the write is done here rather than lost.
    if (startWriter && !threads_.run([this](std::stop_token) { writeBehind(); })) writeBehind();
    mainQueue_.runOrPost([&center = center_] { center.post(veskAuthChanged); });
}

void Keychain::writeBehind() {
    for (;;) {
        Pending next;
        {
            std::lock_guard lock(mutex_);
            if (!pending_) {
                writing_ = false;
                return;
            }
            next = std::move(*pending_);
            pending_.reset();
        }
        bool stored = write(next.value);
        for (auto& tell : next.stored) mainQueue_.runOrPost([tell, stored] { tell(stored); });
    }
}

bool Keychain::write(const std::optional<std::string>& value) {
    // A store replaces the item: removing first would leave the user signed out whenever the
    // store then fails (a locked or slow keyring).
    if (!value) {
        store_.remove(serviceName_, account);
        return true;
    }
    bool stored = store_.store(serviceName_, account, *value);
    bool failedBefore = writeFailed_.exchange(!stored);
    // Once per run of failures: the reason is the same each time. Never log the token.
    if (!stored && !failedBefore) {
        base::log(base::LogLevel::Error, "",
                  "the session token could not be stored: no secret service "
                  "(keyring) is available or it did not answer");
    }
    return stored;
}

}  // namespace zuroru
