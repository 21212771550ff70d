/*
 * Runs jobs on threads that may linger for reuse. A new job goes to an idle thread if one is free,
 * else to a new one; a thread that finishes a job waits for another within the pool's limits, then
 * marks itself ended. Ended threads are joined later by whichever call next sweeps the list. One
 * mutex guards the list, the job queue and the counters: jobs_ counts accepted jobs not yet
 * finished, live_ the threads still serving.
 */
#include "base/TaskGroup.h"

#include <exception>
#include <system_error>

#include "base/Log.h"

namespace zuroru::base {

void runGuarded(const std::string& name, const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        log(LogLevel::Error, "", name + " job ended with an error: " + e.what());
    } catch (...) {
        log(LogLevel::Error, "", name + " job ended with an unknown error");
    }
}

TaskGroup::TaskGroup(std::string name, Pool pool) : name_(std::move(name)), pool_(pool) {}

TaskGroup::~TaskGroup() {
    requestStop();
    std::list<Worker> all;
    {
        std::lock_guard lock(mutex_);
        all.swap(workers_);
    }
    // Joined without the lock, because each thread needs it to finish its job's accounting.
    // Swapping a std::list leaves its elements in place, so the references the threads hold stay
    // valid.
    for (auto& worker : all) worker.thread.join();
}

// Needs the lock held and gives it up while joining, so callers must read shared state after this
// call, not before.
void TaskGroup::joinEnded(std::unique_lock<std::mutex>& lock) {
    std::list<Worker> ended;
    for (auto it = workers_.begin(); it != workers_.end();) {
        auto next = std::next(it);
        if (it->ended) ended.splice(ended.end(), workers_, it);
        it = next;
    }
    lock.unlock();
    for (auto& worker : ended) worker.thread.join();  // threads that have already returned
    lock.lock();
}

bool TaskGroup::run(Work work) {
    std::unique_lock lock(mutex_);
    joinEnded(lock);
    if (stopped_) return false;
    if (idle_ > 0) {
        // The caller claims the idle thread here, not the thread on waking. With idle_ at 1, two
        // quick calls cannot both count on it: the first takes it to 0 and the second starts a new
        // thread.
        --idle_;
        waiting_.push_back(std::move(work));
        ++jobs_;
        queued_.notify_one();
        return true;
    }
    auto& worker = workers_.emplace_back();
    try {
        // The thread marks itself ended under the lock, which is held until it is stored.
        worker.thread = std::thread(
            [this, &worker, work = std::move(work)]() mutable { serve(worker, std::move(work)); });
    } catch (const std::system_error& e) {
        workers_.pop_back();
        log(LogLevel::Error, "", name_ + ": no thread for a job: " + e.what());
        return false;
    }
    ++jobs_;
    ++live_;
    return true;
}

void TaskGroup::serve(Worker& self, Work work) {
    const std::stop_token stop = stop_.get_token();
    std::unique_lock lock(mutex_);
    for (;;) {
        lock.unlock();
        runGuarded(name_, [&] { work(stop); });
        work = nullptr;  // what the job holds goes before it counts as ended
        lock.lock();
        --jobs_;
        changed_.notify_all();
        if (stopped_ || idle_ >= pool_.keepIdle) break;
        ++idle_;
        // The result is whether a job is waiting, so one claimed just as the time runs out or a
        // stop arrives is still taken, and idle_ was already lowered for it.
        if (!queued_.wait_for(lock, stop, pool_.idleFor, [this] { return !waiting_.empty(); })) {
            --idle_;  // timed out or stopped with no job claimed for this thread
            break;
        }
        work = std::move(waiting_.front());
        waiting_.pop_front();
    }
    // From here a sweep may join this thread, so it touches nothing of the group after releasing
    // the lock.
    self.ended = true;
    --live_;
    changed_.notify_all();
}

void TaskGroup::requestStop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    // Stop callbacks registered by jobs run inside this call with the lock held, so they must not
    // call back into the group.
    stop_.request_stop();
    queued_.notify_all();
}

bool TaskGroup::stopBy(Deadline deadline) {
    requestStop();
    std::unique_lock lock(mutex_);
    // Waits for threads, not just jobs, to end; the stop also wakes the idle ones, so they leave
    // too.
    bool ended = changed_.wait_until(lock, deadline, [this] { return live_ == 0; });
    joinEnded(lock);
    if (!ended)
        log(LogLevel::Error, "",
            name_ + ": " + std::to_string(jobs_) + " background job(s) did not stop in time");
    return ended;
}

// Waits for the jobs without stopping the group, so idle threads may remain. A job must not call
// this on its own group: it counts in jobs_ and would wait for itself.
void TaskGroup::join() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return jobs_ == 0; });
    joinEnded(lock);
}

size_t TaskGroup::running() {
    std::unique_lock lock(mutex_);
    joinEnded(lock);
    return jobs_;
}

size_t TaskGroup::threads() {
    std::unique_lock lock(mutex_);
    joinEnded(lock);
    return live_;
}

bool TaskGroup::stopped() {
    std::lock_guard lock(mutex_);
    return stopped_;
}

}  // namespace zuroru::base
