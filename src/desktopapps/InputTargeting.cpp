/*
 * Decides whether a window can take input and brings it forward when asked. bringFront() reports
 * what it reached in its result and does not throw for a window that stays behind, while
 * reachWord(), requireOnTop() and refused() end the operation with a Fail. Windows are compared by
 * process, so another window of the same app counts as the target.
 */
#include "desktopapps/InputTargeting.h"

#include "base/Log.h"

namespace zuroru {

using std::chrono::milliseconds;

namespace {

constexpr int kFrontChecks = 25;

bool contains(const platform::Rect& r, ScreenPoint p) {
    // The right and bottom edges are outside: a window at x 0 and 100 wide holds 99.5 but not 100,
    // so two windows side by side never both hold a point.
    return p.x >= r.x && p.y >= r.y && p.x < r.x + r.w && p.y < r.y + r.h;
}

}  // namespace

Finishing::~Finishing() {
    // This also runs while a Fail unwinds, where a second exception would end the program.
    if (!input.finish())
        base::logAsWritten(base::LogLevel::Default, "",
                           "macapps: the display refused ending an input operation");
}

std::optional<int64_t> InputTargeting::frontWindowAt(ScreenPoint p) {
    auto list = ctx_.s.windows.list();
    if (!list) return std::nullopt;
    // The first hit is taken as the topmost, so this relies on the list running from front to
    // back.
    for (const auto& info : *list) {
        if (!info.onscreen || info.layer != 0 || !contains({info.x, info.y, info.w, info.h}, p))
            continue;
        if (info.pid > 0) return info.pid;
        // The window on top has no known process. Going on would name a window it covers.
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<int64_t> InputTargeting::frontPid() {
    auto id = ctx_.s.windows.activeWindow();
    auto list = ctx_.s.windows.list();
    if (!id || !list) return std::nullopt;
    for (const auto& info : *list)
        if (info.id == *id && info.pid > 0) return info.pid;
    return std::nullopt;
}

InputDone InputTargeting::bringFront(const AppWindow& w, std::optional<ScreenPoint> at) {
    InputDone done;
    if (w.pid <= 0 || w.id == 0) return done;
    const ScreenPoint p = at.value_or(ScreenPoint{w.x + w.w / 2, w.y + w.h / 2});
    // Both are needed: the app may be active while another window covers the point, or on top
    // there without being active.
    auto inFront = [&] { return frontWindowAt(p) == w.pid && frontPid() == w.pid; };
    if (inFront()) {
        done.front = true;
        done.onTop = true;
        return done;
    }
    // The window manager activates the window's app, restores and raises the window, and
    // switches to its workspace, all in one request.
    ctx_.s.windows.activate(w.id);
    bool onTop = false;
    // Waits at most 25 times 40 ms, one second, and then goes on with onTop false.
    for (int i = 0; i < kFrontChecks && !onTop; ++i) {
        ctx_.sleep(milliseconds(40));
        onTop = inFront();
    }
    ctx_.sleep(milliseconds(150));
    // Read again after the last pause, since the active window may have changed since the loop
    // ended.
    done.front = frontPid() == w.pid;
    done.onTop = onTop;
    done.raised = true;
    return done;
}

std::string InputTargeting::reachWord(const AppWindow& w, bool keyboard) {
    // An id of 0 has no window to reach, so it is refused without asking the display.
    const auto reach = w.id ? ctx_.input().reach(w.id, keyboard) : platform::Reach::none;
    if (reach == platform::Reach::focus) return "pid-focus";
    if (reach == platform::Reach::sent) return "pid";
    throw Fail(keyboard ? "the app does not take keys while it is in the background"
                        : "the app does not take clicks while it is not on screen",
               "error", "none");
}

void InputTargeting::aim(const AppWindow& w) {
    ctx_.input().aim({w.id, w.pid, w.x, w.y, w.w, w.h});
}

void InputTargeting::requireOnTop(const AppWindow& w, ScreenPoint p, const std::string& stopped,
                                  InputSoFar soFar) {
    // Having no window at the point fails too, as an empty result equals no pid.
    if (frontWindowAt(p) == w.pid) return;
    soFar.onTop = false;
    throw Fail(stopped + ": another window is on top at that point", "error", "none", soFar);
}

void InputTargeting::refused(const std::string& stopped, InputSoFar soFar) {
    throw Fail(stopped + ": the display refused the event", "error", "none", soFar);
}

}  // namespace zuroru
