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

void MacAppHost::postKey(const platform::KeyEvent& e, uint64_t window,
                         base::Clock::Duration pause) {
    input().key(e, window);
    sleep(pause);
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
    for (std::string_view ch : characters) {
        if (ch == "\n" || ch == "\r") {
            postKey({keyboard::kReturn, 0, "", true}, window, milliseconds(15));
            postKey({keyboard::kReturn, 0, "", false}, window, milliseconds(20));
            continue;
        }
        const auto stroke = keyboard::strokeFor(ch);
        postKey({stroke.code, stroke.flags, std::string(ch), true}, window, milliseconds(4));
        postKey({stroke.code, stroke.flags, std::string(ch), false}, window, milliseconds(6));
    }
    info["typed"] = characters.size();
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
    postKey({code->second, flags, "", true}, window, milliseconds(15));
    postKey({code->second, flags, "", false}, window, milliseconds(20));
    return info;
}

}  // namespace zuroru
