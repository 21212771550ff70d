#pragma once
// Preferences held in memory, guarded by a mutex. The file-backed store builds on it; unit
// tests use it directly.
#include <map>
#include <mutex>

#include "platform/Preferences.h"

namespace zuroru::platform {

class MemoryPreferences : public Preferences {
  public:
    std::optional<PrefValue> value(const std::string& key) const override {
        std::lock_guard lock(mutex_);
        auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }
    void set(const std::string& key, PrefValue value) override {
        std::lock_guard lock(mutex_);
        values_[key] = std::move(value);
    }
    void remove(const std::string& key) override {
        std::lock_guard lock(mutex_);
        values_.erase(key);
    }

  protected:
    mutable std::mutex mutex_;
    std::map<std::string, PrefValue> values_;
};

}  // namespace zuroru::platform
