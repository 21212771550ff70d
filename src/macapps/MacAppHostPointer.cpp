// Pointer input: the request's point on the screen, bringing a window forward, and clicks and
// scrolls through accessibility, as events sent to the window alone, or system-wide once the
// window is in front.
#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "macapps/MacAppHost.h"

namespace zuroru {

using nlohmann::json;
using std::chrono::milliseconds;

namespace {

constexpr int kPathBudget = 4000;  // elements examined per descent, the last one excluded
constexpr int kPathDepth = 60;
// bringFront pauses 40 ms before each check, so 25 checks give a raised window about one second to
// arrive.
constexpr int kFrontChecks = 25;
constexpr const char* kClickStopped = "The click was not made";
constexpr const char* kScrollStopped = "The scroll was not made";

// A missing key, a value that is not a JSON number (the text "5" too) and a non-finite number give
// the fallback, so callers can clamp the result without meeting NaN.
double number(const json& args, const char* key, double fallback) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_number()) return fallback;
    const double v = it->get<double>();
    return std::isfinite(v) ? v : fallback;
}

// The right and bottom edges lie outside: a rectangle at x 0 with width 100 holds 99.5 but not
// 100, so two windows side by side do not both claim their shared edge.
bool contains(const platform::Rect& r, MacAppHost::Point p) {
    return p.x >= r.x && p.y >= r.y && p.x < r.x + r.w && p.y < r.y + r.h;
}

bool isTextRole(const std::string& role) {
    return role == "AXTextField" || role == "AXTextArea" || role == "AXComboBox" ||
           role == "AXSearchField";
}

}  // namespace

// click and scroll create this guard before they send events, so the operation is ended on a
// return and on a throw alike. A refusal is logged, since an exception leaving a destructor would
// end the program.
MacAppHost::Finishing::~Finishing() {
    if (!input.finish()) base::log("macapps: the display refused ending an input operation");
}

platform::InputSynth& MacAppHost::input() {
    if (!s_.input) throw Fail(notAnInput, "error");
    return *s_.input;
}

// x and y count from the window's top left corner, the result from the screen's. A missing value
// means the middle, and one outside is pulled to the edge: in a window at x 100 with width 800, x
// 900 becomes 799 and gives 899. The inner max keeps the upper bound from falling below 0 for an
// empty window, which std::clamp does not permit.
MacAppHost::Point MacAppHost::point(const json& args, const Window& w) {
    const double ax = std::clamp(number(args, "x", w.w * 0.5), 0.0, std::max(0.0, w.w - 1));
    const double ay = std::clamp(number(args, "y", w.h * 0.5), 0.0, std::max(0.0, w.h - 1));
    return {w.x + ax, w.y + ay};
}

// The first matching window wins, so the answer depends on the list running from front to back.
// Hidden windows and those on a layer other than 0 do not count as covering the point.
std::optional<int64_t> MacAppHost::frontWindowAt(Point p) {
    auto list = s_.windows.list();
    if (!list) return std::nullopt;
    for (const auto& info : *list) {
        if (!info.onscreen || info.layer != 0 || !contains({info.x, info.y, info.w, info.h}, p))
            continue;
        // A window without a known process still covers the point, so the search ends here instead
        // of reporting the app beneath it.
        if (info.pid > 0) return info.pid;
        return std::nullopt;
    }
    return std::nullopt;
}

// This is about the active window, wherever it lies, while frontWindowAt is about what covers one
// point. bringFront needs both to agree.
std::optional<int64_t> MacAppHost::frontPid() {
    auto id = s_.windows.activeWindow();
    auto list = s_.windows.list();
    if (!id || !list) return std::nullopt;
    for (const auto& info : *list)
        if (info.id == *id && info.pid > 0) return info.pid;
    return std::nullopt;
}

void MacAppHost::raiseWindow(int64_t, const Window& w) {
    // The window manager activates the window's app, restores and raises the window, and
    // switches to its workspace, all in one request.
    s_.windows.activate(w.id);
}

// Failing to get in front is reported in the record and not thrown; callers that send system-wide
// events follow up with requireOnTop. Without a process or window id the record holds just
// "front", so they read "raised" with a default.
json MacAppHost::bringFront(const Window& w, std::optional<Point> at) {
    if (w.pid <= 0 || w.id == 0) return {{"front", false}};
    const Point p = at.value_or(Point{w.x + w.w / 2, w.y + w.h / 2});
    auto inFront = [&] { return frontWindowAt(p) == w.pid && frontPid() == w.pid; };
    if (inFront()) return {{"front", true}, {"on_top", true}, {"raised", false}};
    raiseWindow(w.pid, w);
    bool onTop = false;
    for (int i = 0; i < kFrontChecks && !onTop; ++i) {
        sleep(milliseconds(40));
        onTop = inFront();
    }
    // "front" is read again after this pause, so it can differ from what the loop last saw, while
    // "on_top" keeps the loop's result.
    sleep(milliseconds(150));
    return {{"front", frontPid() == w.pid}, {"on_top", onTop}, {"raised", true}};
}

// Besides naming the way in, this is the gate for events sent to a window in the background: it
// throws when the window has no id or takes no such events. The pointer code calls it for that
// check and drops the word.
std::string MacAppHost::reachWord(const Window& w, bool keyboard) {
    const auto reach = w.id ? input().reach(w.id, keyboard) : platform::Reach::none;
    if (reach == platform::Reach::focus) return "pid-focus";
    if (reach == platform::Reach::sent) return "pid";
    throw Fail(keyboard ? "the app does not take keys while it is in the background"
                        : "the app does not take clicks while it is not on screen",
               "error", "none");
}

// An unknown owner at the point counts as covered too, since an empty optional equals no pid.
// `done` travels in the failure so that actInput learns the window was raised and gives the user
// back.
void MacAppHost::requireOnTop(const Window& w, Point p, const std::string& stopped,
                              const json& done) {
    if (frontWindowAt(p) == w.pid) return;
    json extra = done;
    extra["on_top"] = false;
    throw Fail(stopped + ": another window is on top at that point", "error", "none", extra);
}

// `window` 0 sends system-wide, another value to that window alone. Numbers {1, 2} give press 1,
// release 1, press 2, release 2, which makes a double click.
void MacAppHost::postClicks(platform::MouseButton button, Point p, const std::vector<int>& numbers,
                            const Window& w, uint64_t window, const json& done) {
    for (int n : numbers) {
        // System-wide, a press lands on whatever is on top: checked again before each.
        if (window == 0) requireOnTop(w, p, kClickStopped, done);
        if (!input().button(button, true, p.x, p.y, n, window)) refused(kClickStopped, done);
        sleep(milliseconds(30));
        if (!input().button(button, false, p.x, p.y, n, window)) refused(kClickStopped, done);
        sleep(milliseconds(40));
    }
}

void MacAppHost::refused(const std::string& stopped, const json& done) {
    throw Fail(stopped + ": the display refused the event", "error", "none", done);
}

// Secondary clicks skip accessibility: they go to the window's own events when it is off the
// current space, else system-wide. Primary clicks try accessibility first when off space or in
// "inside" mode, and fall back to one of those two ways.
json MacAppHost::click(const json& args, const std::string& mode) {
    needAX();
    Finishing finishing{input()};
    const Window w = pickWindow(args.value("bundle", ""), args.value("window", int64_t(0)));
    const Point p = point(args, w);
    const bool right = args.value("button", "") == "right";
    const auto button = right ? platform::MouseButton::secondary : platform::MouseButton::primary;
    const int count = std::clamp(int(number(args, "count", 1)), 1, 3);
    // An nth of 2 posts one click numbered 2, where a count of 2 posts clicks 1 and 2. Values
    // below 1 leave the choice to count.
    const int nth = int(std::clamp(number(args, "nth", 0), -1.0, 3.0));
    std::vector<int> numbers;
    if (nth >= 1)
        numbers = {nth};
    else
        for (int i = 1; i <= count; ++i) numbers.push_back(i);
    const json at = json::array({p.x, p.y});

    auto quiet = [&](const std::string& via) {
        return json{{"window", w.record()},
                    {"at", at},
                    {"front", false},
                    {"raised", false},
                    {"input_via", via}};
    };
    // Some toolkits bring their window forward when one of its fields takes the focus: then
    // the click says so, and the user is taken back.
    auto accessible = [&](const std::string& via, bool wasFront) {
        json r = quiet(via);
        // The flags are set just when this click brought the app forward; an app that was in front
        // already is not reported as raised, so actInput does not take the user away from it.
        if (!wasFront && frontPid() == w.pid) r["front"] = r["raised"] = true;
        return r;
    };
    auto processPath = [&] {
        reachWord(w, false);
        postClicks(button, p, numbers, w, w.id, json::object());
        return quiet("pid-offspace");
    };
    auto hidPath = [&] {
        json r = bringFront(w, p);
        // Each later failure in this path carries this record, because by now the window may have
        // been raised.
        const json done = {{"raised", r.value("raised", false)}};
        r["input_via"] = "hid-front";
        r["fallback"] = mode == "inside";
        requireOnTop(w, p, kClickStopped, done);
        if (!input().move(p.x, p.y)) refused(kClickStopped, done);
        sleep(milliseconds(25));
        postClicks(button, p, numbers, w, 0, done);
        r["window"] = w.record();
        r["at"] = at;
        return r;
    };

    const bool off = offSpace(w);
    if (right) return off ? processPath() : hidPath();
    if (off) {
        // An accessibility press carries no click number, so the second or third click of a series
        // has to go as real events.
        if (number(args, "nth", 0) > 1) return processPath();
        const bool wasFront = frontPid() == w.pid;
        if (auto via = axClick(w.pid, w, p)) return accessible(*via, wasFront);
        return processPath();
    }
    if (mode == "inside") {
        // One accessibility press stands for one click, so a larger count needs events.
        if (args.contains("count") && number(args, "count", 1) != 1) return hidPath();
        const bool wasFront = frontPid() == w.pid;
        if (auto via = axClick(w.pid, w, p)) return accessible(*via, wasFront);
    }
    return hidPath();
}

// Goes down from root, at each level into the smallest child that holds the point: of 800 by 600
// and 100 by 20, the second is taken. With equal areas the later child wins. The path runs from
// root to the deepest element and holds at least root.
std::vector<MacAppHost::Element> MacAppHost::axPath(const Element& root, Point p) {
    std::vector<Element> path{root};
    Element el = root;
    int budget = kPathBudget;
    for (int depth = 0; depth < kPathDepth;) {
        auto children = el->children();
        if (!children) return path;
        Element best;
        double bestArea = 0;
        for (const auto& child : *children) {
            // The budget is shared by all levels. When it runs out, the best child found so far is
            // still added, and the next level then finds none.
            if (--budget <= 0) break;
            auto f = child->frame();
            if (!f || !contains(*f, p)) continue;
            const double area = f->w * f->h;
            if (!best || area <= bestArea) {
                best = child;
                bestArea = area;
            }
        }
        if (!best) break;
        path.push_back(best);
        el = best;
        ++depth;
    }
    return path;
}

std::optional<int64_t> MacAppHost::axCaretIndex(const Element& el) {
    return el->caretIndex();
}

void MacAppHost::axCaret(const Element& el, Point p) {
    if (auto index = el->indexAt(p.x, p.y)) el->setCaret(*index);
}

// Looks from the deepest element outward at no more than five: in a path of eight, indexes 7 down
// to 3. An empty result means nothing was focused or pressed successfully, and click moves on to
// events.
std::optional<std::string> MacAppHost::axClick(int64_t pid, const Window& w, Point p) {
    Element window = axWindow(pid, w);
    if (!window) return std::nullopt;
    auto path = axPath(window, p);
    const size_t examined = std::min<size_t>(5, path.size());
    for (size_t k = 0; k < examined; ++k) {
        const Element& el = path[path.size() - 1 - k];
        const std::string role = el->role();
        Element target = isTextRole(role) ? el : nullptr;
        if (!target && role != "AXWebArea") target = el->editableAncestor();
        if (target) {
            // A refused focus ends the attempt; trying a parent next could act on something other
            // than what was pointed at.
            if (!target->focus()) return std::nullopt;
            sleep(milliseconds(60));
            axCaret(target, p);
            return "ax-focus";
        }
        // Windows and groups are passed over even if they offer a press, and the search goes on to
        // their parent.
        auto actions = el->actions();
        if (std::find(actions.begin(), actions.end(), "AXPress") != actions.end() &&
            role != "AXWindow" && role != "AXGroup")
            return el->perform("AXPress") ? std::optional<std::string>("ax-press") : std::nullopt;
    }
    return std::nullopt;
}

// Tries scroll areas from the innermost outward and stops at the first where a bar took a new
// value, so an outer area gets its turn when the inner one has no usable bar.
std::optional<std::string> MacAppHost::axScroll(int64_t pid, const Window& w, Point p, double dx,
                                                double dy) {
    Element window = axWindow(pid, w);
    if (!window) return std::nullopt;
    auto path = axPath(window, p);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const Element& area = *it;
        if (area->role() != "AXScrollArea") continue;
        auto f = area->frame();
        if (!f) continue;
        struct Bar {
            bool vertical;
            double distance, size;
        };
        bool moved = false;
        for (const Bar& b : {Bar{true, dy, f->h}, Bar{false, dx, f->w}}) {
            if (b.distance == 0) continue;
            auto bar = area->scrollBar(b.vertical);
            auto value = bar ? bar->value() : std::nullopt;
            if (!value) continue;
            // A bar's position runs from 0 to 1. A distance of 300 in an area 600 high adds 300 /
            // 600 / 10 = 0.05, so 0.5 becomes 0.55. The max avoids dividing by zero.
            const double next =
                std::clamp(*value + b.distance / std::max(1.0, b.size) / 10, 0.0, 1.0);
            if (bar->setValue(next)) moved = true;
        }
        if (moved) return "ax-scrollbar";
    }
    return std::nullopt;
}

json MacAppHost::scroll(const json& args, const std::string&) {
    needAX();
    Finishing finishing{input()};
    const Window w = pickWindow(args.value("bundle", ""), args.value("window", int64_t(0)));
    const Point p = point(args, w);
    const double dx = number(args, "dx", 0), dy = number(args, "dy", 0);
    // The wheel's sign is opposite to dx and dy: 120.7 becomes -120. Clamping comes before the
    // cast, so the value fits the integer.
    auto wheel = [](double d) { return int32_t(std::trunc(std::clamp(-d, -5000.0, 5000.0))); };
    if (offSpace(w)) {
        auto via = axScroll(w.pid, w, p, dx, dy);
        if (!via) {
            reachWord(w, false);
            if (!input().wheel(wheel(dy), wheel(dx), p.x, p.y, w.id))
                refused(kScrollStopped, json::object());
            via = "pid-offspace";
        }
        return {{"window", w.record()}, {"front", false}, {"raised", false}, {"input_via", *via}};
    }
    // On the current space a scroll raises the window in either mode. The record gets no
    // "input_via" here; actInput fills in "hid-front".
    json r = bringFront(w, p);
    const json done = {{"raised", r.value("raised", false)}};
    requireOnTop(w, p, kScrollStopped, done);
    if (!input().wheel(wheel(dy), wheel(dx), p.x, p.y, 0)) refused(kScrollStopped, done);
    r["window"] = w.record();
    return r;
}

}  // namespace zuroru
