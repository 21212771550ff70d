#pragma once
// Synthesised pointer and keyboard events. An event goes either system-wide, as if the user
// made it (to the window under the pointer, or the one with the keyboard focus), or to one
// window only, leaving the stacking alone; how a window can be reached that way depends on
// the window and its toolkit (`reach`). Points are global screen points. Called from one
// thread at a time (the Mac app host's queue). Each call answers false when the event could
// not be delivered (the display refused it, or the window cannot be reached).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuroru::platform {

enum class MouseButton { primary, secondary };

// Modifier flags, as the key tables of the Mac app host write them.
namespace modifier {
inline constexpr uint64_t shift = 0x20000;
inline constexpr uint64_t control = 0x40000;
inline constexpr uint64_t option = 0x80000;    // Alt
inline constexpr uint64_t command = 0x100000;  // Super
}  // namespace modifier

struct KeyEvent {
    int code = 0;        // virtual key code of the ANSI keyboard layout
    uint64_t flags = 0;  // modifier flags held with the key
    std::string text;    // the characters the key types ("": the key's own meaning)
    bool down = true;
};

// How events for one window reach it while it stays where it is.
enum class Reach {
    none,   // they cannot: the window ignores them, or it is not on screen for the keyboard
    focus,  // keys: the keyboard focus is lent to the window for the operation
    sent,   // events are sent to the window alone
};

// The window an operation's system-wide events are for, where it stands and how large it is
// in screen points, and its process. A display that places the pointer in a window's own
// coordinates needs it; one that knows the screen does not.
struct InputAim {
    uint64_t window = 0;
    int64_t pid = 0;
    double x = 0, y = 0, w = 0, h = 0;
    bool operator==(const InputAim&) const = default;
};

// Where the keyboard focus is: the window holding it and that window's process (0 unknown).
struct KeyFocus {
    uint64_t window = 0;
    int64_t pid = 0;
    bool operator==(const KeyFocus&) const = default;
};

class InputSynth {
  public:
    virtual ~InputSynth() = default;
    // Names the window the operation's system-wide events are for, until finish().
    virtual void aim(const InputAim&) {}
    // The answers' word for events posted system-wide (input_via).
    virtual std::string systemWideWord() const { return "hid-front"; }
    // `window` 0 sends system-wide; another window number sends to that window only.
    virtual bool move(double x, double y) = 0;
    virtual bool button(MouseButton button, bool down, double x, double y, int clickNumber,
                        uint64_t window) = 0;
    // Wheel distances in pixels; positive `wheel1` scrolls up, positive `wheel2` left.
    virtual bool wheel(int32_t wheel1, int32_t wheel2, double x, double y, uint64_t window) = 0;
    virtual bool key(const KeyEvent& event, uint64_t window) = 0;
    // Whether keys can type the character (one user-perceived character) at all; one they
    // cannot is for the caller to deliver another way.
    virtual bool canKey(std::string_view /*character*/) { return true; }
    virtual Reach reach(uint64_t window, bool keyboard) = 0;
    // The keyboard focus now; absent when no window holds it or the display cannot be asked.
    // A focus lent for an operation is given back at once when the user presses a key or a
    // button of their own, so it shows where the user's keys go.
    virtual std::optional<KeyFocus> keyFocus() = 0;
    // Ends an operation: releases every key and button still held, gives back a lent keyboard
    // focus and the key codes lent to characters; false when some of that was refused.
    virtual bool finish() = 0;
};

}  // namespace zuroru::platform
