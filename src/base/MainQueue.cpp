/*
 * Closes the queue and keeps the set of threads waiting on it. One mutex guards both the flag and
 * the set, so a waiter is either in the set that close() takes or refused by enlist().
 */
#include "base/MainQueue.h"

namespace zuroru::base {

void MainQueue::close() {
    std::set<std::shared_ptr<Waiter>> waiters;
    {
        std::lock_guard lock(closeMutex_);
        if (closed_) return;
        closed_ = true;
        waiters.swap(waiters_);
    }
    dropPending();
    // Abandoned outside closeMutex_, which a woken thread needs for leave().
    for (const auto& waiter : waiters) waiter->abandon();
}

bool MainQueue::isClosed() const {
    std::lock_guard lock(closeMutex_);
    return closed_;
}

bool MainQueue::enlist(const std::shared_ptr<Waiter>& waiter) {
    std::lock_guard lock(closeMutex_);
    if (closed_) return false;
    waiters_.insert(waiter);
    return true;
}

void MainQueue::leave(const std::shared_ptr<Waiter>& waiter) {
    std::lock_guard lock(closeMutex_);
    waiters_.erase(waiter);
}

}  // namespace zuroru::base
