#pragma once
// The owner of background work: every job runs on a thread the group owns, with a stop token.
// Stopping the group asks every job to stop and waits for them within a bounded time, so no job
// outlives the objects it uses when the application quits. Nothing is ever detached.
//
// The threads are a pool: a thread whose job ended waits a while for the next one, so bursts of
// short jobs (device commands, requests) reuse a few threads instead of starting one each. A job
// never waits for a thread (one is started when none is free), because jobs of a group may wait
// for one another; only the threads kept waiting are bounded.
//
// A job ends by returning; one that blocks must watch its stop token (Clock::sleepFor and the
// HTTP transport take it), or be woken by its owner's stop (a child process ended, a main queue
// closed). An exception leaving a job is caught and logged, never rethrown.
#include <chrono>
#include <condition_variable>
#include <deque>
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

    // How many threads wait for the next job, and for how long, once theirs has ended.
    struct Pool {
        size_t keepIdle = 4;
        std::chrono::milliseconds idleFor = std::chrono::seconds(30);
    };

    // `name` appears in the log lines of jobs that end with an exception.
    explicit TaskGroup(std::string name = "tasks") : TaskGroup(std::move(name), Pool{}) {}
    TaskGroup(std::string name, Pool pool);
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;
    // Asks every job to stop and joins them all, however long that takes.
    ~TaskGroup();

    // Starts `work` now, on a waiting thread of the group or a new one. Returns false, without
    // running it, once the group has been asked to stop (or when no thread could be started;
    // that is logged).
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
    // Threads of the group, running a job or waiting for one.
    size_t threads();
    bool stopped();

  private:
    struct Worker {
        std::thread thread;
        bool ended = false;
    };
    void serve(Worker& self, Work work);
    // Joins the threads that have ended; the lock is let go meanwhile.
    void joinEnded(std::unique_lock<std::mutex>& lock);

    const std::string name_;
    const Pool pool_;
    std::stop_source stop_;
    std::mutex mutex_;
    std::condition_variable changed_;     // a job or a thread ended
    std::condition_variable_any queued_;  // a job for a waiting thread, or the stop
    std::list<Worker> workers_;
    std::deque<Work> waiting_;  // handed to waiting threads, not yet taken
    size_t idle_ = 0;           // waiting threads that no job in `waiting_` has claimed
    size_t jobs_ = 0;           // accepted and not ended
    size_t live_ = 0;           // threads not ended
    bool stopped_ = false;
};

}  // namespace zuroru::base
