#pragma once
// The process groups of the children this application started that are still running (each
// child leads its own group). At quit they are all ended, so no child outlives the application:
// the terminate signal first, the kill signal to groups still there after a grace period.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace zuroru::adapters {

class ChildGroups {
  public:
    using Deadline = std::chrono::steady_clock::time_point;

    // Records a started child's group. False once ending has begun: the caller ends the child.
    bool add(pid_t group);
    // The child has ended (call before reaping it, so its id cannot have been reused).
    void remove(pid_t group);
    // False once ending has begun: start no more children.
    bool open();

    // Refuses new children and sends the terminate signal to every recorded group.
    void terminateAll();
    // Waits until every recorded group has been removed; groups still there at `killAt` get the
    // kill signal. True when none was left by `deadline`.
    bool waitUntil(Deadline killAt, Deadline deadline);

    size_t size();

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<pid_t> groups_;
    bool ending_ = false;
};

}  // namespace zuroru::adapters
