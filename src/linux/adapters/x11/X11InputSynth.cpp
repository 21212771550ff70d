/*
 * Turns pointer, wheel and key calls into X requests, either as XTest input for the whole display
 * or as events sent to one window. A public call takes the display's lock, passes ready(), queues
 * checked requests and lets delivered() wait for the server's verdict on them. Keys and buttons
 * that are down are remembered in held_ and buttons_, so a key-up releases exactly what its
 * key-down pressed and finish() can release whatever is left. A lent focus is remembered in the
 * same way and goes back in finish(), or earlier when noticeUser() sees the user act. finish() has
 * to end each operation, and the destructor calls it as well.
 */
#include "linux/adapters/x11/X11InputSynth.h"

#include <X11/keysym.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zuroru::adapters {

namespace {

namespace modifier = platform::modifier;

// These bits go into the state field of sent events. XTest input needs no state, because there the
// modifier keys themselves are pressed.
constexpr uint16_t kShiftMask = XCB_MOD_MASK_SHIFT, kControlMask = XCB_MOD_MASK_CONTROL,
                   kAltMask = XCB_MOD_MASK_1, kSuperMask = XCB_MOD_MASK_4;

// X numbers the buttons 1 left, 2 middle, 3 right; whatever is not the primary button becomes 3.
uint8_t buttonNumber(platform::MouseButton b) {
    return b == platform::MouseButton::primary ? 1 : 3;
}

// X coordinates are signed 16-bit, so the value is limited before the cast: 40000.2 gives 32767
// instead of wrapping to a negative position.
int16_t pixel(double v) {
    return int16_t(std::clamp(std::lround(v), -32768L, 32767L));
}

int notches(int32_t distance) {
    if (distance == 0) return 0;
    const long n = std::lround(std::abs(double(distance)) / X11InputSynth::kPixelsPerNotch);
    return int(std::clamp(n, 1L, long(X11InputSynth::kMaxNotches)));
}

}  // namespace

// Takes the display's lock and may sleep for kLentCodePause, so the display and the clock must
// outlive this object and the caller must not hold the lock.
X11InputSynth::~X11InputSynth() {
    finish();
}

// The answer about XTest is kept for the object's life, while the key map is read once per
// operation, since finish() clears mapRead_. Everything that looks up a key relies on this having
// run first.
bool X11InputSynth::ready() {
    if (!x_.ok()) return false;
    if (xtest_ == 0) {
        // The extension data belongs to the connection and must not be freed.
        const auto* ext = xcb_get_extension_data(x_.conn(), &xcb_test_id);
        xtest_ = ext && ext->present ? 1 : -1;
    }
    if (xtest_ == 1 && !mapRead_) {
        keyboard_.refresh();
        mapRead_ = true;
    }
    return xtest_ == 1;
}

// Only queues the request; its outcome is known after delivered(). For a motion, detail 0 means
// that x and y are absolute in the root window; for keys and buttons the position plays no part.
void X11InputSynth::fake(uint8_t type, uint8_t detail, int16_t x, int16_t y) {
    requests_.push_back(
        xcb_test_fake_input_checked(x_.conn(), type, detail, XCB_CURRENT_TIME, x_.root(), x, y, 0));
}

// Goes through every cookie even after an error, so that no answer is left over to be counted
// against the next event. With nothing queued it returns true.
bool X11InputSynth::delivered() {
    bool ok = true;
    for (auto cookie : requests_) {
        if (auto* error = xcb_request_check(x_.conn(), cookie)) {
            std::free(error);
            ok = false;
        }
    }
    requests_.clear();
    xcb_flush(x_.conn());
    return ok;
}

bool X11InputSynth::move(double x, double y) {
    std::lock_guard lock(x_.mutex());
    if (!ready()) return false;
    fake(XCB_MOTION_NOTIFY, 0, pixel(x), pixel(y));
    return delivered();
}

// Viewable means that the window and all its ancestors are mapped. The server refuses the input
// focus to any other window.
bool X11InputSynth::viewable(xcb_window_t window) {
    auto a = xcbReply(xcb_get_window_attributes_reply(
        x_.conn(), xcb_get_window_attributes(x_.conn(), window), nullptr));
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool X11InputSynth::takesSentEvents(xcb_window_t window) {
    if (x_.bytes(window, "_GTK_THEME_VARIANT")) return false;  // every GTK 3 window has it
    return x_.wmClass(window).second != "XTerm";
}

// Focus comes first for keys, even where the window would also take sent events. Pointer events
// get sent or none, because lending the keyboard focus does nothing for them.
platform::Reach X11InputSynth::reachLocked(xcb_window_t window, bool keyboard) {
    if (keyboard && viewable(window)) return platform::Reach::focus;
    return takesSentEvents(window) ? platform::Reach::sent : platform::Reach::none;
}

// Window 0 has no reach of its own here, whereas key() reads 0 as typing into whatever has the
// focus.
platform::Reach X11InputSynth::reach(uint64_t window, bool keyboard) {
    std::lock_guard lock(x_.mutex());
    if (!ready() || window == 0) return platform::Reach::none;
    return reachLocked(xcb_window_t(window), keyboard);
}

bool X11InputSynth::capsLockOn() {
    auto p = xcbReply(
        xcb_query_pointer_reply(x_.conn(), xcb_query_pointer(x_.conn(), x_.root()), nullptr));
    return p && (p->mask & XCB_MOD_MASK_LOCK);
}

// The focus to restore is read at the first loan only. If P has it and it is lent to A and then to
// B, focusBefore_ stays P while lentTo_ becomes B. The request is queued ahead of the key events,
// and the server handles one connection's requests in order, so the keys arrive after the focus
// has moved.
void X11InputSynth::lendFocus(xcb_window_t window) {
    if (lentTo_ == window) return;
    if (!focusBefore_) {
        auto f =
            xcbReply(xcb_get_input_focus_reply(x_.conn(), xcb_get_input_focus(x_.conn()), nullptr));
        focusBefore_ = f ? f->focus : xcb_window_t(XCB_INPUT_FOCUS_POINTER_ROOT);
    }
    requests_.push_back(
        xcb_set_input_focus_checked(x_.conn(), XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME));
    lentTo_ = window;
}

void X11InputSynth::giveBackFocus() {
    if (!focusBefore_) return;
    // Only from the window it was lent to: where the user or the window manager moved the
    // focus meanwhile, it stays.
    auto f =
        xcbReply(xcb_get_input_focus_reply(x_.conn(), xcb_get_input_focus(x_.conn()), nullptr));
    if (f && f->focus == lentTo_)
        requests_.push_back(xcb_set_input_focus_checked(x_.conn(), XCB_INPUT_FOCUS_PARENT,
                                                        *focusBefore_, XCB_CURRENT_TIME));
    // Forgotten in either case, so the next loan records the focus as it is then.
    focusBefore_.reset();
    lentTo_ = 0;
}

// The server shows which keys and buttons are down; one that this adapter does not hold is
// the user's. A press shorter than the time between two calls goes unseen; a click elsewhere
// moves the focus anyway, which the host sees.
void X11InputSynth::noticeUser() {
    if (!lentTo_) return;
    std::set<xcb_keycode_t> ours;
    for (const auto& [id, held] : held_) {
        // A sent event does not put a key down on the server, so it cannot account for a key seen
        // down there.
        if (held.sentTo) continue;
        ours.insert(held.code);
        ours.insert(held.modifiers.begin(), held.modifiers.end());
    }
    bool acted = false;
    auto keys = xcbReply(xcb_query_keymap_reply(x_.conn(), xcb_query_keymap(x_.conn()), nullptr));
    // The key map has one bit per key code, and 8 is the lowest code X allows. Code 38, for
    // example, is bit 6 of byte 4.
    for (int code = 8; keys && code < 256 && !acted; ++code)
        acted = (keys->keys[code / 8] >> (code % 8) & 1) && !ours.contains(xcb_keycode_t(code));
    auto pointer = xcbReply(
        xcb_query_pointer_reply(x_.conn(), xcb_query_pointer(x_.conn(), x_.root()), nullptr));
    // The pointer mask covers five buttons. Those pressed through XTest are stored with window 0,
    // hence the lookup with 0; a button sent to a window is not down on the server.
    for (uint8_t number = 1; pointer && number <= 5 && !acted; ++number)
        acted = (pointer->mask & (XCB_BUTTON_MASK_1 << (number - 1))) &&
                !buttons_.contains({number, xcb_window_t(0)});
    if (!acted) return;
    giveBackFocus();
    userTookFocus_ = true;
}

// noticeUser() runs first, so a focus that goes back is reported where it lands. The result of
// delivered() is dropped: it is called to empty the queue, so that a refusal here does not count
// against the next event.
std::optional<platform::KeyFocus> X11InputSynth::keyFocus() {
    std::lock_guard lock(x_.mutex());
    if (!ready()) return std::nullopt;
    noticeUser();
    delivered();
    auto f =
        xcbReply(xcb_get_input_focus_reply(x_.conn(), xcb_get_input_focus(x_.conn()), nullptr));
    // None, or the window under the pointer (PointerRoot): no one window is known to hold it.
    if (!f || f->focus == XCB_NONE || f->focus == XCB_INPUT_FOCUS_POINTER_ROOT) return std::nullopt;
    // The focus may be inside a client's window: its process is the first one known upwards.
    xcb_window_t w = f->focus;
    // Returns the ancestor that carries the process id, not the inner window that has the focus.
    // The walk ends at the root, after 16 levels or when a window has gone; then the focused
    // window is reported with process 0.
    for (int depth = 0; depth < 16 && w != x_.root() && w != XCB_NONE; ++depth) {
        if (const int64_t pid = x_.pid(w); pid > 0) return platform::KeyFocus{w, pid};
        auto tree =
            xcbReply(xcb_query_tree_reply(x_.conn(), xcb_query_tree(x_.conn(), w), nullptr));
        if (!tree) break;
        w = tree->parent;
    }
    return platform::KeyFocus{f->focus, 0};
}

// The modifiers travel in `state` alone; no separate events are sent for them. With propagation on
// (the 1), the event climbs to an ancestor if no client selected key events on the window itself.
void X11InputSynth::sendKey(xcb_window_t window, xcb_keycode_t code, uint16_t state, bool down) {
    xcb_key_press_event_t e;
    // Clears the fields not set below, so no stray stack bytes go out with the event.
    std::memset(&e, 0, sizeof e);
    e.response_type = down ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    e.detail = code;
    e.time = XCB_CURRENT_TIME;
    e.root = x_.root();
    e.event = window;
    e.state = state;
    e.same_screen = 1;
    requests_.push_back(xcb_send_event_checked(
        x_.conn(), 1, window, down ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
        reinterpret_cast<const char*>(&e)));
}

void X11InputSynth::sendButton(xcb_window_t window, uint8_t button, bool down, double x, double y) {
    // The event goes to the deepest window at the point, in that window's coordinates, as the
    // server would deliver it.
    xcb_window_t target = window;
    int16_t lx = 0, ly = 0;
    // Each round converts the root point to the target's coordinates and names the child under it.
    // For a window at (100, 50), the root point (300, 200) becomes (200, 150). If a window
    // disappears on the way, the last position found is used.
    for (int depth = 0; depth < 32; ++depth) {
        auto t = xcbReply(xcb_translate_coordinates_reply(
            x_.conn(), xcb_translate_coordinates(x_.conn(), x_.root(), target, pixel(x), pixel(y)),
            nullptr));
        if (!t) break;
        lx = t->dst_x;
        ly = t->dst_y;
        if (t->child == XCB_WINDOW_NONE) break;
        target = t->child;
    }
    xcb_button_press_event_t e;
    std::memset(&e, 0, sizeof e);
    e.response_type = down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE;
    e.detail = button;
    e.time = XCB_CURRENT_TIME;
    e.root = x_.root();
    e.event = target;
    e.root_x = pixel(x);
    e.root_y = pixel(y);
    e.event_x = lx;
    e.event_y = ly;
    // X reports the state as it was just before the event: a press does not yet show its own
    // button, a release does. Releasing button 3 therefore carries the mask of button 3.
    e.state = down || button > 3 ? 0 : uint16_t(XCB_BUTTON_MASK_1 << (button - 1));
    e.same_screen = 1;
    requests_.push_back(xcb_send_event_checked(
        x_.conn(), 1, target, down ? XCB_EVENT_MASK_BUTTON_PRESS : XCB_EVENT_MASK_BUTTON_RELEASE,
        reinterpret_cast<const char*>(&e)));
}

bool X11InputSynth::button(platform::MouseButton b, bool down, double x, double y, int,
                           uint64_t window) {
    // X clients count multiple clicks by their timing, so the click number has no field here.
    std::lock_guard lock(x_.mutex());
    if (!ready()) return false;
    const uint8_t number = buttonNumber(b);
    const auto w = xcb_window_t(window);
    // An XTest button acts where the pointer is, so the pointer has to move there first.
    if (window == 0) {
        fake(XCB_MOTION_NOTIFY, 0, pixel(x), pixel(y));
        fake(down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, number);
    } else {
        if (reachLocked(w, false) != platform::Reach::sent) return false;
        sendButton(w, number, down, x, y);
    }
    const bool ok = delivered();
    // Only a press that the server accepted is remembered. A release forgets the button even when
    // refused, so finish() does not repeat it. The window is part of the entry, so a release must
    // name the same window as its press.
    if (down && ok)
        buttons_.insert({number, w});
    else if (!down)
        buttons_.erase({number, w});
    return ok;
}

bool X11InputSynth::wheel(int32_t wheel1, int32_t wheel2, double x, double y, uint64_t window) {
    std::lock_guard lock(x_.mutex());
    if (!ready()) return false;
    const auto w = xcb_window_t(window);
    if (window != 0 && reachLocked(w, false) != platform::Reach::sent) return false;
    if (window == 0) fake(XCB_MOTION_NOTIFY, 0, pixel(x), pixel(y));
    // Buttons 4 and 5 scroll up and down, 6 and 7 left and right.
    const std::pair<uint8_t, int> turns[] = {{wheel1 > 0 ? 4 : 5, notches(wheel1)},
                                             {wheel2 > 0 ? 6 : 7, notches(wheel2)}};
    // One notch is a press and a release. A wheel1 of -120 becomes button 5 twice; a wheel at 0
    // has a count of 0 and sends nothing.
    for (auto [number, count] : turns) {
        for (int i = 0; i < count; ++i) {
            if (window == 0) {
                fake(XCB_BUTTON_PRESS, number);
                fake(XCB_BUTTON_RELEASE, number);
            } else {
                sendButton(w, number, true, x, y);
                sendButton(w, number, false, x, y);
            }
        }
    }
    return delivered();
}

// Without text the key is chosen by its code and the event's Shift flag; with text the characters
// decide. An empty result means that nothing can be typed.
std::vector<X11Keyboard::Key> X11InputSynth::keysFor(const platform::KeyEvent& e) {
    const bool shift = e.flags & modifier::shift;
    const auto base = X11Keyboard::symbolOfCode(e.code);
    if (e.text.empty()) {
        auto key = base ? keyboard_.keyFor(*base) : std::nullopt;
        if (!key) return {};
        key->shifted = key->shifted || shift;
        return {*key};
    }
    const auto symbols = X11Keyboard::symbolsOf(e.text);
    // The key tables' choice when it types exactly this character on this keyboard; else the
    // key that has the character, or a spare code lent to it.
    if (symbols.size() == 1 && base) {
        // Uses find(), which lends nothing. With the code for 'a', Shift and the text "A", the
        // shifted level of that key is 'A', so the key is used as it is. If the text were "q", the
        // test would fail and the key for 'q' would be looked up below.
        auto own = keyboard_.find(*base);
        if (own && !own->shifted && keyboard_.symbolAt({own->code, shift}) == symbols[0])
            return {{own->code, shift}};
    }
    std::vector<X11Keyboard::Key> keys;
    for (uint32_t symbol : symbols)
        if (auto key = keyboard_.keyFor(symbol)) keys.push_back(*key);
    return keys;
}

// Lifts the key before its modifiers, and those in the reverse order of their pressing, so the key
// goes up under the same modifiers it went down with. Only queues: the caller still has to call
// delivered() and drop the entry from held_.
void X11InputSynth::release(Held& held) {
    if (held.sentTo) {
        sendKey(held.sentTo, held.code, held.state, false);
        return;
    }
    fake(XCB_KEY_RELEASE, held.code);
    for (auto it = held.modifiers.rbegin(); it != held.modifiers.rend(); ++it)
        fake(XCB_KEY_RELEASE, *it);
}

bool X11InputSynth::key(const platform::KeyEvent& e, uint64_t window) {
    std::lock_guard lock(x_.mutex());
    if (!ready()) return false;
    const auto w = xcb_window_t(window);
    const auto reach = window ? reachLocked(w, true) : platform::Reach::focus;
    if (reach == platform::Reach::none) return false;
    // A key-up finds its key-down by this pair, so both events must carry the same code and text.
    const auto id = std::make_pair(e.code, e.text);
    // Releases the stored codes rather than working them out again. A key-up without a stored
    // key-down sends nothing and counts as delivered.
    if (!e.down) {
        if (auto it = held_.find(id); it != held_.end()) {
            release(it->second);
            held_.erase(it);
        }
        return delivered();
    }
    // Before any lending, so that a key or button the user is holding stops this event from taking
    // the focus again.
    noticeUser();
    if (window && reach == platform::Reach::focus) {
        if (userTookFocus_) return false;  // the user has the keyboard: no lending again
        lendFocus(w);
    }
    const auto keys = keysFor(e);
    if (keys.empty()) return false;
    // A sent event brings its own state, so the server's Caps Lock matters for XTest input only.
    const bool caps = reach != platform::Reach::sent && capsLockOn();
    auto modifierCode = [&](uint32_t symbol) {
        auto key = keyboard_.find(symbol);
        return key ? key->code : xcb_keycode_t(0);
    };
    for (size_t i = 0; i < keys.size(); ++i) {
        const auto& key = keys[i];
        // With Caps Lock on, an 'A' found at the shifted level is typed without Shift, and an 'a'
        // with it.
        bool shift = key.shifted;
        // Caps Lock already shifts the keyboard's letters.
        if (caps && X11Keyboard::isLetter(keyboard_.symbolAt({key.code, false})) &&
            keyboard_.symbolAt({key.code, false}) != keyboard_.symbolAt({key.code, true}))
            shift = !shift;
        Held held;
        held.code = key.code;
        const std::pair<bool, std::pair<uint32_t, uint16_t>> mods[] = {
            {shift, {XK_Shift_L, kShiftMask}},
            {bool(e.flags & modifier::control), {XK_Control_L, kControlMask}},
            {bool(e.flags & modifier::option), {XK_Alt_L, kAltMask}},
            {bool(e.flags & modifier::command), {XK_Super_L, kSuperMask}},
        };
        for (const auto& [on, what] : mods) {
            if (!on) continue;
            held.state |= what.second;
            if (auto code = modifierCode(what.first)) held.modifiers.push_back(code);
        }
        if (reach == platform::Reach::sent) {
            held.sentTo = w;
            sendKey(w, held.code, held.state, true);
        } else {
            // The modifiers must be down before the key for it to be read with them.
            for (auto code : held.modifiers) fake(XCB_KEY_PRESS, code);
            fake(XCB_KEY_PRESS, held.code);
        }
        // Every code point but the last is typed whole; the last is held until its key-up.
        if (i + 1 < keys.size())
            release(held);
        else
            held_[id] = held;
    }
    const bool ok = delivered();
    if (!ok) held_.erase(id);  // refused: nothing went down
    return ok;
}

// Works in two locked stretches with a pause between them; without lent codes it returns after the
// first.
bool X11InputSynth::finish() {
    bool lends = false, ok = true;
    {
        std::lock_guard lock(x_.mutex());
        if (!x_.ok() || xtest_ != 1) return true;  // nothing was sent
        // Keys and buttons go up before the focus goes back, so the window that saw an XTest key
        // go down also sees it come up.
        for (auto& [id, held] : held_) release(held);
        held_.clear();
        for (auto [number, window] : buttons_) {
            if (window == 0)
                fake(XCB_BUTTON_RELEASE, number);
            else
                sendButton(window, number, false, 0, 0);
        }
        buttons_.clear();
        giveBackFocus();
        userTookFocus_ = false;
        mapRead_ = false;  // read again next time: the user may switch layouts meanwhile
        ok = delivered();
        lends = keyboard_.lends();
    }
    if (!lends) return ok;
    clock_.sleepFor(kLentCodePause, {});  // without the lock: the other adapters go on
    std::lock_guard lock(x_.mutex());
    // giveBack() stands first so that it runs even when an earlier request was refused.
    return keyboard_.giveBack() && ok;
}

}  // namespace zuroru::adapters
