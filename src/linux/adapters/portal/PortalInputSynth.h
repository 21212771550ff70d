#pragma once
// Synthesised input through the desktop's remote-desktop portal (Wayland). The compositor
// takes the events as the person's own: the pointer is placed in the window's own stream (the
// window's id is its stream's node), buttons and keys are evdev codes, text goes as keysyms.
// Nothing reaches one window alone: the events go to the window on top at the pointer and to
// the keyboard focus, so each press first checks that the focus is not elsewhere, never on
// this application. Everything pressed is let go at finish() and as soon as a call fails.
// Called from one thread at a time (the desktop-app host's queue).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Clock.h"
#include "linux/adapters/portal/RemoteDesktopInput.h"
#include "platform/InputSynth.h"

namespace zuroru::adapters {

class PortalInputSynth : public platform::InputSynth {
  public:
    // How wheel distances go: as smooth scrolling in pixels, or as wheel notches.
    enum class Wheel { smooth, notches };
    struct Services {
        // The session whose streams hold the window (its id is the stream's node); null when
        // no session reaches it (it was not shared, input was not allowed, the session ended).
        std::function<std::shared_ptr<RemoteDesktopInput>(uint64_t window)> sessionOf;
        // Where the keyboard focus is (on Wayland the accessibility bus says); absent or unset:
        // unknown, and no input is sent.
        std::function<std::optional<platform::KeyFocus>()> focus;
        // Whether the keyboard layout has a key for the keysym (the compositor types only
        // those); unset: every keysym.
        std::function<bool(uint32_t keysym)> onLayout;
        int64_t ownPid = 0;  // this application's process: input never goes to it
        Wheel wheel = Wheel::smooth;
        // Spaces the calls (null: no spacing). The portal's front end handles each call on a
        // thread of a pool and confirms nothing, so two calls close together may reach the
        // compositor in the wrong order (a key's release before its press).
        base::Clock* clock = nullptr;
    };
    explicit PortalInputSynth(Services services) : s_(std::move(services)) {}
    ~PortalInputSynth() override;

    void aim(const platform::InputAim& aim) override { aim_ = aim; }
    std::string systemWideWord() const override { return "portal"; }
    bool move(double x, double y) override;
    bool button(platform::MouseButton button, bool down, double x, double y, int clickNumber,
                uint64_t window) override;
    bool wheel(int32_t wheel1, int32_t wheel2, double x, double y, uint64_t window) override;
    bool key(const platform::KeyEvent& event, uint64_t window) override;
    // Only characters with keysyms on the layout: the compositor drops the others.
    bool canKey(std::string_view character) override;
    platform::Reach reach(uint64_t, bool) override { return platform::Reach::none; }
    std::optional<platform::KeyFocus> keyFocus() override;
    bool finish() override;

    // Pixels of wheel distance per notch, and the most notches one event sends.
    static constexpr int kPixelsPerNotch = 50;
    static constexpr int kMaxNotches = 100;
    // The least time between two calls to the session.
    static constexpr auto kCallGap = std::chrono::milliseconds(5);
    // How long a focus the caller just read (keyFocus) serves the next press: the route reads
    // it before each key, and asking the accessibility bus again a moment later, at 2 ms a
    // question, would cost more than the key.
    static constexpr auto kFocusFresh = std::chrono::milliseconds(10);

  private:
    // One key or button held down: a keysym, an evdev key code or an evdev button.
    struct Press {
        enum Kind { keysym, keycode, button } kind;
        int code;
    };
    // What one KeyEvent or button holds, by its key code and text (buttons: code -1 - evdev).
    using Id = std::pair<int, std::string>;

    std::shared_ptr<RemoteDesktopInput> session();
    // Whether the person's focus allows pressing now: it is not this application's, and not
    // another process's than the aimed window's.
    bool focusAllows();
    // Waits until the previous call is kCallGap old.
    void pace();
    bool place(RemoteDesktopInput& session, double x, double y);
    bool send(RemoteDesktopInput& session, const Press& press, bool pressed);
    // Lets go of everything held, newest first; false when the session refused some of it.
    bool releaseAll();
    bool failed();  // releases everything; false

    Services s_;
    platform::InputAim aim_;
    std::optional<base::Clock::TimePoint> lastCall_;
    // The focus keyFocus() read, and when: used once by the next press while fresh.
    std::optional<std::pair<std::optional<platform::KeyFocus>, base::Clock::TimePoint>> read_;
    std::shared_ptr<RemoteDesktopInput> heldOn_;  // the session the held presses went through
    std::vector<std::pair<Id, std::vector<Press>>> held_;
};

}  // namespace zuroru::adapters
