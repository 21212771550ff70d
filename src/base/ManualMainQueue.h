#pragma once
// A main queue for tests: nothing runs until the test drains it. Delayed work becomes due when
// the attached clock's time passes its deadline. Once closed it holds and runs nothing.
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Clock.h"
#include "base/MainQueue.h"

namespace zuroru::base {

class ManualMainQueue : public MainQueue {
  public:
    explicit ManualMainQueue(Clock* clock = nullptr);
    ~ManualMainQueue() override { close(); }

    void post(Work work) override;
    void postDelayed(std::chrono::milliseconds delay, Work work) override;
    bool isMainThread() const override { return std::this_thread::get_id() == owner_; }

    // Runs every ready item, including items posted while draining. Returns how many ran.
    size_t drain();
    // Advances the attached virtual clock to the next delayed deadline and drains.
    bool runNextDelayed();
    size_t pendingDelayed() const;

  protected:
    void dropPending() override;

  private:
    struct Delayed {
        Clock::TimePoint due;
        uint64_t order;
        Work work;
    };
    mutable std::mutex mutex_;
    std::deque<Work> ready_;
    std::vector<Delayed> delayed_;
    uint64_t order_ = 0;
    bool dropping_ = false;  // closed: new work is dropped
    Clock* clock_;
    std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace zuroru::base
