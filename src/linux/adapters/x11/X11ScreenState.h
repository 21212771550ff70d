#pragma once
// The screen's state on an X11 desktop: locked (logind's LockedHint of this session, else the
// session's screensaver), asleep (DPMS, where the server has it), the application of the
// active window; window capture is allowed on X11 (not under Wayland), accessibility when the
// AT-SPI bus answers. Answers are kept for a second, since every frame asks.
#include <chrono>
#include <mutex>

#include "linux/adapters/x11/X11DesktopWindows.h"
#include "platform/ScreenState.h"

namespace zuroru::adapters {

class X11ScreenState : public platform::ScreenState {
  public:
    X11ScreenState(XcbDisplay& display, X11DesktopWindows& windows)
        : x_(display), windows_(windows) {}

    platform::ScreenFacts facts() override;
    bool screenRecordingAllowed() override;
    bool accessibilityTrusted() override;

  private:
    bool locked();
    bool asleep();

    XcbDisplay& x_;
    X11DesktopWindows& windows_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point factsAt_{}, trustAt_{};
    platform::ScreenFacts facts_;
    bool trusted_ = false;
};

}  // namespace zuroru::adapters
