#pragma once
// One worker thread and a FIFO: work posted here runs one item at a time, in order. State
// confined to the queue says so with assertCurrent(), checked as the main thread's methods are
// (base/MainThread.h: builds with ZURORU_THREAD_CHECKS stop the program on a call from elsewhere).
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "base/MainThread.h"

namespace zuroru::base {

class SerialQueue {
  public:
    using Work = std::function<void()>;
    explicit SerialQueue(std::string label);
    ~SerialQueue();  // finishes the work already posted, then joins
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(Work work);
    bool isCurrent() const { return std::this_thread::get_id() == worker_.get_id(); }
    void assertCurrent(const char* function = __builtin_FUNCTION(),
                       const char* file = __builtin_FILE(), int line = __builtin_LINE()) const {
        if (threadChecks && !isCurrent()) offQueue(label_, {function, file, line});
    }
    const std::string& label() const { return label_; }

  private:
    // Logs "<function> must run on the queue <label>" and aborts.
    [[noreturn]] static void offQueue(const std::string& label, const CallSite& where);
    void run(std::stop_token stop);

    std::string label_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Work> items_;
    std::jthread worker_;
};

}  // namespace zuroru::base
