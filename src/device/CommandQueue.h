#pragma once
// Runs the agent's commands on its task group, at most `limit` at once; the rest wait in
// arrival order. One poll answer of hundreds of commands thus never starts hundreds of threads
// and child processes.
//
// The workers are started as commands need them (never more than `limit`) and then stay,
// waiting for the next command until the group stops: a command that arrives when a worker is
// free starts at once, without the cost of a new thread.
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
    // Ends the free workers and waits for the busy ones (stop the group first to end those).
    ~CommandQueue();
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    // Queues `work`; false once the group has stopped (the work is dropped).
    bool add(Work work);
    // Waits until every queued command has ended.
    void waitIdle();

  private:
    void serve(std::stop_token stop);

    base::TaskGroup& group_;
    const size_t limit_;
    std::mutex mutex_;
    std::condition_variable_any arrived_;
    std::condition_variable idle_;
    std::deque<Work> waiting_;
    size_t workers_ = 0;    // started and not yet ended
    size_t free_ = 0;       // of those, waiting for a command
    size_t running_ = 0;    // of those, running one
    bool stopped_ = false;  // the group stopped, or the queue is going
};

}  // namespace zuroru
