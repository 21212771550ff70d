/*
 * Keeps a monotonic and a wall time under one mutex that move together when a caller sleeps or
 * advances, while setWallNow shifts the wall time alone.
 */
#include "base/VirtualClock.h"

namespace zuroru::base {

VirtualClock::VirtualClock()
    : now_(TimePoint{} + std::chrono::hours(1)),
      wall_(std::chrono::system_clock::from_time_t(1'800'000'000)) {}

Clock::TimePoint VirtualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

Clock::WallTime VirtualClock::wallNow() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

bool VirtualClock::sleepFor(Duration duration, std::stop_token stop) {
    // A stop requested beforehand leaves the time and the record of sleeps untouched.
    if (stop.stop_requested()) return false;
    std::function<void(double)> hook;
    {
        std::lock_guard lock(mutex_);
        now_ += duration;
        wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(duration);
        sleeps_.push_back(toSeconds(duration));
        // Copied under the lock and called after its release, so the hook may call this clock
        // without deadlocking on the non-recursive mutex.
        hook = hook_;
    }
    if (hook) hook(toSeconds(duration));
    // The hook may have requested the stop; the sleep then returns false although the time has
    // moved.
    return !stop.stop_requested();
}

void VirtualClock::advance(Duration by) {
    std::lock_guard lock(mutex_);
    now_ += by;
    wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
}

void VirtualClock::advanceTo(TimePoint when) {
    std::lock_guard lock(mutex_);
    // A time already reached is ignored, so this call cannot turn the clock back.
    if (when <= now_) return;
    wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(when - now_);
    now_ = when;
}

void VirtualClock::setWallNow(WallTime when) {
    std::lock_guard lock(mutex_);
    wall_ = when;
}

std::vector<double> VirtualClock::sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

void VirtualClock::clearSleeps() {
    std::lock_guard lock(mutex_);
    sleeps_.clear();
}

void VirtualClock::onSleep(std::function<void(double)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

}  // namespace zuroru::base
