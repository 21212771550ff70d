#pragma once
// What pointer and keyboard input share: what an input operation did, bringing a window
// forward and waiting for it, which window is on top at a point, how the display reaches a
// window in the background, and ending an operation with nothing left held.
#include <optional>
#include <string>

#include "desktopapps/AppWindow.h"
#include "desktopapps/Fail.h"
#include "desktopapps/HostContext.h"

namespace zuroru {

// What an input operation did, and how its input went.
struct InputDone {
    bool front = false;         // the target's app ended up in front
    bool raised = false;        // its window was brought forward for it
    std::optional<bool> onTop;  // whether the window came on top at the point (when raised)
    std::optional<std::string> inputVia;
    AppWindow window;               // the target (id 0: its app has no window to list)
    std::optional<ScreenPoint> at;  // where a click went
    std::optional<bool> fallback;   // a click asked to stay inside came forward
    std::optional<size_t> typed;    // characters typed
    bool pidKeys = false;           // keys go to the window alone, where it stands
};

// Ends an input operation however it leaves: nothing stays pressed, a lent focus comes back.
// A refusal then is only logged: the operation's own answer is already decided.
struct Finishing {
    platform::InputSynth& input;
    ~Finishing();
};

class InputTargeting {
  public:
    explicit InputTargeting(HostContext& ctx) : ctx_(ctx) {}

    // Brings the window forward unless its app is in front at `at` (default: its centre), and
    // waits for it to come on top: front, on_top and raised.
    InputDone bringFront(const AppWindow& w, std::optional<ScreenPoint> at);
    // The process of the normal window on top at the point.
    std::optional<int64_t> frontWindowAt(ScreenPoint p);
    // The process of the active window.
    std::optional<int64_t> frontPid();
    // How input reaches the window in the background: "pid-focus" (a lent focus) or "pid"
    // (events sent to it alone); throws (input_via "none") when it cannot.
    std::string reachWord(const AppWindow& w, bool keyboard);
    // Names `w` as the window the operation's system-wide events are for.
    void aim(const AppWindow& w);
    // Throws (input_via "none") unless a window of `w`'s process is on top at the point.
    void requireOnTop(const AppWindow& w, ScreenPoint p, const std::string& stopped,
                      InputSoFar soFar);
    [[noreturn]] static void refused(const std::string& stopped, InputSoFar soFar);

  private:
    HostContext& ctx_;
};

}  // namespace zuroru
