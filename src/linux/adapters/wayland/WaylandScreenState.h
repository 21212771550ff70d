#pragma once
// The screen's state in a Wayland session: locked as the session's services say, never known
// to be asleep (no client may ask a Wayland compositor for its power state), the application
// in front from the accessibility bus, other windows readable while the desktop's portal
// offers ScreenCast (which app's window is the person's choice, in its share dialog),
// accessibility when the AT-SPI bus answers. Answers are kept a while, since every frame asks;
// any thread.
#include <chrono>
#include <mutex>

#include "linux/adapters/atspi/AtspiApplications.h"
#include "platform/ScreenState.h"

namespace zuroru::adapters {

class WaylandScreenState : public platform::ScreenState {
  public:
    explicit WaylandScreenState(AtspiApplications& apps) : apps_(apps) {}

    platform::ScreenFacts facts() override;
    bool screenRecordingAllowed() override;
    bool accessibilityTrusted() override;

  private:
    using Time = std::chrono::steady_clock::time_point;
    AtspiApplications& apps_;
    std::mutex mutex_;  // guards what follows, never held while the main thread is asked
    Time factsAt_{}, castAt_{}, trustAt_{};
    platform::ScreenFacts facts_;
    bool cast_ = false, trusted_ = false;
};

}  // namespace zuroru::adapters
