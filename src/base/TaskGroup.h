#pragma once
// The owner of background work: every job runs on a thread the group owns, with a stop token.
// Stopping the group asks every job to stop and waits for them within a bounded time, so no job
// outlives the objects it uses when the application quits. Nothing is ever detached.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace zuroru::base {

class TaskGroup {
  public:
    using Work = std::function<void(std::stop_token)>;

    // `name` appears in the log lines of jobs that end with an exception.
    explicit TaskGroup(std::string name = "tasks");
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;
    ~TaskGroup();  // stop(), then joins whatever is left

    // Starts `work` on a new thread. Once the group has stopped the work is not run and false
    // is returned. An exception leaving `work` is caught and logged.
    bool run(Work work);

    // Asks every job to stop, refuses new ones, and waits up to `timeout` for them to end.
    // Returns false when some job was still running at the deadline (it is joined later, by
    // the destructor).
    bool stop(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Waits for every job started so far, without asking them to stop.
    void join();

    size_t running();
    bool stopped();

  private:
    struct Job {
        std::jthread thread;
        bool done = false;
    };
    void joinFinished(std::unique_lock<std::mutex>& lock);

    std::string name_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::list<Job> jobs_;
    bool stopped_ = false;
};

}  // namespace zuroru::base
