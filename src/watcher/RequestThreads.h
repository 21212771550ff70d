#pragma once
// Threads for blocking requests that belong to one owner: each piece of work runs on its own
// thread with a stop token; destroying the set requests stop and waits for every thread, so
// no request outlives its owner (and the services it uses) when the application quits.
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

class RequestThreads {
  public:
    using Work = std::function<void(std::stop_token)>;

    RequestThreads() = default;
    RequestThreads(const RequestThreads&) = delete;
    RequestThreads& operator=(const RequestThreads&) = delete;
    ~RequestThreads();  // requests stop and joins

    // Starts `work` on a new thread; threads that have finished are joined first.
    void run(Work work);
    // Waits for every thread started so far to finish, without asking them to stop.
    void join();
    size_t running();

  private:
    struct Entry {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void joinFinished();

    std::mutex mutex_;
    std::list<Entry> threads_;
};
