#pragma once
// Background work on its own thread that can be cancelled. Sleeps inside the work go through
// Clock::sleepFor with the task's stop token, so cancelling wakes them at once. An exception
// leaving the work is caught and logged. For many jobs with one owner, see TaskGroup.
#include <functional>
#include <stop_token>
#include <thread>

namespace zuroru::base {

class Task {
  public:
    using Work = std::function<void(std::stop_token)>;
    Task() = default;
    explicit Task(Work work);
    Task(Task&&) = default;
    Task& operator=(Task&&) = default;
    ~Task() = default;  // requests stop and joins

    void cancel() { thread_.request_stop(); }
    bool running() const { return thread_.joinable(); }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

    // Fire-and-forget work that lives as long as the process needs it: the thread is detached,
    // so it must only touch objects that outlive it (process-wide services).
    static void detached(std::function<void()> work);

  private:
    std::jthread thread_;
};

}  // namespace zuroru::base
