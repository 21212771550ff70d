#pragma once
// The state of the user's screen and the permissions of this process. Any thread.
#include <string>

namespace zuroru::platform {

struct ScreenFacts {
    bool locked = false;
    bool asleep = false;
    std::string front;      // desktop-file id of the active window's application, or ""
    std::string frontName;  // its name, or ""
};

class ScreenState {
  public:
    virtual ~ScreenState() = default;
    virtual ScreenFacts facts() = 0;
    // Whether this process may read other applications' windows (true on X11).
    virtual bool screenRecordingAllowed() = 0;
    // Whether the accessibility services can be reached.
    virtual bool accessibilityTrusted() = 0;
    // Asks for the permissions that are missing (no-op where none can be asked).
    virtual void requestPermissions() = 0;
};

}  // namespace zuroru::platform
