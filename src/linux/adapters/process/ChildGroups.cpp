/*
 * Tracks running child groups under one mutex and ends them in two stages: terminateAll() closes
 * the set to newcomers and signals it, then waitUntil() waits for remove() calls to empty it.
 */
#include "linux/adapters/process/ChildGroups.h"

#include <signal.h>

namespace zuroru::adapters {

namespace {

void signalAll(const std::set<pid_t>& groups, int sig) {
    for (pid_t group : groups) {
        kill(-group, sig);
        kill(group, sig);  // in case the child has not yet made its group
    }
}

}  // namespace

bool ChildGroups::add(pid_t group) {
    std::lock_guard lock(mutex_);
    if (ending_) return false;
    groups_.insert(group);
    return true;
}

void ChildGroups::remove(pid_t group) {
    std::lock_guard lock(mutex_);
    if (groups_.erase(group)) changed_.notify_all();
}

bool ChildGroups::open() {
    std::lock_guard lock(mutex_);
    return !ending_;
}

void ChildGroups::terminateAll() {
    std::lock_guard lock(mutex_);
    // Set under the same lock as the signalling, so a child is either recorded in time to be
    // signalled or refused by add().
    ending_ = true;
    signalAll(groups_, SIGTERM);
}

bool ChildGroups::waitUntil(Deadline killAt, Deadline deadline) {
    std::unique_lock lock(mutex_);
    auto empty = [this] { return groups_.empty(); };
    // The kill is skipped if the set empties first, or if killAt is not before the deadline.
    if (killAt < deadline && !changed_.wait_until(lock, killAt, empty)) signalAll(groups_, SIGKILL);
    return changed_.wait_until(lock, deadline, empty);
}

size_t ChildGroups::size() {
    std::lock_guard lock(mutex_);
    return groups_.size();
}

}  // namespace zuroru::adapters
