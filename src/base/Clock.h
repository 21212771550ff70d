#pragma once
// Time as the logic sees it. Production uses the steady clock and the system's wall clock;
// tests use VirtualClock, which advances instantly and records every sleep.
#include <chrono>
#include <stop_token>

namespace zuroru::base {

class Clock {
  public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;
    using WallTime = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    virtual WallTime wallNow() const = 0;
    // Sleeps for `duration` or until `stop` is requested. Returns false when stopped early.
    virtual bool sleepFor(Duration duration, std::stop_token stop) = 0;
};

class SteadyClock : public Clock {
  public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    WallTime wallNow() const override { return std::chrono::system_clock::now(); }
    bool sleepFor(Duration duration, std::stop_token stop) override;
};

// Seconds as a double, the unit every schedule in the system is written in.
inline Clock::Duration seconds(double s) {
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(s));
}
inline double toSeconds(Clock::Duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace zuroru::base
