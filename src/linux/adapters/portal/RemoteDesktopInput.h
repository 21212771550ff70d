#pragma once
// The input calls of one remote-desktop session of the desktop's portal: the pointer placed in
// a window stream's own coordinates, evdev buttons and keys, wheel axes, keysyms. Each call
// answers false when the session cannot take it (it ended, or the person did not allow that
// device); the portal itself confirms nothing. Any one thread at a time.
#include <cstdint>

namespace zuroru::adapters {

enum class ScrollAxis { horizontal = 0, vertical = 1 };  // the portal's axis numbers

class RemoteDesktopInput {
  public:
    virtual ~RemoteDesktopInput() = default;
    // x and y in the stream's logical coordinates, from its top-left corner.
    virtual bool pointerPosition(uint32_t stream, double x, double y) = 0;
    virtual bool pointerButton(int evdevButton, bool pressed) = 0;
    // Smooth scrolling in pixels, positive down and right; `finish` ends the scroll.
    virtual bool pointerAxis(double dx, double dy, bool finish) = 0;
    // Wheel notches, positive down and right.
    virtual bool pointerAxisDiscrete(ScrollAxis axis, int steps) = 0;
    virtual bool keysym(uint32_t keysym, bool pressed) = 0;
    virtual bool keycode(int evdevCode, bool pressed) = 0;
};

}  // namespace zuroru::adapters
