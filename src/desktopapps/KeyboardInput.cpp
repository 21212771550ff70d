/*
 * Types text and presses single keys in an app. Both operations take the same path: needAX()
 * checks that input is possible, keyTarget() finds the window and may bring it forward,
 * reachWord() settles the way in for a window left in the background, keyPath() records that way,
 * and press() sends each key down and up. The focus is checked again before each key that depends
 * on it, so typing stops when the person moves to another window. A Finishing object covers
 * everything from before the target is sought until the operation returns or throws.
 */
#include "desktopapps/KeyboardInput.h"

#include <algorithm>
#include <cctype>

#include "base/Graphemes.h"
#include "desktopapps/KeyTables.h"

namespace zuroru {

using std::chrono::milliseconds;

namespace {

// With 40 ms between checks, an app without a listed window gets up to 600 ms to become active.
constexpr int kActivationChecks = 15;
constexpr const char* kTypingStopped = "Typing stopped";
constexpr auto kKeysLand = milliseconds(50);

}  // namespace

// Finds whom the keys are for. An app that runs but has no window to pick still gives a target,
// with window id 0 and only its pid known.
KeyboardInput::KeyTarget KeyboardInput::keyTarget(const std::string& bundle, int64_t window,
                                                  bool inside) {
    AppWindow w;
    try {
        w = windows_.pick(bundle, window);
    } catch (const Fail& f) {
        // Any other failure leaves the list empty and is thrown on unchanged, as is "no_window"
        // when the app is not running.
        auto instances = f.state == "no_window" ? library_.instances(bundle)
                                                : std::vector<platform::AppInstance>{};
        if (instances.empty()) throw;
        const int64_t pid = instances.front().pid;
        if (!inside) {
            auto ids = ctx_.s.catalog.windowsOf(pid);
            if (!ids.empty()) ctx_.s.windows.activate(ids.front());
            // Running out of checks is no error here: press() looks at the focus before the key
            // goes out.
            for (int i = 0; i < kActivationChecks && targeting_.frontPid() != pid; ++i)
                ctx_.sleep(milliseconds(40));
        }
        KeyTarget t;
        t.pid = pid;
        t.window.pid = pid;
        t.done.raised = !inside;
        return t;
    }
    InputDone done;
    // A window that is off the current space is not brought forward even in front mode. pidKeys
    // sends the callers down the background path, where reachWord()'s word replaces this one.
    if (windows_.offSpace(w)) {
        done.inputVia = "pid";
        done.pidKeys = true;
    } else if (!inside) {
        done = targeting_.bringFront(w, std::nullopt);
    }
    return {w.pid, w, done};
}

// Keys go system-wide into the focused window, through a focus lent to the window, or as events
// sent to the window alone; only the last go where they go whatever has the focus.
KeyboardInput::KeyPath KeyboardInput::keyPath(const KeyTarget& t, uint64_t window) {
    KeyPath path{t.pid, t.window.id, window, false, false};
    // A window of 0 means system-wide keys, the only case in which the display is told whom they
    // are for.
    if (!window && t.window.id) targeting_.aim(t.window);
    if (window) {
        const auto reach = ctx_.input().reach(window, true);
        path.lends = reach == platform::Reach::focus;
        path.sent = reach == platform::Reach::sent;
    }
    return path;
}

bool KeyboardInput::focusOnTarget(const KeyPath& path) {
    if (path.sent) return true;
    auto focus = ctx_.input().keyFocus();
    // An unknown focus counts as lost, so no key is sent blindly.
    if (!focus) return false;
    // The process is enough, so a dialog of the same app may hold the focus. The guards keep an
    // unknown id or pid of 0 from matching.
    return (path.targetWindow != 0 && focus->window == path.targetWindow) ||
           (path.pid > 0 && focus->pid == path.pid);
}

void KeyboardInput::press(KeyPath& path, const platform::KeyEvent& down, base::Clock::Duration held,
                          base::Clock::Duration after, const std::string& stopped,
                          InputSoFar soFar) {
    // A lent focus is the target's from the first press on; before it the user's window has it.
    if ((!path.lends || path.pressed) && !focusOnTarget(path))
        throw Fail(stopped + ": another window took the keyboard focus", "error", "", soFar);
    platform::KeyEvent up = down;
    up.down = false;
    const Fail refused(stopped + ": the display refused a key", "error", "", soFar);
    if (!ctx_.input().key(down, path.window)) throw refused;
    // Set only once the display took the key. From here on a lent focus is checked too, and
    // typeText() knows that keys are on their way.
    path.pressed = true;
    ctx_.sleep(held);
    // When the release is refused the key may still be down; the caller's Finishing ends that.
    if (!ctx_.input().key(up, path.window)) throw refused;
    ctx_.sleep(after);
}

// Sends the text one user-perceived character at a time, so the typed count is in those and not in
// bytes. A character goes in as a key where one can type it, and through accessibility otherwise.
InputDone KeyboardInput::typeText(const TypeRequest& r, InputMode mode) {
    ctx_.needAX();
    // Made before the target is sought, so that a throw from any later step still ends the input.
    Finishing finishing{ctx_.input()};
    const bool inside = mode == InputMode::inside;
    const auto characters = base::graphemes(r.text);
    KeyTarget t = keyTarget(r.app, r.window, inside);
    InputDone done = t.done;
    done.window = t.window;
    uint64_t window = 0;
    if (inside || done.pidKeys) {
        try {
            done.inputVia = targeting_.reachWord(t.window, true);
        } catch (const Fail&) {
            // Toolkits that read only the input devices still take text through
            // accessibility, into the element with the keyboard focus.
            auto win = t.window.id ? windows_.axWindow(t.pid, t.window) : nullptr;
            auto focused = win ? win->focusedElement() : nullptr;
            // The bare throw passes on reachWord()'s own Fail, so the answer says why the window
            // could not be reached.
            if (!focused || !focused->insertText(r.text)) throw;
            done.inputVia = "ax-text";
            // The whole text went in with one call, so there is no partial count and no key to
            // press.
            done.typed = characters.size();
            return done;
        }
        // reachWord() throws for id 0, so this is a real window and keyPath() will not take it for
        // system-wide.
        window = t.window.id;
    }
    KeyPath path = keyPath(t, window);
    size_t typed = 0;
    std::shared_ptr<platform::AccessibleWindow> axWindow;  // found when first needed
    for (std::string_view ch : characters) {
        // Counts only finished characters: if the focus is lost before the "c" of "abc", the
        // failure carries 2.
        const InputSoFar soFar{std::nullopt, std::nullopt, typed};
        if (!ctx_.input().canKey(ch)) {
            // No key types it (a layout without it, where the display cannot lend keys): it
            // goes in through accessibility, at the caret of the element with the focus.
            if (!focusOnTarget(path))
                throw Fail(std::string(kTypingStopped) + ": another window took the keyboard focus",
                           "error", "", soFar);
            if (!axWindow && t.window.id) axWindow = windows_.axWindow(t.pid, t.window);
            // The keys before it travel through the display: they land first.
            if (path.pressed) ctx_.sleep(kKeysLand);
            // Asked for again at each such character, because the keys before it may have moved
            // the focus within the window.
            auto focused = axWindow ? axWindow->focusedElement() : nullptr;
            if (!focused || !focused->insertText(std::string(ch)))
                throw Fail(std::string(kTypingStopped) + ": no key types \"" + std::string(ch) +
                               "\" and the app takes no text through accessibility",
                           "error", "none", soFar);
        } else if (ch == "\n" || ch == "\r") {
            press(path, {keyboard::kReturn, 0, "", true}, milliseconds(15), milliseconds(20),
                  kTypingStopped, soFar);
        } else {
            const auto stroke = keyboard::strokeFor(ch);
            // The text goes with the code because a character without a key of its own has code 0.
            // Each character takes about 10 ms, so a hundred take a second.
            press(path, {stroke.code, stroke.flags, std::string(ch), true}, milliseconds(4),
                  milliseconds(6), kTypingStopped, soFar);
        }
        ++typed;
    }
    done.typed = typed;
    return done;
}

// Presses one named key with the request's modifiers. Unlike typeText() it has no way round
// through accessibility: a window that cannot be reached in the background ends in reachWord()'s
// Fail.
InputDone KeyboardInput::key(const KeyRequest& r, InputMode mode) {
    ctx_.needAX();
    std::string name = r.name;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // Checked before the target is sought, so an unknown name brings no window forward. "PageUp"
    // becomes "pageup", code 116, and "A" is the plain "a" key unless the modifiers add Shift. "?"
    // is unknown here, being only in shifted().
    auto code = keyboard::keys().find(name);
    if (code == keyboard::keys().end()) throw Fail("unknown key " + name, "error");
    Finishing finishing{ctx_.input()};
    const bool inside = mode == InputMode::inside;
    KeyTarget t = keyTarget(r.app, r.window, inside);
    InputDone done = t.done;
    done.window = t.window;
    uint64_t window = 0;
    if (inside || done.pidKeys) {
        done.inputVia = targeting_.reachWord(t.window, true);
        window = t.window.id;
    }
    const uint64_t flags =
        std::visit([](const auto& mods) { return keyboard::flags(mods); }, r.mods);
    KeyPath path = keyPath(t, window);
    // The empty text leaves the meaning to the code and the flags alone.
    press(path, {code->second, flags, "", true}, milliseconds(15), milliseconds(20),
          "The key was not pressed", {});
    return done;
}

}  // namespace zuroru
