/*
 * Turns pointer, wheel and key events for the window in aim_ into paced calls on the session that
 * reaches it. The session is looked up again for each event; presses and scrolling must also pass
 * focusAllows(), while moves and releases need not. held_ lists what is down, in order, and
 * heldOn_ the session it was pressed on. An event that fails goes through failed(), which releases
 * everything held, as finish() and the destructor do, so no key is left down halfway through a
 * sequence.
 */
#include "linux/adapters/portal/PortalInputSynth.h"

#include <glib.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "linux/adapters/portal/EvdevKeys.h"

namespace zuroru::adapters {

namespace {

int evdevButton(platform::MouseButton b) {
    return b == platform::MouseButton::primary ? BTN_LEFT : BTN_RIGHT;
}

// The keysyms that type the text, one per code point; absent when one has none.
std::optional<std::vector<uint32_t>> keysymsOf(const std::string& text) {
    // A lone "\r\n" is one press of Return; the loop below would make two of it.
    if (text == "\r\n" || text == "\n" || text == "\r")
        return std::vector<uint32_t>{XKB_KEY_Return};
    // With the length given, an embedded NUL fails too, so the loop, which stops at a NUL, sees
    // the whole text.
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return std::nullopt;
    std::vector<uint32_t> out;
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
        const gunichar cp = g_utf8_get_char(p);
        const uint32_t keysym =
            cp == '\n' || cp == '\r' ? XKB_KEY_Return : xkb_utf32_to_keysym(uint32_t(cp));
        if (keysym == XKB_KEY_NoSymbol) return std::nullopt;
        out.push_back(keysym);
    }
    return out;
}

int notches(int32_t distance) {
    if (distance == 0) return 0;
    // Rounded to the nearest notch, then raised to at least one: a fifth of a notch still scrolls
    // by 1, one and a half scroll by 2. The absolute value is taken as a double because that of
    // the lowest int32_t does not fit its type.
    const long n = std::lround(std::abs(double(distance)) / PortalInputSynth::kPixelsPerNotch);
    return int(std::clamp(n, 1L, long(PortalInputSynth::kMaxNotches)));
}

}  // namespace

PortalInputSynth::~PortalInputSynth() {
    finish();
}

std::shared_ptr<RemoteDesktopInput> PortalInputSynth::session() {
    if (aim_.window == 0 || (s_.ownPid > 0 && aim_.pid == s_.ownPid) || !s_.sessionOf)
        return nullptr;
    return s_.sessionOf(aim_.window);
}

bool PortalInputSynth::focusAllows() {
    // Taken out of read_, so a reading noted by keyFocus() serves one check at most, and only
    // within kFocusFresh; otherwise the focus is read again.
    auto read = std::exchange(read_, std::nullopt);
    const bool fresh = read && s_.clock && s_.clock->now() - read->second <= kFocusFresh;
    auto focus = fresh ? read->first : s_.focus ? s_.focus() : std::nullopt;
    // Unknown: refused. A Wayland client sees no stacking, so the target's focus is the only
    // sign that its window is on top; a press sent without it lands on whatever covers it.
    if (!focus) return false;
    if (s_.ownPid > 0 && focus->pid == s_.ownPid) return false;
    // A pid of 0 or less is unknown, on either side, and does not refuse; two known pids must
    // match.
    return aim_.pid <= 0 || focus->pid <= 0 || focus->pid == aim_.pid;
}

void PortalInputSynth::pace() {
    if (!s_.clock) return;
    if (lastCall_) {
        const auto since = s_.clock->now() - *lastCall_;
        // Sleeps only for what is left of the gap: a third of kCallGap after the last call, the
        // other two thirds. lastCall_ is read after the sleep, so the next gap counts from when
        // this call goes out.
        if (since < kCallGap) s_.clock->sleepFor(kCallGap - since, {});
    }
    lastCall_ = s_.clock->now();
}

bool PortalInputSynth::place(RemoteDesktopInput& session, double x, double y) {
    // The stream's coordinates are the window's own, from its top-left corner.
    const double sx = std::clamp(x - aim_.x, 0.0, std::max(0.0, aim_.w - 1));
    // Points outside are pulled to the edge: with aim_.y 100 and aim_.h 600, y 900 becomes 800 and
    // then 599. The inner max keeps the upper bound from falling below 0, which clamp does not
    // allow.
    const double sy = std::clamp(y - aim_.y, 0.0, std::max(0.0, aim_.h - 1));
    pace();
    return session.pointerPosition(uint32_t(aim_.window), sx, sy);
}

bool PortalInputSynth::send(RemoteDesktopInput& session, const Press& p, bool pressed) {
    pace();
    switch (p.kind) {
        case Press::keysym:
            return session.keysym(uint32_t(p.code), pressed);
        case Press::keycode:
            return session.keycode(p.code, pressed);
        case Press::button:
            return session.pointerButton(p.code, pressed);
    }
    return false;
}

// Releases in reverse order, so a key goes up before its modifiers. A failed release does not stop
// the others, as send() stands before ok. With nothing held the result is true, even without a
// session.
bool PortalInputSynth::releaseAll() {
    bool ok = true;
    auto session = std::exchange(heldOn_, nullptr);
    for (auto it = held_.rbegin(); it != held_.rend(); ++it)
        for (auto p = it->second.rbegin(); p != it->second.rend(); ++p)
            ok = session && send(*session, *p, false) && ok;
    held_.clear();
    return ok;
}

bool PortalInputSynth::failed() {
    releaseAll();
    return false;
}

bool PortalInputSynth::move(double x, double y) {
    auto session = this->session();
    return (session && place(*session, x, y)) || failed();
}

bool PortalInputSynth::button(platform::MouseButton b, bool down, double x, double y, int,
                              uint64_t window) {
    // The compositor counts a double click by the presses' timing, as from a real mouse.
    if (window != 0) return failed();
    auto session = this->session();
    if (!session) return failed();
    const Press press{Press::button, evdevButton(b)};
    // Buttons get negative ids, apart from key codes of zero and up: BTN_LEFT is 272, so its id is
    // -273.
    const Id id{-1 - press.code, ""};
    auto heldAt = std::find_if(held_.begin(), held_.end(), [&](auto& h) { return h.first == id; });
    if (!down) {
        // Already up, perhaps through failed(), so there is nothing left to do.
        if (heldAt == held_.end()) return true;
        // Removed before sending, so that a failure here does not make failed() send the same
        // release twice.
        held_.erase(heldAt);
        return send(*session, press, false) || failed();
    }
    if (heldAt != held_.end() || !focusAllows() || !place(*session, x, y)) return failed();
    heldOn_ = session;
    // The entry starts empty and gets the press only once it was sent, so releaseAll() never
    // releases what did not go down.
    held_.push_back({id, {}});
    if (!send(*session, press, true)) return failed();
    held_.back().second.push_back(press);
    return true;
}

bool PortalInputSynth::wheel(int32_t wheel1, int32_t wheel2, double x, double y, uint64_t window) {
    if (window != 0) return failed();
    auto session = this->session();
    if (!session || !focusAllows() || !place(*session, x, y)) return failed();
    // Positive wheel distances scroll up and left; the portal's axes grow down and right.
    if (s_.wheel == Wheel::smooth) {
        if (wheel1 == 0 && wheel2 == 0) return true;
        pace();
        // wheel2 is the horizontal distance and wheel1 the vertical one, so they change places to
        // become dx and dy.
        return session->pointerAxis(-double(wheel2), -double(wheel1), true) || failed();
    }
    for (auto [axis, distance] :
         {std::pair{ScrollAxis::vertical, wheel1}, std::pair{ScrollAxis::horizontal, wheel2}}) {
        const int steps = notches(distance);
        if (!steps) continue;
        pace();
        if (!session->pointerAxisDiscrete(axis, distance > 0 ? -steps : steps)) return failed();
    }
    return true;
}

bool PortalInputSynth::key(const platform::KeyEvent& e, uint64_t window) {
    if (window != 0) return failed();
    auto session = this->session();
    if (!session) return failed();
    // The text is part of the id, so a key up must carry the same code and text as its key down to
    // find the entry.
    const Id id{e.code, e.text};
    auto heldAt = std::find_if(held_.begin(), held_.end(), [&](auto& h) { return h.first == id; });
    if (!e.down) {
        if (heldAt == held_.end()) return true;
        // Moved out first, since erasing the entry ends heldAt.
        const auto presses = std::move(heldAt->second);
        held_.erase(heldAt);
        bool ok = true;
        for (auto p = presses.rbegin(); p != presses.rend(); ++p)
            ok = send(*session, *p, false) && ok;
        return ok || failed();
    }
    if (heldAt != held_.end() || !focusAllows()) return failed();

    // Text goes as keysyms, which carry their case: Shift is the compositor's to add.
    std::vector<Press> keys;
    uint64_t flags = e.flags;
    if (!e.text.empty()) {
        auto keysyms = keysymsOf(e.text);
        if (!keysyms) return failed();
        for (uint32_t keysym : *keysyms) {
            // The whole text is checked before anything is sent, so text with one missing
            // character is not half typed.
            if (s_.onLayout && !s_.onLayout(keysym)) return failed();
            keys.push_back({Press::keysym, int(keysym)});
        }
        flags &= ~platform::modifier::shift;
    } else {
        auto code = evdev::keyOf(e.code);
        if (!code) return failed();
        keys.push_back({Press::keycode, *code});
    }
    heldOn_ = session;
    held_.push_back({id, {}});
    // A reference into held_: it ends when failed() clears the list, so each failure below returns
    // at once.
    auto& presses = held_.back().second;
    for (int modifier : evdev::modifiersOf(flags)) {
        if (!send(*session, {Press::keycode, modifier}, true)) return failed();
        presses.push_back({Press::keycode, modifier});
    }
    // Every keysym but the last is typed whole; the last is held until the key goes up.
    for (size_t i = 0; i < keys.size(); ++i) {
        if (!send(*session, keys[i], true)) return failed();
        // For "ab" this sends a down, a up and b down; the key up then releases b and after it the
        // modifiers.
        if (i + 1 == keys.size()) {
            presses.push_back(keys[i]);
        } else if (!send(*session, keys[i], false)) {
            return failed();
        }
    }
    return true;
}

// Makes the same text checks as key() but sends nothing and leaves what is held alone.
bool PortalInputSynth::canKey(std::string_view character) {
    auto keysyms = keysymsOf(std::string(character));
    if (!keysyms) return false;
    for (uint32_t keysym : *keysyms)
        if (s_.onLayout && !s_.onLayout(keysym)) return false;
    return true;
}

std::optional<platform::KeyFocus> PortalInputSynth::keyFocus() {
    auto focus = s_.focus ? s_.focus() : std::nullopt;
    // An unknown focus is noted as well, so a press right after it is refused without a second
    // reading.
    if (s_.clock) read_.emplace(focus, s_.clock->now());
    return focus;
}

bool PortalInputSynth::finish() {
    // Comes before the aim is cleared, though the releases do not depend on it: they go to
    // heldOn_.
    const bool ok = releaseAll();
    aim_ = {};
    read_.reset();
    return ok;
}

}  // namespace zuroru::adapters
