#pragma once
// The shares in use, by the app each one shows: written on the main thread (a share started,
// ended or was replaced), read from the host's queue (a frame request names a window's node).
#include <cstdint>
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

    // Replaces the app's share (the one replaced is not closed: its owner decides).
    void put(const std::string& app, std::shared_ptr<ScreenCastShare> share);
    void remove(const std::string& app);
    std::shared_ptr<ScreenCastShare> of(const std::string& app) const;
    // The share with a stream of this node, and its app.
    std::optional<Entry> byNode(uint32_t node) const;
    std::vector<Entry> all() const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<ScreenCastShare>> shares_;  // guarded by mutex_
};

}  // namespace zuroru::adapters
