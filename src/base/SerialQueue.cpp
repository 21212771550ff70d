/*
 * Feeds one worker thread from a mutex-guarded FIFO. Posting appends and wakes the worker, which
 * takes items from the front until it is stopped and the FIFO is empty.
 */
#include "base/SerialQueue.h"

#include <cstdlib>

#include "base/Log.h"

namespace zuroru::base {

// worker_ is the last member, so the mutex and FIFO exist before the thread starts and are
// destroyed after it is joined.
SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)), worker_([this](std::stop_token stop) { run(stop); }) {}

SerialQueue::~SerialQueue() {
    worker_.request_stop();
    wake_.notify_all();
}

void SerialQueue::post(Work work) {
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void SerialQueue::offQueue(const std::string& label, const CallSite& where) {
    log(LogLevel::Error, "",
        std::string(where.function) + " must run on the queue " + label + " (" + where.file + ":" +
            std::to_string(where.line) + ")");
    std::abort();
}

void SerialQueue::run(std::stop_token stop) {
    for (;;) {
        Work next;
        {
            std::unique_lock lock(mutex_);
            // After a stop this returns at once but still reports waiting items: with three left,
            // all three run before the loop ends.
            wake_.wait(lock, stop, [this] { return !items_.empty(); });
            if (items_.empty()) return;  // stopped with nothing left to do
            next = std::move(items_.front());
            items_.pop_front();
        }
        // Run unlocked, so an item may post more work.
        next();
    }
}

}  // namespace zuroru::base
