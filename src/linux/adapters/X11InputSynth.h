#pragma once
// Synthesised input on X11. System-wide events go through XTest, as the user's own devices
// would make them. Events for one window that stays where it is reach it in one of two ways:
// keys by lending it the keyboard focus while XTest types (the window must be on screen), or
// events sent to the window alone (XSendEvent), which only clients that act on sent events
// take: GTK 3 reads the input devices (XInput 2) and xterm refuses them by default.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "linux/adapters/X11Keyboard.h"
#include "linux/adapters/XcbDisplay.h"
#include "platform/InputSynth.h"

namespace zuroru::adapters {

class X11InputSynth : public platform::InputSynth {
  public:
    explicit X11InputSynth(XcbDisplay& display) : x_(display), keyboard_(display) {}
    ~X11InputSynth() override;

    bool move(double x, double y) override;
    bool button(platform::MouseButton button, bool down, double x, double y, int clickNumber,
                uint64_t window) override;
    bool wheel(int32_t wheel1, int32_t wheel2, double x, double y, uint64_t window) override;
    bool key(const platform::KeyEvent& event, uint64_t window) override;
    platform::Reach reach(uint64_t window, bool keyboard) override;
    void finish() override;

    // Pixels of wheel distance per wheel notch, and the most notches one event sends.
    static constexpr int kPixelsPerNotch = 50;
    static constexpr int kMaxNotches = 100;

  private:
    // A key held down for one KeyEvent: its code and the modifier codes pressed with it.
    struct Held {
        std::vector<xcb_keycode_t> modifiers;
        xcb_keycode_t code = 0;
        uint16_t state = 0;
        xcb_window_t sentTo = 0;  // 0: pressed through XTest
    };
    // The rest runs with the display's lock held.
    bool ready();
    platform::Reach reachLocked(xcb_window_t window, bool keyboard);
    bool viewable(xcb_window_t window);
    bool takesSentEvents(xcb_window_t window);
    bool capsLockOn();
    void fake(uint8_t type, uint8_t detail, int16_t x = 0, int16_t y = 0);
    void lendFocus(xcb_window_t window);
    void sendKey(xcb_window_t window, xcb_keycode_t code, uint16_t state, bool down);
    void sendButton(xcb_window_t window, uint8_t button, bool down, double x, double y);
    std::vector<X11Keyboard::Key> keysFor(const platform::KeyEvent& event);
    void release(Held& held);

    XcbDisplay& x_;
    X11Keyboard keyboard_;
    int xtest_ = 0;  // 0 not asked, 1 present, -1 missing
    bool mapRead_ = false;
    std::map<std::pair<int, std::string>, Held> held_;
    std::set<std::pair<uint8_t, xcb_window_t>> buttons_;
    std::optional<xcb_window_t> focusBefore_;
    xcb_window_t lentTo_ = 0;
};

}  // namespace zuroru::adapters
