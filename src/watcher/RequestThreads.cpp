/*
 * Keeps each thread beside a flag that its work sets on returning, in a list guarded by one mutex.
 * Entries are moved out under the lock and joined after it is released, so a slow thread never
 * holds up other callers at the mutex.
 */
#include "watcher/RequestThreads.h"

#include <atomic>

RequestThreads::~RequestThreads() {
    std::list<Entry> all;
    {
        std::lock_guard lock(mutex_);
        all.swap(threads_);
    }
    // All are asked to stop before the first join, so they wind down together instead of one after
    // another.
    for (auto& e : all) e.thread.request_stop();
    // The jthreads join as `all` goes.
}

void RequestThreads::joinFinished() {
    std::list<Entry> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = threads_.begin(); it != threads_.end();) {
            auto next = std::next(it);
            if (it->done->load()) finished.splice(finished.end(), threads_, it);
            it = next;
        }
    }
}

void RequestThreads::run(Work work) {
    joinFinished();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread([work = std::move(work), done](std::stop_token stop) {
        work(stop);
        done->store(true);
    });
    std::lock_guard lock(mutex_);
    threads_.push_back({std::move(thread), std::move(done)});
}

void RequestThreads::join() {
    std::list<Entry> all;
    {
        std::lock_guard lock(mutex_);
        all.swap(threads_);
    }
    for (auto& e : all) e.thread.join();
}

size_t RequestThreads::running() {
    joinFinished();
    std::lock_guard lock(mutex_);
    return threads_.size();
}
