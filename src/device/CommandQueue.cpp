#include "device/CommandQueue.h"

#include <exception>

#include "base/Log.h"

namespace zuroru {

CommandQueue::~CommandQueue() {
    std::unique_lock lock(mutex_);
    stopped_ = true;
    waiting_.clear();
    arrived_.notify_all();
    idle_.wait(lock, [this] { return workers_ == 0; });
}

bool CommandQueue::add(Work work) {
    std::unique_lock lock(mutex_);
    if (stopped_) return false;
    const bool taken = unclaimed() > 0;
    waiting_.push_back(std::move(work));
    // A free worker takes it, unless the free ones are already claimed by earlier commands;
    // with all `limit_` workers busy it waits in turn.
    if (taken || workers_ >= limit_) {
        arrived_.notify_one();
        return true;
    }
    ++workers_;
    lock.unlock();
    if (group_.run([this](std::stop_token stop) { serve(stop); })) return true;
    const bool groupStopped = group_.stopped();
    lock.lock();
    --workers_;
    if (workers_ > 0) return true;  // a running worker takes it in turn
    stopped_ = stopped_ || groupStopped;
    waiting_.clear();  // nobody would ever take it
    idle_.notify_all();
    return false;
}

bool CommandQueue::runInExchangeFor(Work& work, Work job, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (stopped_ || unclaimed() == 0) return false;
    job_ = std::move(job);
    jobFrom_ = std::this_thread::get_id();
    ++workers_;  // this thread, in place of the worker that takes the job
    ++running_;
    arrived_.notify_all();
    lock.unlock();
    runGuarded(work, stop);
    lock.lock();
    --running_;
    idle_.notify_all();
    lock.unlock();
    serve(stop);
    return true;
}

void CommandQueue::runGuarded(Work& work, std::stop_token stop) {
    try {
        work(stop);
    } catch (const std::exception& e) {  // commands never throw; a slip must not stop the queue
        base::log(base::LogLevel::Error, "", std::string("device command: ") + e.what());
    }
    work = nullptr;  // what the command holds goes before the queue counts it ended
}

// One worker: runs the oldest waiting command, then waits for the next, until the group stops;
// or takes over a job handed to it and leaves the workers.
void CommandQueue::serve(std::stop_token stop) {
    const auto self = std::this_thread::get_id();
    auto jobForMe = [&] { return job_ && jobFrom_ != self; };
    std::unique_lock lock(mutex_);
    while (true) {
        ++free_;
        arrived_.wait(lock, stop, [&] { return !waiting_.empty() || jobForMe() || stopped_; });
        --free_;
        if (stop.stop_requested() || stopped_) break;
        if (jobForMe()) {
            Work job = std::move(job_);
            job_ = nullptr;
            --workers_;
            idle_.notify_all();
            lock.unlock();
            job(stop);
            return;
        }
        Work work = std::move(waiting_.front());
        waiting_.pop_front();
        ++running_;
        lock.unlock();
        runGuarded(work, stop);
        lock.lock();
        --running_;
        idle_.notify_all();
    }
    stopped_ = true;
    waiting_.clear();  // never started: dropped with the agent
    --workers_;
    idle_.notify_all();
}

void CommandQueue::waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0 && (waiting_.empty() || workers_ == 0); });
}

}  // namespace zuroru
