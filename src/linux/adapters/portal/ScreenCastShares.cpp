/*
 * Keeps the shares by app and passes their frame notifications on to one registry-wide listener.
 * put() hooks frameOf() into a share; replacing, removing or destroying unhooks it, because the
 * hook holds a raw `this`. Lookups hand out shared pointers, so a share found stays alive after
 * the lock is released.
 */
#include "linux/adapters/portal/ScreenCastShares.h"

namespace zuroru::adapters {

// Lock order: a share's own listener lock, then listenerMutex_, then (in the listener) mutex_.
// Nothing here calls into a share while holding mutex_ or listenerMutex_.

ScreenCastShares::~ScreenCastShares() {
    for (auto& entry : all()) entry.share->setFrameListener({});
}

void ScreenCastShares::put(const std::string& app, std::shared_ptr<ScreenCastShare> share) {
    if (!share) return remove(app);
    share->setFrameListener([this](uint32_t node) { frameOf(node); });
    std::shared_ptr<ScreenCastShare> replaced;
    {
        std::lock_guard lock(mutex_);
        // Null for a new app. When the same share is put again, the check below keeps the hook
        // installed just above.
        replaced = std::exchange(shares_[app], share);
    }
    // The one replaced goes when the caller's copy does, not under the lock.
    if (replaced && replaced != share) replaced->setFrameListener({});
}

void ScreenCastShares::remove(const std::string& app) {
    std::shared_ptr<ScreenCastShare> gone;
    {
        std::lock_guard lock(mutex_);
        auto found = shares_.find(app);
        if (found == shares_.end()) return;
        // Moved out so that the hook is cleared after mutex_ is released: clearing it can wait for
        // a running frame callback, which may itself be reading the registry.
        gone = std::move(found->second);
        shares_.erase(found);
    }
    gone->setFrameListener({});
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

void ScreenCastShares::setFrameListener(std::function<void(uint32_t node)> frame) {
    std::lock_guard lock(listenerMutex_);
    frameListener_ = std::move(frame);
}

void ScreenCastShares::frameOf(uint32_t node) {
    // Held through the call, so setFrameListener() returns only once a running listener has
    // finished. A listener that set another would lock this mutex twice.
    std::lock_guard lock(listenerMutex_);
    if (frameListener_) frameListener_(node);
}

}  // namespace zuroru::adapters
