/*
 * Pictures are converted into the back buffer without the lock and swapped to the front under it,
 * so readers holding the mutex see whole frames and only one thread at a time may write.
 */
#include "linux/adapters/pipewire/LatestFrame.h"

#include <utility>

namespace zuroru::adapters {

void LatestFrame::put(const PixelView& view, PixelOrder order) {
    const int stride = view.width * 4;
    back_.width = view.width;
    back_.height = view.height;
    back_.stride = stride;
    // Same size as the buffer swapped out two frames ago: resize keeps its memory.
    back_.pixels.resize(size_t(stride) * view.height);
    copyAsBGRX(view, order, back_.pixels.data(), stride);
    std::lock_guard lock(mutex_);
    // A frame converted while end() ran is dropped here, so the front stays empty and the number
    // does not move.
    if (ended_) return;
    std::swap(front_, back_);
    ++sequence_;
}

void LatestFrame::end() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    front_ = {};
}

std::optional<platform::Image> LatestFrame::latest(uint64_t* sequence) const {
    std::lock_guard lock(mutex_);
    // The number is written even when no image is returned, so a caller can still compare it.
    if (sequence) *sequence = sequence_;
    if (ended_ || sequence_ == 0) return std::nullopt;
    return front_;
}

bool LatestFrame::read(const std::function<void(const platform::Image&)>& read) const {
    std::lock_guard lock(mutex_);
    if (ended_ || sequence_ == 0) return false;
    read(front_);
    return true;
}

uint64_t LatestFrame::sequence() const {
    std::lock_guard lock(mutex_);
    return sequence_;
}

std::optional<std::pair<int, int>> LatestFrame::size() const {
    std::lock_guard lock(mutex_);
    if (ended_ || sequence_ == 0) return std::nullopt;
    return std::pair(front_.width, front_.height);
}

bool LatestFrame::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

}  // namespace zuroru::adapters
