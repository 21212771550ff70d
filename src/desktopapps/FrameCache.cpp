/*
 * Holds one entry per window id, with two separate records in it: the last frame put and the times
 * of the last two requests. put() and asked() create entries and may push another window out;
 * kept(), take() and live() never create one. The pointers handed out lead into the map, so they
 * serve only until that window's next put() or until its entry is erased.
 */
#include "desktopapps/FrameCache.h"

#include <algorithm>

namespace zuroru {

FrameCache::Entry& FrameCache::entry(uint64_t id) {
    if (!entries_.contains(id) && entries_.size() >= kMostKept) {
        // The window asked about longest ago makes room.
        auto oldest = std::min_element(entries_.begin(), entries_.end(), [](auto& a, auto& b) {
            return a.second.askedAt < b.second.askedAt;
        });
        // A 17th id erases one of the 16 and loses its frame and its request times together.
        entries_.erase(oldest);
    }
    return entries_[id];
}

std::optional<FrameCache::Kept> FrameCache::kept(const Key& key) const {
    auto it = entries_.find(key.id);
    if (it == entries_.end() || it->second.key != key) return std::nullopt;
    return Kept{&it->second.frame, it->second.changes, it->second.waiting};
}

const CapturedFrame* FrameCache::take(const Key& key, uint64_t changes) {
    auto it = entries_.find(key.id);
    if (it == entries_.end() || it->second.key != key) return nullptr;
    Entry& e = it->second;
    // Put ahead at count 7 with the window now at 9, the frame is still answered once; the next
    // request at 9 gets null.
    if (e.changes != changes && !e.waiting) return nullptr;
    e.waiting = false;
    return &e.frame;
}

void FrameCache::put(const Key& key, uint64_t changes, const CapturedFrame& frame, bool ahead) {
    Entry& e = entry(key.id);
    e.key = key;
    e.changes = changes;
    e.waiting = ahead;
    e.frame = frame;
}

void FrameCache::asked(const Key& key, base::Clock::TimePoint now) {
    Entry& e = entry(key.id);
    // The first request leaves askedBefore empty, so live() needs two.
    if (e.lastAsked) e.askedBefore = e.askedAt;
    e.askedAt = now;
    e.lastAsked = key;
}

std::optional<FrameCache::Key> FrameCache::live(uint64_t id, base::Clock::TimePoint now) const {
    auto it = entries_.find(id);
    if (it == entries_.end() || !it->second.lastAsked) return std::nullopt;
    const Entry& e = it->second;
    // Requests at 0.0 s and 0.6 s keep the window live until just before 1.6 s.
    if (!e.askedBefore || e.askedAt - *e.askedBefore >= kLiveGap || now - e.askedAt >= kLiveGap)
        return std::nullopt;
    return e.lastAsked;
}

}  // namespace zuroru
