#pragma once
// The owner of background work: every job runs on a thread the group owns, with a stop token.
// Stopping the group asks every job to stop and waits for them within a bounded time, so no job
// outlives the objects it uses when the application quits. Nothing is ever detached.
//
// A job ends by returning; one that blocks must watch its stop token (Clock::sleepFor and the
// HTTP transport take it), or be woken by its owner's stop (a child process ended, a main queue
// closed). An exception leaving a job is caught and logged, never rethrown.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace zuroru::base {

// Runs `work`, logging an exception that leaves it as "<name> job ended with an error: ...".
// The root of every thread.
void runGuarded(const std::string& name, const std::function<void()>& work);

class TaskGroup {
  public:
    using Work = std::function<void(std::stop_token)>;
    using Deadline = std::chrono::steady_clock::time_point;

    // `name` appears in the log lines of jobs that end with an exception.
    explicit TaskGroup(std::string name = "tasks");
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;
    // Asks every job to stop and joins them all, however long that takes.
    ~TaskGroup();

    // Starts `work` on a new thread. Returns false, without running it, once the group has been
    // asked to stop (or when no thread could be started; that is logged).
    bool run(Work work);

    // Refuses new jobs and asks every running job to stop; returns at once.
    void requestStop();
    // requestStop(), then waits until every job has ended or `deadline` passes. Returns false
    // (and logs) when a job was still running then; the destructor joins it later. Not from a
    // job of this group.
    bool stopBy(Deadline deadline);
    bool stop(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        return stopBy(std::chrono::steady_clock::now() + timeout);
    }

    // Waits for every job started so far, without asking them to stop.
    void join();

    // Jobs that have not ended yet.
    size_t running();
    bool stopped();

  private:
    struct Job {
        std::jthread thread;
        bool done = false;
    };
    bool allDone() const;  // with mutex_ held
    void joinFinished(std::unique_lock<std::mutex>& lock);

    std::string name_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::list<Job> jobs_;
    bool stopped_ = false;
};

}  // namespace zuroru::base
