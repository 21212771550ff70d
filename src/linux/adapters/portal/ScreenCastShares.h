#pragma once
// The shares in use, by the app each one shows: written on the main thread (a share started,
// ended or was replaced), read from the host's queue (a frame request names a window's node).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "linux/adapters/portal/ScreenCastShare.h"

namespace zuroru::adapters {

class ScreenCastShares {
  public:
    struct Entry {
        std::string app;
        std::shared_ptr<ScreenCastShare> share;
    };

    ScreenCastShares() = default;
    ~ScreenCastShares();
    ScreenCastShares(const ScreenCastShares&) = delete;
    ScreenCastShares& operator=(const ScreenCastShares&) = delete;

    // Replaces the app's share (the one replaced is not closed: its owner decides).
    void put(const std::string& app, std::shared_ptr<ScreenCastShare> share);
    void remove(const std::string& app);
    std::shared_ptr<ScreenCastShare> of(const std::string& app) const;
    // The share with a stream of this node, and its app.
    std::optional<Entry> byNode(uint32_t node) const;
    std::vector<Entry> all() const;
    // `frame` runs with a node after each new frame of any share put here, on that share's
    // thread; never after a later call returns, nor for a share once it is removed. It may
    // read the registry, but not set the listener.
    void setFrameListener(std::function<void(uint32_t node)> frame);

  private:
    void frameOf(uint32_t node);

    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<ScreenCastShare>> shares_;  // guarded by mutex_
    std::mutex listenerMutex_;
    std::function<void(uint32_t)> frameListener_;  // guarded by listenerMutex_
};

}  // namespace zuroru::adapters
