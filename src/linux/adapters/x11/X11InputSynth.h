#pragma once
// Synthesised input on X11. System-wide events go through XTest, as the user's own devices
// would make them. Events for one window that stays where it is reach it in one of two ways:
// keys by lending it the keyboard focus while XTest types (the window must be on screen), or
// events sent to the window alone (XSendEvent), which only clients that act on sent events
// take: GTK 3 reads the input devices (XInput 2) and xterm refuses them by default. Every
// request is checked, so an event the server refused is reported as not delivered. A lent
// focus goes back as soon as the user holds down a key or a button of their own (seen at each
// call), and the key codes lent to characters go back when the operation ends, once clients
// have had the time to read them.
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/Clock.h"
#include "linux/adapters/x11/X11Keyboard.h"
#include "linux/adapters/x11/XcbDisplay.h"
#include "platform/InputSynth.h"

namespace zuroru::adapters {

class X11InputSynth : public platform::InputSynth {
  public:
    // `clock` times the pause before lent key codes are given back.
    X11InputSynth(XcbDisplay& display, base::Clock& clock)
        : x_(display), clock_(clock), keyboard_(display) {}
    ~X11InputSynth() override;

    bool move(double x, double y) override;
    bool button(platform::MouseButton button, bool down, double x, double y, int clickNumber,
                uint64_t window) override;
    bool wheel(int32_t wheel1, int32_t wheel2, double x, double y, uint64_t window) override;
    bool key(const platform::KeyEvent& event, uint64_t window) override;
    platform::Reach reach(uint64_t window, bool keyboard) override;
    std::optional<platform::KeyFocus> keyFocus() override;
    bool finish() override;

    // Pixels of wheel distance per wheel notch, and the most notches one event sends.
    static constexpr int kPixelsPerNotch = 50;
    static constexpr int kMaxNotches = 100;
    // How long a lent key code stays mapped after the operation: a client translates a key
    // event with the map it reads when it handles the event, which may come a little later.
    static constexpr auto kLentCodePause = std::chrono::milliseconds(250);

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
    // Whether every request made since the last call was carried out.
    bool delivered();
    void lendFocus(xcb_window_t window);
    // Gives back the lent focus when the user pressed a key or a button of their own.
    void noticeUser();
    void giveBackFocus();
    void sendKey(xcb_window_t window, xcb_keycode_t code, uint16_t state, bool down);
    void sendButton(xcb_window_t window, uint8_t button, bool down, double x, double y);
    std::vector<X11Keyboard::Key> keysFor(const platform::KeyEvent& event);
    void release(Held& held);

    XcbDisplay& x_;
    base::Clock& clock_;
    X11Keyboard keyboard_;
    std::vector<xcb_void_cookie_t> requests_;  // checked at delivered()
    int xtest_ = 0;                            // 0 not asked, 1 present, -1 missing
    bool mapRead_ = false;
    std::map<std::pair<int, std::string>, Held> held_;
    std::set<std::pair<uint8_t, xcb_window_t>> buttons_;
    std::optional<xcb_window_t> focusBefore_;
    xcb_window_t lentTo_ = 0;
    bool userTookFocus_ = false;  // until finish(): the user acted, nothing is lent again
};

}  // namespace zuroru::adapters
