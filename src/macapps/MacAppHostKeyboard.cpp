// Keyboard input: choosing the receiving window and whether it comes forward, typing text
// character by character, and one named key with modifiers.
#include <algorithm>
#include <cctype>

#include "base/Graphemes.h"
#include "macapps/KeyTables.h"
#include "macapps/MacAppHost.h"

namespace zuroru {

using nlohmann::json;
using std::chrono::milliseconds;

namespace {

constexpr int kActivationChecks = 15;
constexpr const char* kTypingStopped = "Typing stopped";

json windowRecord(const MacAppHost::KeyTarget& t) {
    if (t.window.id == 0) return {{"id", 0}, {"title", ""}, {"pid", t.pid}};
    return t.window.record();
}

}  // namespace

MacAppHost::KeyTarget MacAppHost::keyTarget(const json& args, bool inside) {
    const std::string bundle = args.value("bundle", "");
    Window w;
    try {
        w = pickWindow(bundle, args.value("window", int64_t(0)));
    } catch (const Fail& f) {
        auto instances =
            f.state == "no_window" ? apps(bundle) : std::vector<platform::AppInstance>{};
        if (instances.empty()) throw;
        const int64_t pid = instances.front().pid;
        if (!inside) {
            auto ids = s_.catalog.windowsOf(pid);
            if (!ids.empty()) s_.windows.activate(ids.front());
            for (int i = 0; i < kActivationChecks && frontPid() != pid; ++i)
                sleep(milliseconds(40));
        }
        Window placeholder;
        placeholder.pid = pid;
        return {pid, placeholder, {{"raised", !inside}}};
    }
    json info;
    if (offSpace(w))
        info = {{"front", false}, {"raised", false}, {"input_via", "pid"}, {"pid_keys", true}};
    else if (inside)
        info = {{"front", false}, {"raised", false}};
    else
        info = bringFront(w, std::nullopt);
    return {w.pid, w, info};
}

// Keys go system-wide into the focused window, through a focus lent to the window, or as events
// sent to the window alone; only the last go where they go whatever has the focus.
MacAppHost::KeyPath MacAppHost::keyPath(const KeyTarget& t, uint64_t window) {
    KeyPath path{t.pid, t.window.id, window, false, false};
    if (window) {
        const auto reach = input().reach(window, true);
        path.lends = reach == platform::Reach::focus;
        path.sent = reach == platform::Reach::sent;
    }
    return path;
}

bool MacAppHost::focusOnTarget(const KeyPath& path) {
    if (path.sent) return true;
    auto focus = input().keyFocus();
    if (!focus) return false;
    return (path.targetWindow != 0 && focus->window == path.targetWindow) ||
           (path.pid > 0 && focus->pid == path.pid);
}

void MacAppHost::press(KeyPath& path, const platform::KeyEvent& down, base::Clock::Duration held,
                       base::Clock::Duration after, const std::string& stopped, json done) {
    // A lent focus is the target's from the first press on; before it the user's window has it.
    if ((!path.lends || path.pressed) && !focusOnTarget(path))
        throw Fail(stopped + ": another window took the keyboard focus", "error", "", done);
    platform::KeyEvent up = down;
    up.down = false;
    const Fail refused(stopped + ": the display refused a key", "error", "", done);
    if (!input().key(down, path.window)) throw refused;
    path.pressed = true;
    sleep(held);
    if (!input().key(up, path.window)) throw refused;
    sleep(after);
}

json MacAppHost::typeText(const json& args, const std::string& mode) {
    needAX();
    Finishing finishing{input()};
    const std::string text = args.value("text", "");
    const auto characters = base::graphemes(text);
    KeyTarget t = keyTarget(args, mode == "inside");
    json info = t.info;
    info["window"] = windowRecord(t);
    uint64_t window = 0;
    if (mode == "inside" || isTrue(info, "pid_keys")) {
        try {
            info["input_via"] = reachWord(t.window, true);
        } catch (const Fail&) {
            // Toolkits that read only the input devices still take text through
            // accessibility, into the element with the keyboard focus.
            auto win = t.window.id ? axWindow(t.pid, t.window) : nullptr;
            auto focused = win ? win->focusedElement() : nullptr;
            if (!focused || !focused->insertText(text)) throw;
            info["input_via"] = "ax-text";
            info["typed"] = characters.size();
            return info;
        }
        window = t.window.id;
    }
    KeyPath path = keyPath(t, window);
    size_t typed = 0;
    for (std::string_view ch : characters) {
        const json done = {{"typed", typed}};
        if (ch == "\n" || ch == "\r") {
            press(path, {keyboard::kReturn, 0, "", true}, milliseconds(15), milliseconds(20),
                  kTypingStopped, done);
        } else {
            const auto stroke = keyboard::strokeFor(ch);
            press(path, {stroke.code, stroke.flags, std::string(ch), true}, milliseconds(4),
                  milliseconds(6), kTypingStopped, done);
        }
        ++typed;
    }
    info["typed"] = typed;
    return info;
}

json MacAppHost::key(const json& args, const std::string& mode) {
    needAX();
    std::string name = args.value("name", "");
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    auto code = keyboard::keys().find(name);
    if (code == keyboard::keys().end()) throw Fail("unknown key " + name, "error");
    Finishing finishing{input()};
    KeyTarget t = keyTarget(args, mode == "inside");
    json info = t.info;
    info["window"] = windowRecord(t);
    uint64_t window = 0;
    if (mode == "inside" || isTrue(info, "pid_keys")) {
        info["input_via"] = reachWord(t.window, true);
        window = t.window.id;
    }
    const uint64_t flags = keyboard::flags(args.contains("mods") ? args["mods"] : json());
    KeyPath path = keyPath(t, window);
    press(path, {code->second, flags, "", true}, milliseconds(15), milliseconds(20),
          "The key was not pressed", json::object());
    return info;
}

}  // namespace zuroru
