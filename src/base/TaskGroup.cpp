#include "base/TaskGroup.h"

#include <exception>
#include <system_error>

#include "base/Log.h"

namespace zuroru::base {

void runGuarded(const std::string& name, const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        log(LogLevel::Error, "", "ZuroRU: " + name + " job ended with an error: " + e.what());
    } catch (...) {
        log(LogLevel::Error, "", "ZuroRU: " + name + " job ended with an unknown error");
    }
}

TaskGroup::TaskGroup(std::string name) : name_(std::move(name)) {}

TaskGroup::~TaskGroup() {
    requestStop();
    std::list<Job> all;
    {
        std::lock_guard lock(mutex_);
        all.swap(jobs_);
    }
    // The jthreads join as `all` goes.
}

bool TaskGroup::allDone() const {
    for (const auto& job : jobs_)
        if (!job.done) return false;
    return true;
}

void TaskGroup::joinFinished(std::unique_lock<std::mutex>& lock) {
    std::list<Job> finished;
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        auto next = std::next(it);
        if (it->done) finished.splice(finished.end(), jobs_, it);
        it = next;
    }
    lock.unlock();
    finished.clear();  // joins threads that have already returned
    lock.lock();
}

bool TaskGroup::run(Work work) {
    std::unique_lock lock(mutex_);
    joinFinished(lock);
    if (stopped_) return false;
    auto& job = jobs_.emplace_back();
    try {
        // The thread marks its job done under the lock, which is held until it is stored.
        job.thread = std::jthread([this, &job, work = std::move(work)](std::stop_token stop) {
            runGuarded(name_, [&] { work(stop); });
            std::lock_guard done(mutex_);
            job.done = true;
            changed_.notify_all();
        });
    } catch (const std::system_error& e) {
        jobs_.pop_back();
        log(LogLevel::Error, "", "ZuroRU: " + name_ + ": no thread for a job: " + e.what());
        return false;
    }
    return true;
}

void TaskGroup::requestStop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    for (auto& job : jobs_) job.thread.request_stop();
}

bool TaskGroup::stopBy(Deadline deadline) {
    requestStop();
    std::unique_lock lock(mutex_);
    bool ended = changed_.wait_until(lock, deadline, [this] { return allDone(); });
    joinFinished(lock);
    if (!ended)
        log(LogLevel::Error, "",
            "ZuroRU: " + name_ + ": " + std::to_string(jobs_.size()) +
                " background job(s) did not stop in time");
    return ended;
}

void TaskGroup::join() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return allDone(); });
    joinFinished(lock);
}

size_t TaskGroup::running() {
    std::unique_lock lock(mutex_);
    joinFinished(lock);
    size_t count = 0;
    for (const auto& job : jobs_) count += job.done ? 0 : 1;
    return count;
}

bool TaskGroup::stopped() {
    std::lock_guard lock(mutex_);
    return stopped_;
}

}  // namespace zuroru::base
