#pragma once
// A keyboard and a pointer plugged into the headless Wayland session for as long as this
// lives, as a desktop has them. The headless compositor starts with no input device, and a
// seat without a keyboard gives no Wayland client the keyboard focus: no native window is ever
// the active one, and front input, which goes only to a target that has the focus, is rightly
// refused. The devices are the compositor's own virtual ones (zuroru-session-input-devices);
// they go when this ends, so a test that plugs none in sees the seat as it was.
#include <memory>
#include <string>

#include "support/ChildProcess.h"

namespace zuroru::testsupport {

class SessionKeyboard {
  public:
    // Waits up to a minute for the devices; ready() says whether they came.
    SessionKeyboard();
    bool ready() const { return ready_; }
    // A press and release of Shift in the window that has the focus, as a person's key press
    // there; returns once the compositor took it.
    bool tap();
    std::string output() const { return devices_->output(); }

  private:
    std::unique_ptr<ChildProcess> devices_;
    bool ready_ = false;
    int taps_ = 0;
};

}  // namespace zuroru::testsupport
