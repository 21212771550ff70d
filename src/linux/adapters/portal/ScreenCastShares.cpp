#include "linux/adapters/portal/ScreenCastShares.h"

namespace zuroru::adapters {

void ScreenCastShares::put(const std::string& app, std::shared_ptr<ScreenCastShare> share) {
    if (!share) return remove(app);
    std::lock_guard lock(mutex_);
    // The one replaced goes when the caller's copy does, not under the lock.
    std::swap(shares_[app], share);
}

void ScreenCastShares::remove(const std::string& app) {
    std::shared_ptr<ScreenCastShare> gone;  // released after the lock
    std::lock_guard lock(mutex_);
    if (auto found = shares_.find(app); found != shares_.end()) {
        gone = std::move(found->second);
        shares_.erase(found);
    }
}

std::shared_ptr<ScreenCastShare> ScreenCastShares::of(const std::string& app) const {
    std::lock_guard lock(mutex_);
    auto found = shares_.find(app);
    return found != shares_.end() ? found->second : nullptr;
}

std::optional<ScreenCastShares::Entry> ScreenCastShares::byNode(uint32_t node) const {
    std::lock_guard lock(mutex_);
    for (const auto& [app, share] : shares_)
        for (const auto& stream : share->streams())
            if (stream.node == node) return Entry{app, share};
    return std::nullopt;
}

std::vector<ScreenCastShares::Entry> ScreenCastShares::all() const {
    std::lock_guard lock(mutex_);
    std::vector<Entry> out;
    for (const auto& [app, share] : shares_) out.push_back({app, share});
    return out;
}

}  // namespace zuroru::adapters
