#pragma once
// A clock for tests: sleeping advances time at once and is recorded, so a back-off schedule can
// be asserted exactly without waiting. Safe to share between a test and background tasks.
#include <functional>
#include <mutex>
#include <vector>

#include "base/Clock.h"

namespace zuroru::base {

class VirtualClock : public Clock {
  public:
    VirtualClock();

    TimePoint now() const override;
    WallTime wallNow() const override;
    bool sleepFor(Duration duration, std::stop_token stop) override;

    void advance(Duration by);
    void advanceTo(TimePoint when);
    void setWallNow(WallTime when);
    // Every sleep so far, in seconds, in the order they happened.
    std::vector<double> sleeps() const;
    void clearSleeps();
    // Called (outside the lock) after each sleep, e.g. to stop a loop after N sleeps.
    void onSleep(std::function<void(double seconds)> hook);

  private:
    mutable std::mutex mutex_;
    TimePoint now_;
    WallTime wall_;
    std::vector<double> sleeps_;
    std::function<void(double)> hook_;
};

}  // namespace zuroru::base
