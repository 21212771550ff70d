/*
 * Holds posted work in two stores, a FIFO of ready items and a list of delayed ones, until a
 * caller drains them on its own thread. Draining picks one item at a time under the lock and runs
 * it unlocked. Closing empties both stores and turns later posts away.
 */
#include "base/ManualMainQueue.h"

#include <algorithm>

#include "base/VirtualClock.h"

namespace zuroru::base {

ManualMainQueue::ManualMainQueue(Clock* clock) : clock_(clock) {}

void ManualMainQueue::post(Work work) {
    std::lock_guard lock(mutex_);  // a dropped `work` goes after the lock is released
    if (dropping_) return;
    ready_.push_back(std::move(work));
}

void ManualMainQueue::postDelayed(std::chrono::milliseconds delay, Work work) {
    std::lock_guard lock(mutex_);
    if (dropping_) return;
    // Without a clock the deadline is the delay counted from a zero time point, so items still
    // compare by delay.
    auto now = clock_ ? clock_->now() : Clock::TimePoint{};
    delayed_.push_back({now + delay, order_++, std::move(work)});
}

size_t ManualMainQueue::drain() {
    size_t ran = 0;
    for (;;) {
        Work next;
        {
            std::lock_guard lock(mutex_);
            auto now = clock_ ? clock_->now() : Clock::TimePoint::min();
            // Earliest deadline first; for equal deadlines the one posted first, by its order
            // number.
            auto due = std::min_element(delayed_.begin(), delayed_.end(), [](auto& a, auto& b) {
                return a.due < b.due || (a.due == b.due && a.order < b.order);
            });
            // Ready work goes before delayed work, even when a deadline has already passed.
            if (!ready_.empty()) {
                next = std::move(ready_.front());
                ready_.pop_front();
            } else if (clock_ && due != delayed_.end() && due->due <= now) {
                next = std::move(due->work);
                delayed_.erase(due);
            } else {
                return ran;
            }
        }
        // Run without the lock, so the item may itself post; the next turn of the loop finds what
        // it added.
        next();
        ++ran;
    }
}

bool ManualMainQueue::runNextDelayed() {
    Clock::TimePoint due;
    {
        std::lock_guard lock(mutex_);
        if (delayed_.empty()) return false;
        due = std::min_element(delayed_.begin(), delayed_.end(), [](auto& a, auto& b) {
                  return a.due < b.due;
              })->due;
    }
    // With no clock or another kind of clock the cast gives null and time is not moved, so drain()
    // runs just what is ready or already due.
    if (auto* virtualClock = dynamic_cast<VirtualClock*>(clock_)) virtualClock->advanceTo(due);
    drain();
    return true;
}

void ManualMainQueue::dropPending() {
    std::deque<Work> ready;  // destroyed after the lock is released
    std::vector<Delayed> delayed;
    std::lock_guard lock(mutex_);
    // Set under the same lock as the swaps, so a concurrent post either lands in what is dropped
    // here or is refused.
    dropping_ = true;
    ready.swap(ready_);
    delayed.swap(delayed_);
}

size_t ManualMainQueue::pendingDelayed() const {
    std::lock_guard lock(mutex_);
    return delayed_.size();
}

}  // namespace zuroru::base
