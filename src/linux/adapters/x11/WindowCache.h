#pragma once
// Facts remembered per X window. The X server hands a destroyed window's id to a new window
// (of another client) sooner or later, so an entry also holds the process it was learnt for:
// the same id with another process is a new window and is learnt afresh. Entries of windows
// that left the window list are dropped, so the memory stays the size of the list.
#include <cstdint>
#include <map>
#include <utility>

namespace zuroru::adapters {

template <class Value>
class WindowCache {
  public:
    // The value learnt for the window while process `pid` owned it; null when there is none.
    Value* find(uint64_t window, int64_t pid) {
        auto it = entries_.find(window);
        if (it == entries_.end() || it->second.first != pid) return nullptr;
        return &it->second.second;
    }
    // Remembers a value for the window and its process, replacing what another process left.
    Value& put(uint64_t window, int64_t pid, Value value) {
        auto& entry = entries_[window];
        entry = {pid, std::move(value)};
        return entry.second;
    }
    void erase(uint64_t window) { entries_.erase(window); }
    // Keeps only the windows `listed(id)` answers true for.
    template <class Listed>
    void keepOnly(Listed listed) {
        std::erase_if(entries_, [&](const auto& entry) { return !listed(entry.first); });
    }
    size_t size() const { return entries_.size(); }

  private:
    std::map<uint64_t, std::pair<int64_t, Value>> entries_;  // window -> (process, value)
};

}  // namespace zuroru::adapters
