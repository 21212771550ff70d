#pragma once
// Runs the agent's commands on its task group, at most `limit` at once; the rest wait in
// arrival order. One poll answer of hundreds of commands thus never starts hundreds of threads
// and child processes.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>

#include "base/TaskGroup.h"

namespace zuroru {

class CommandQueue {
  public:
    using Work = std::function<void(std::stop_token)>;

    CommandQueue(base::TaskGroup& group, size_t limit) : group_(group), limit_(limit) {}

    // Queues `work`; false once the group has stopped (the work is dropped).
    bool add(Work work);
    // Waits until every queued command has ended.
    void waitIdle();

  private:
    void drain(std::stop_token stop);

    base::TaskGroup& group_;
    const size_t limit_;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<Work> waiting_;
    size_t workers_ = 0;
};

}  // namespace zuroru
