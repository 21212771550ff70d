#pragma once
// Keyboard input: choosing the receiving window and whether it comes forward, typing text
// character by character, and one named key with modifiers.
#include <string>

#include "desktopapps/AppLibrary.h"
#include "desktopapps/AppWindows.h"
#include "desktopapps/HostContext.h"
#include "desktopapps/InputTargeting.h"
#include "desktopapps/RouteRequests.h"

namespace zuroru {

class KeyboardInput {
  public:
    KeyboardInput(HostContext& ctx, AppLibrary& library, AppWindows& windows,
                  InputTargeting& targeting)
        : ctx_(ctx), library_(library), windows_(windows), targeting_(targeting) {}

    InputDone typeText(const TypeRequest& request, InputMode mode);
    InputDone key(const KeyRequest& request, InputMode mode);

  private:
    // The target: the process, its window (id 0 when it has none) and what targeting did.
    struct KeyTarget {
        int64_t pid = 0;
        AppWindow window;
        InputDone done;
    };
    KeyTarget keyTarget(const std::string& bundle, int64_t window, bool inside);
    // The way one operation's keys go: to `window` (0: system-wide), lent or sent, for the
    // target's process and window.
    struct KeyPath {
        int64_t pid = 0;
        uint64_t targetWindow = 0, window = 0;
        bool lends = false, sent = false;
        bool pressed = false;  // a key went down (a lent focus is lent from then on)
    };
    KeyPath keyPath(const KeyTarget& t, uint64_t window);
    // Whether the keys' path still ends at the target: the keyboard focus is on the target
    // window or another window of its process (events sent to the window need no focus).
    bool focusOnTarget(const KeyPath& path);
    // Presses and lets go of one key, first checking the focus; throws, naming `stopped` and
    // carrying `soFar`, when the focus left the target or the display refused the key.
    void press(KeyPath& path, const platform::KeyEvent& down, base::Clock::Duration held,
               base::Clock::Duration after, const std::string& stopped, InputSoFar soFar);

    HostContext& ctx_;
    AppLibrary& library_;
    AppWindows& windows_;
    InputTargeting& targeting_;
};

}  // namespace zuroru
