#include "device/CommandQueue.h"

#include <exception>

#include "base/Log.h"

namespace zuroru {

bool CommandQueue::add(Work work) {
    std::unique_lock lock(mutex_);
    waiting_.push_back(std::move(work));
    if (workers_ >= limit_) return true;  // a running worker takes it in turn
    ++workers_;
    lock.unlock();
    if (group_.run([this](std::stop_token stop) { drain(stop); })) return true;
    lock.lock();
    --workers_;
    waiting_.clear();
    idle_.notify_all();
    return false;
}

// One worker: takes the oldest waiting command until none is left or the group stops.
void CommandQueue::drain(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!waiting_.empty() && !stop.stop_requested()) {
        Work work = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        try {
            work(stop);
        } catch (const std::exception& e) {  // commands never throw; a slip must not stop the queue
            base::log(base::LogLevel::Error, "",
                      std::string("ZuroRU: device command: ") + e.what());
        }
        lock.lock();
    }
    if (stop.stop_requested()) waiting_.clear();  // never started: dropped with the agent
    --workers_;
    idle_.notify_all();
}

void CommandQueue::waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return workers_ == 0 && waiting_.empty(); });
}

}  // namespace zuroru
