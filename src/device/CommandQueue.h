#pragma once
// Runs the agent's commands on its task group, at most `limit` at once; the rest wait in
// arrival order. One poll answer of hundreds of commands thus never starts hundreds of threads
// and child processes.
//
// The workers are started as commands need them (never more than `limit`) and then stay,
// waiting for the next command until the group stops: a command that arrives when a worker is
// free starts at once, without the cost of a new thread.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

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
    // Runs `work` on the calling thread at once, when a free worker is there to take over `job`
    // (the caller's own, such as a poll loop) in exchange: the work starts without waiting for
    // a worker to wake, and the calling thread then serves as a worker until the group stops.
    // Returns false, leaving `work` to the caller, when no worker is free; true once this
    // thread's service has ended. Only from a thread of the group, with its stop token.
    bool runInExchangeFor(Work& work, Work job, std::stop_token stop);
    // Waits until every queued command has ended.
    void waitIdle();

  private:
    void serve(std::stop_token stop);
    void runGuarded(Work& work, std::stop_token stop);
    // Free workers that no waiting command or handed-over job has claimed.
    size_t unclaimed() const { return free_ - std::min(free_, waiting_.size() + (job_ ? 1 : 0)); }

    base::TaskGroup& group_;
    const size_t limit_;
    std::mutex mutex_;
    std::condition_variable_any arrived_;
    std::condition_variable idle_;
    std::deque<Work> waiting_;
    Work job_;                 // handed over by runInExchangeFor, taken before any command
    std::thread::id jobFrom_;  // the thread that handed it over, never the one to take it
    size_t workers_ = 0;       // started and not yet ended
    size_t free_ = 0;          // of those, waiting for a command
    size_t running_ = 0;       // of those, running one
    bool stopped_ = false;     // the group stopped, or the queue is going
};

}  // namespace zuroru
