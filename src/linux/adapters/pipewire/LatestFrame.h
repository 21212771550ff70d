#pragma once
// The newest frame of one stream, written by the stream's thread and read by any other.
// Double buffered: the writer converts into a buffer of its own and swaps it in under the
// lock, so once the size is stable no frame allocates, and a reader copies out under the lock.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "linux/adapters/pipewire/StreamPixels.h"
#include "platform/WindowCapture.h"

namespace zuroru::adapters {

class LatestFrame {
  public:
    // The writer's thread: a new buffer's picture becomes the newest frame.
    void put(const PixelView& view, PixelOrder order);
    // The writer's thread, or any once the writer is stopped: no frame follows.
    void end();

    // Any thread: the newest frame and its number (1 for the first buffer, then growing by one
    // a buffer); absent before the first buffer and after the end.
    std::optional<platform::Image> latest(uint64_t* sequence = nullptr) const;
    // Any thread: `read` sees the newest frame in place, under the lock (so briefly: the
    // writer waits for it); false, and no call, when latest() would be absent.
    bool read(const std::function<void(const platform::Image&)>& read) const;
    uint64_t sequence() const;
    // The newest frame's width and height, without copying it; absent as latest() is.
    std::optional<std::pair<int, int>> size() const;
    bool ended() const;

  private:
    mutable std::mutex mutex_;
    platform::Image front_;  // guarded by mutex_
    uint64_t sequence_ = 0;  // guarded by mutex_
    bool ended_ = false;     // guarded by mutex_
    platform::Image back_;   // the writer's own
};

}  // namespace zuroru::adapters
