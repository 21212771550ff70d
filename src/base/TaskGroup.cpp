#include "base/TaskGroup.h"

#include <exception>

#include "base/Log.h"

namespace zuroru::base {

TaskGroup::TaskGroup(std::string name) : name_(std::move(name)) {}

TaskGroup::~TaskGroup() {
    stop(std::chrono::milliseconds(0));
    std::list<Job> all;
    {
        std::lock_guard lock(mutex_);
        all.swap(jobs_);
    }
    // The jthreads join as `all` goes.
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
    if (stopped_) return false;
    joinFinished(lock);
    if (stopped_) return false;
    auto& job = jobs_.emplace_back();
    job.thread = std::jthread([this, &job, work = std::move(work)](std::stop_token stop) {
        try {
            work(stop);
        } catch (const std::exception& e) {
            log(LogLevel::Error, "", "ZuroRU: " + name_ + " job ended with an error: " + e.what());
        } catch (...) {
            log(LogLevel::Error, "", "ZuroRU: " + name_ + " job ended with an unknown error");
        }
        std::lock_guard done(mutex_);
        job.done = true;
        changed_.notify_all();
    });
    return true;
}

bool TaskGroup::stop(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    stopped_ = true;
    for (auto& job : jobs_) job.thread.request_stop();
    bool allDone = changed_.wait_for(lock, timeout, [this] {
        for (const auto& job : jobs_)
            if (!job.done) return false;
        return true;
    });
    joinFinished(lock);
    if (!allDone)
        log(LogLevel::Error, "", "ZuroRU: " + name_ + ": background work did not stop in time");
    return allDone;
}

void TaskGroup::join() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] {
        for (const auto& job : jobs_)
            if (!job.done) return false;
        return true;
    });
    joinFinished(lock);
}

size_t TaskGroup::running() {
    std::unique_lock lock(mutex_);
    joinFinished(lock);
    return jobs_.size();
}

bool TaskGroup::stopped() {
    std::lock_guard lock(mutex_);
    return stopped_;
}

}  // namespace zuroru::base
