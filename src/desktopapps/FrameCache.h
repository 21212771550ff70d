#pragma once
// The newest frame of each window with the window's change count when it was captured: while
// the count stays, the window shows what the frame shows, and the frame is answered again.
// And which windows a page watches live (asks for their frames less than a second apart), so
// that their changes are captured before the next request comes.
#include <cstdint>
#include <map>
#include <optional>

#include "base/Clock.h"
#include "desktopapps/AppWindow.h"

namespace zuroru {

class FrameCache {
  public:
    // What a frame was made for: another size or quality is another frame.
    struct Key {
        uint64_t id = 0;
        double ww = 0, wh = 0;  // the window's size in points
        int fw = 0, fh = 0;
        double quality = 0;
        bool operator==(const Key&) const = default;
    };
    static constexpr auto kLiveGap = std::chrono::seconds(1);
    static constexpr size_t kMostKept = 16;

    struct Kept {
        const CapturedFrame* frame;
        uint64_t changes;  // the window's count when it was captured
        bool waiting;      // captured ahead, and no request has had it yet
    };
    // The kept frame for `key`, whatever the window's count now.
    std::optional<Kept> kept(const Key& key) const;
    // The frame to answer a request for `key` with, the window's count being `changes`: the
    // kept one while the count is still its own, or one captured ahead that no request has
    // had yet (it shows a change newer than any frame answered, and is only as old as its
    // capture). Null when the window needs a capture.
    const CapturedFrame* take(const Key& key, uint64_t changes);
    // `ahead`: captured ahead of a request, waiting for it.
    void put(const Key& key, uint64_t changes, const CapturedFrame& frame, bool ahead = false);

    // A page asked for a frame of the window at `now`.
    void asked(const Key& key, base::Clock::TimePoint now);
    // The key of the window's last request while a page watches it live (its last two
    // requests, and the last one and now, less than kLiveGap apart); absent otherwise.
    std::optional<Key> live(uint64_t id, base::Clock::TimePoint now) const;
    // Forgets the windows `keep` says no to (those that left the window list).
    template <class Keep>
    void keepOnly(Keep keep) {
        std::erase_if(entries_, [&](const auto& e) { return !keep(e.first); });
    }
    size_t size() const { return entries_.size(); }

  private:
    struct Entry {
        std::optional<Key> key;  // of the kept frame
        uint64_t changes = 0;
        bool waiting = false;
        CapturedFrame frame;
        std::optional<Key> lastAsked;
        base::Clock::TimePoint askedAt{};
        std::optional<base::Clock::TimePoint> askedBefore;
    };
    Entry& entry(uint64_t id);

    std::map<uint64_t, Entry> entries_;
};

}  // namespace zuroru
