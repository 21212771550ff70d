#pragma once
// One worker thread and a FIFO: work posted here runs one item at a time, in order.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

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
    const std::string& label() const { return label_; }

  private:
    void run(std::stop_token stop);

    std::string label_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Work> items_;
    std::jthread worker_;
};

}  // namespace zuroru::base
