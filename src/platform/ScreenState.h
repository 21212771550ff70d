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
    // Whether the session lets this process read other applications' windows at all (an X11
    // session). Which apps the page may see is the person's choice (DesktopAppConsent).
    virtual bool screenRecordingAllowed() = 0;
    // Whether the accessibility services can be reached.
    virtual bool accessibilityTrusted() = 0;
};

}  // namespace zuroru::platform
