// XTest input on the real display: whatever an operation holds down is let go at its end, even
// when its key-up never came (a window that closed mid-input), the keyboard focus lent to a
// window for its keys comes back at the end (or at once when the user acts, and never over a
// focus the user moved), a character the keyboard has no key for borrows a spare key code that
// is given back when the operation ends and never takes over a code another client remapped,
// events the server refuses are not reported as sent, every key name of the host's tables is
// a key of the keyboard, and Caps Lock changes nothing that is typed.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "base/VirtualClock.h"
#include "desktopapps/KeyTables.h"
#include "linux/adapters/x11/X11InputSynth.h"
#include "support/AppUnderTest.h"
#include "support/WaitFor.h"

using namespace zuroru;

namespace {

class X11InputSynthTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!testsupport::haveDisplay() || !xcb.ok()) GTEST_SKIP() << "needs an X11 display";
        focusAtStart = focus();
    }
    void TearDown() override {
        if (!xcb.ok()) return;
        if (capsLockOn()) toggleCapsLock();
        std::lock_guard lock(xcb.mutex());
        if (focusAtStart)
            xcb_set_input_focus(xcb.conn(), XCB_INPUT_FOCUS_POINTER_ROOT, focusAtStart,
                                XCB_CURRENT_TIME);
        for (auto w : windows) xcb_destroy_window(xcb.conn(), w);
        xcb_flush(xcb.conn());
    }
    // A mapped window the window manager leaves alone (override-redirect), so that nothing
    // but the test moves the focus.
    xcb_window_t window() {
        std::lock_guard lock(xcb.mutex());
        const xcb_window_t w = xcb_generate_id(xcb.conn());
        const uint32_t values[] = {1};
        xcb_create_window(xcb.conn(), XCB_COPY_FROM_PARENT, w, xcb.root(), 10, 10, 50, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(xcb.conn(), w);
        windows.push_back(w);
        free(xcb_get_input_focus_reply(xcb.conn(), xcb_get_input_focus(xcb.conn()), nullptr));
        return w;
    }
    bool capsLockOn() {
        std::lock_guard lock(xcb.mutex());
        auto p = adapters::xcbReply(xcb_query_pointer_reply(
            xcb.conn(), xcb_query_pointer(xcb.conn(), xcb.root()), nullptr));
        return p && (p->mask & XCB_MOD_MASK_LOCK);
    }
    // Presses and lets go of the Caps Lock key, as the user would.
    void toggleCapsLock() {
        const bool was = capsLockOn();
        {
            std::lock_guard lock(xcb.mutex());
            adapters::X11Keyboard keyboard(xcb);
            keyboard.refresh();
            auto key = keyboard.find(XK_Caps_Lock);
            ASSERT_TRUE(key) << "the keyboard has no Caps Lock";
            for (uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE})
                xcb_test_fake_input(xcb.conn(), type, key->code, XCB_CURRENT_TIME, xcb.root(), 0, 0,
                                    0);
            xcb_flush(xcb.conn());
        }
        ASSERT_TRUE(testsupport::waitFor([&] { return capsLockOn() != was; }));
    }
    xcb_window_t focus() {
        std::lock_guard lock(xcb.mutex());
        auto f = adapters::xcbReply(
            xcb_get_input_focus_reply(xcb.conn(), xcb_get_input_focus(xcb.conn()), nullptr));
        return f ? f->focus : 0;
    }
    void setFocus(xcb_window_t w) {
        std::lock_guard lock(xcb.mutex());
        xcb_set_input_focus(xcb.conn(), XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
        free(xcb_get_input_focus_reply(xcb.conn(), xcb_get_input_focus(xcb.conn()), nullptr));
    }
    bool anyKeyDown() {
        std::lock_guard lock(xcb.mutex());
        auto keys = adapters::xcbReply(
            xcb_query_keymap_reply(xcb.conn(), xcb_query_keymap(xcb.conn()), nullptr));
        return keys && std::any_of(std::begin(keys->keys), std::end(keys->keys),
                                   [](uint8_t bits) { return bits != 0; });
    }
    bool anyButtonDown() {
        std::lock_guard lock(xcb.mutex());
        auto p = adapters::xcbReply(xcb_query_pointer_reply(
            xcb.conn(), xcb_query_pointer(xcb.conn(), xcb.root()), nullptr));
        return p && (p->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3));
    }
    // Whether some key code of the keyboard types `symbol`.
    bool mapped(uint32_t symbol) {
        std::lock_guard lock(xcb.mutex());
        adapters::X11Keyboard keyboard(xcb);
        keyboard.refresh();
        return keyboard.find(symbol).has_value();
    }

    adapters::XcbDisplay xcb;
    base::VirtualClock clock;
    xcb_window_t focusAtStart = 0;
    std::vector<xcb_window_t> windows;
};

TEST_F(X11InputSynthTest, NothingStaysPressedOnceAnOperationEnds) {
    adapters::X11InputSynth input(xcb, clock);
    using platform::modifier::control;
    using platform::modifier::shift;
    ASSERT_TRUE(input.key({111, control | shift, "", true}, 0));  // Ctrl+Shift+F12, never let go
    ASSERT_TRUE(input.button(platform::MouseButton::primary, true, 3, 3, 1, 0));
    EXPECT_TRUE(anyKeyDown());
    EXPECT_TRUE(anyButtonDown());
    input.finish();
    EXPECT_FALSE(anyKeyDown());
    EXPECT_FALSE(anyButtonDown());
}

// Keys for a window that stays where it is: it has the keyboard focus while the operation
// types, and the window that had it before has it again once the operation ends.
TEST_F(X11InputSynthTest, TheLentFocusComesBackWhenTheOperationEnds) {
    const xcb_window_t user = window(), target = window();
    setFocus(user);
    ASSERT_EQ(focus(), user);
    adapters::X11InputSynth input(xcb, clock);
    ASSERT_EQ(input.reach(target, true), platform::Reach::focus);
    for (const bool down : {true, false, true, false}) {  // F12 twice: lent once, kept
        ASSERT_TRUE(input.key({111, 0, "", down}, target));
        EXPECT_EQ(focus(), target) << (down ? "down" : "up");
    }
    input.finish();
    EXPECT_EQ(focus(), user) << "the focus stayed with the window it was lent to";
    EXPECT_FALSE(anyKeyDown());

    // The next operation lends it again and gives it back again.
    ASSERT_TRUE(input.key({111, 0, "", true}, target));
    EXPECT_EQ(focus(), target);
    input.finish();
    EXPECT_EQ(focus(), user);
}

// The host's key tables and the adapter's key codes agree: each name's code is the key the
// name means, that key is on the keyboard (without Shift), and each character the tables type
// with Shift is on the second level of its key.
TEST_F(X11InputSynthTest, EveryKeyNameIsItsKeyOnTheKeyboard) {
    const std::map<std::string, uint32_t> named = {
        {"enter", XK_Return},
        {"return", XK_Return},
        {"tab", XK_Tab},
        {"space", XK_space},
        {"backspace", XK_BackSpace},
        {"delete", XK_BackSpace},
        {"escape", XK_Escape},
        {"esc", XK_Escape},
        {"forwarddelete", XK_Delete},
        {"home", XK_Home},
        {"end", XK_End},
        {"pageup", XK_Prior},
        {"pagedown", XK_Next},
        {"arrowleft", XK_Left},
        {"left", XK_Left},
        {"arrowright", XK_Right},
        {"right", XK_Right},
        {"arrowdown", XK_Down},
        {"down", XK_Down},
        {"arrowup", XK_Up},
        {"up", XK_Up},
        {"f1", XK_F1},
        {"f2", XK_F2},
        {"f3", XK_F3},
        {"f4", XK_F4},
        {"f5", XK_F5},
        {"f6", XK_F6},
        {"f7", XK_F7},
        {"f8", XK_F8},
        {"f9", XK_F9},
        {"f10", XK_F10},
        {"f11", XK_F11},
        {"f12", XK_F12},
    };
    std::lock_guard lock(xcb.mutex());
    adapters::X11Keyboard keyboard(xcb);
    keyboard.refresh();
    for (const auto& [name, code] : keyboard::keys()) {
        SCOPED_TRACE("key name \"" + name + "\", code " + std::to_string(code));
        const auto symbol = adapters::X11Keyboard::symbolOfCode(code);
        ASSERT_TRUE(symbol) << "the adapter has no key for the code";
        if (name.size() == 1) {
            EXPECT_EQ(*symbol, uint32_t(name[0]));  // a character is its own key symbol
        } else {
            ASSERT_TRUE(named.count(name)) << "a name this test does not know";
            EXPECT_EQ(*symbol, named.at(name));
        }
        const auto key = keyboard.find(*symbol);
        ASSERT_TRUE(key) << "not on the keyboard";
        EXPECT_FALSE(key->shifted);
    }
    for (const auto& [character, unshifted] : keyboard::shifted()) {
        SCOPED_TRACE("\"" + character + "\" typed with Shift on \"" + unshifted + "\"");
        const auto symbol = adapters::X11Keyboard::symbolOfCode(keyboard::keys().at(unshifted));
        ASSERT_TRUE(symbol);
        const auto key = keyboard.find(*symbol);
        ASSERT_TRUE(key);
        EXPECT_EQ(keyboard.symbolAt({key->code, true}), uint32_t(character[0]));
    }
}

// Text typed as the host types it (each character's key and modifiers from its tables) comes
// out as written whether Caps Lock is on or off: with it on, a letter's Shift is turned round.
TEST_F(X11InputSynthTest, CapsLockChangesNothingThatIsTyped) {
    // The window that receives the keys, on a connection of its own.
    adapters::XcbDisplay observer;
    ASSERT_TRUE(observer.ok());
    const xcb_window_t target = xcb_generate_id(observer.conn());
    const uint32_t values[] = {1, XCB_EVENT_MASK_KEY_PRESS};
    xcb_create_window(observer.conn(), XCB_COPY_FROM_PARENT, target, observer.root(), 10, 10, 50,
                      50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(observer.conn(), target);
    free(xcb_get_input_focus_reply(observer.conn(), xcb_get_input_focus(observer.conn()), nullptr));
    adapters::X11Keyboard keys(observer);
    keys.refresh();
    const std::string text = "aZq1!?";

    for (const bool caps : {false, true}) {
        SCOPED_TRACE(caps ? "Caps Lock on" : "Caps Lock off");
        if (capsLockOn() != caps) toggleCapsLock();
        setFocus(target);
        {
            adapters::X11InputSynth input(xcb, clock);
            for (const char c : text) {
                const std::string character(1, c);
                const auto stroke = keyboard::strokeFor(character);
                ASSERT_TRUE(input.key({stroke.code, stroke.flags, character, true}, 0));
                ASSERT_TRUE(input.key({stroke.code, stroke.flags, character, false}, 0));
            }
            input.finish();
        }
        // What the window got, read as a client reads it: the level a key press types is
        // its Shift, turned round by Caps Lock for letters.
        std::string typed;
        ASSERT_TRUE(testsupport::waitFor([&] {
            while (auto* event = xcb_poll_for_event(observer.conn())) {
                if ((event->response_type & 0x7F) == XCB_KEY_PRESS) {
                    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
                    const uint32_t lower = keys.symbolAt({press->detail, false}),
                                   upper = keys.symbolAt({press->detail, true});
                    const bool shift = press->state & XCB_MOD_MASK_SHIFT;
                    const bool lock = press->state & XCB_MOD_MASK_LOCK;
                    const bool letter = adapters::X11Keyboard::isLetter(lower) && lower != upper;
                    const uint32_t symbol = (letter ? shift != lock : shift) ? upper : lower;
                    if (symbol >= 0x20 && symbol < 0x7F) typed += char(symbol);
                }
                free(event);
            }
            return typed.size() >= text.size();
        })) << "typed: "
            << typed;
        EXPECT_EQ(typed, text);
    }
    xcb_destroy_window(observer.conn(), target);
    xcb_flush(observer.conn());
}

// A character without a key borrows a spare key code for the operation; the code goes back
// when it ends, after the pause clients need to read the map.
TEST_F(X11InputSynthTest, ACharacterWithoutAKeyBorrowsOneForTheOperation) {
    const uint32_t thumbsUp = 0x1000000 | 0x1F44D;
    ASSERT_FALSE(mapped(thumbsUp));
    adapters::X11InputSynth input(xcb, clock);
    ASSERT_TRUE(input.key({0, 0, "👍", true}, 0));
    ASSERT_TRUE(input.key({0, 0, "👍", false}, 0));
    EXPECT_TRUE(mapped(thumbsUp));  // kept while typing goes on
    clock.clearSleeps();
    EXPECT_TRUE(input.finish());
    EXPECT_FALSE(mapped(thumbsUp));
    EXPECT_FALSE(anyKeyDown());
    EXPECT_EQ(clock.sleeps(), std::vector<double>{0.25});

    // Without a lent code the operation ends at once.
    clock.clearSleeps();
    ASSERT_TRUE(input.key({0, 0, "a", true}, 0));
    ASSERT_TRUE(input.key({0, 0, "a", false}, 0));
    EXPECT_TRUE(input.finish());
    EXPECT_TRUE(clock.sleeps().empty());
}

// Another client may map a lent code to something of its own meanwhile: the code is then
// neither used again nor cleared.
TEST_F(X11InputSynthTest, ALentCodeAnotherClientRemappedIsLeftToIt) {
    const uint32_t thumbsUp = 0x1000000 | 0x1F44D, snowman = 0x1000000 | 0x2603;
    adapters::X11InputSynth input(xcb, clock);
    ASSERT_TRUE(input.key({0, 0, "👍", true}, 0));
    ASSERT_TRUE(input.key({0, 0, "👍", false}, 0));
    xcb_keycode_t code = 0;
    int perCode = 0;
    {
        std::lock_guard lock(xcb.mutex());
        adapters::X11Keyboard keyboard(xcb);
        keyboard.refresh();
        auto key = keyboard.find(thumbsUp);
        ASSERT_TRUE(key);
        code = key->code;
        auto r = adapters::xcbReply(xcb_get_keyboard_mapping_reply(
            xcb.conn(), xcb_get_keyboard_mapping(xcb.conn(), code, 1), nullptr));
        ASSERT_TRUE(r);
        perCode = r->keysyms_per_keycode;
        std::vector<xcb_keysym_t> syms(perCode, snowman);
        xcb_change_keyboard_mapping(xcb.conn(), 1, code, uint8_t(perCode), syms.data());
        free(xcb_get_input_focus_reply(xcb.conn(), xcb_get_input_focus(xcb.conn()), nullptr));
    }
    ASSERT_TRUE(input.key({0, 0, "👍", true}, 0));  // borrows another code
    ASSERT_TRUE(input.key({0, 0, "👍", false}, 0));
    EXPECT_TRUE(mapped(thumbsUp));
    EXPECT_TRUE(input.finish());
    EXPECT_FALSE(mapped(thumbsUp));
    EXPECT_TRUE(mapped(snowman)) << "the other client's key was cleared";
    std::lock_guard lock(xcb.mutex());
    std::vector<xcb_keysym_t> none(perCode, 0);
    xcb_change_keyboard_mapping(xcb.conn(), 1, code, uint8_t(perCode), none.data());
    xcb_flush(xcb.conn());
}

// The user presses a key of their own while the focus is lent: it goes back to the user's
// window at once, and no key is lent to the window again in this operation.
TEST_F(X11InputSynthTest, TheLentFocusGoesBackWhenTheUserActs) {
    const xcb_window_t user = window(), target = window();
    setFocus(user);
    adapters::X11InputSynth input(xcb, clock);
    ASSERT_TRUE(input.key({111, 0, "", true}, target));
    ASSERT_TRUE(input.key({111, 0, "", false}, target));
    ASSERT_EQ(input.keyFocus(), (platform::KeyFocus{target, int64_t(getpid())}));
    xcb_keycode_t shift = 0;
    {
        std::lock_guard lock(xcb.mutex());
        adapters::X11Keyboard keyboard(xcb);
        keyboard.refresh();
        shift = keyboard.find(XK_Shift_R).value_or(adapters::X11Keyboard::Key{}).code;
        ASSERT_NE(shift, 0);
        xcb_test_fake_input(xcb.conn(), XCB_KEY_PRESS, shift, XCB_CURRENT_TIME, xcb.root(), 0, 0,
                            0);
        free(xcb_get_input_focus_reply(xcb.conn(), xcb_get_input_focus(xcb.conn()), nullptr));
    }
    EXPECT_EQ(input.keyFocus(), (platform::KeyFocus{user, int64_t(getpid())}));
    EXPECT_FALSE(input.key({111, 0, "", true}, target));
    EXPECT_EQ(focus(), user);
    {
        std::lock_guard lock(xcb.mutex());
        xcb_test_fake_input(xcb.conn(), XCB_KEY_RELEASE, shift, XCB_CURRENT_TIME, xcb.root(), 0, 0,
                            0);
        xcb_flush(xcb.conn());
    }
    EXPECT_TRUE(input.finish());
    EXPECT_FALSE(anyKeyDown());
    // The next operation may lend it again.
    EXPECT_TRUE(input.key({111, 0, "", true}, target));
    EXPECT_EQ(focus(), target);
    input.finish();
    EXPECT_EQ(focus(), user);
}

// The user clicks another window while the focus is lent: the window manager moved the focus
// there, and the end of the operation leaves it there.
TEST_F(X11InputSynthTest, AFocusTheUserMovedIsNotTakenBack) {
    const xcb_window_t user = window(), target = window(), chosen = window();
    setFocus(user);
    adapters::X11InputSynth input(xcb, clock);
    ASSERT_TRUE(input.key({111, 0, "", true}, target));
    setFocus(chosen);
    EXPECT_EQ(input.keyFocus(), (platform::KeyFocus{chosen, int64_t(getpid())}));
    EXPECT_TRUE(input.finish());
    EXPECT_EQ(focus(), chosen);
}

// Events the server refuses are reported as not delivered.
TEST_F(X11InputSynthTest, RefusedEventsAreNotReportedAsSent) {
    const xcb_window_t gone = window();
    {
        std::lock_guard lock(xcb.mutex());
        xcb_destroy_window(xcb.conn(), gone);
        free(xcb_get_input_focus_reply(xcb.conn(), xcb_get_input_focus(xcb.conn()), nullptr));
    }
    adapters::X11InputSynth input(xcb, clock);
    EXPECT_FALSE(input.button(platform::MouseButton::primary, true, 20, 20, 1, gone));
    EXPECT_FALSE(input.wheel(50, 0, 20, 20, gone));
    EXPECT_FALSE(input.key({0, 0, "a", true}, gone));
    EXPECT_TRUE(input.finish());
}

}  // namespace
