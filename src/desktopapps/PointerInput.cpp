/*
 * Carries out click and scroll requests on one picked window, by accessibility actions, by events
 * addressed to the window's id, or by system-wide events after bringing the window forward. Both
 * operations pick the window first and turn the request's coordinates into one screen point that
 * the later steps share. They then choose a path by whether the window is off the current space,
 * and clicks also by button, count and input mode. The accessibility helpers walk from the window
 * element down to the element under the point, and return nothing when they could not act, which
 * sends the caller on to posted events.
 */
#include "desktopapps/PointerInput.h"

#include <algorithm>
#include <cmath>

namespace zuroru {

using std::chrono::milliseconds;

namespace {

constexpr int kPathBudget = 4000;  // elements examined per descent, the last one excluded
// Levels below the root, so a path holds at most 61 elements.
constexpr int kPathDepth = 60;
constexpr const char* kClickStopped = "The click was not made";
constexpr const char* kScrollStopped = "The scroll was not made";

// Right and bottom edges are outside: with x 0 and width 100, 0 is in and 100 is not, so of two
// adjoining elements only one claims the shared edge. An empty rectangle contains nothing.
bool contains(const platform::Rect& r, ScreenPoint p) {
    return p.x >= r.x && p.y >= r.y && p.x < r.x + r.w && p.y < r.y + r.h;
}

bool isTextRole(const std::string& role) {
    return role == "AXTextField" || role == "AXTextArea" || role == "AXComboBox" ||
           role == "AXSearchField";
}

// NaN must be caught here, because std::clamp would pass it through into the event's coordinates.
double finiteOr(std::optional<double> v, double fallback) {
    return v && std::isfinite(*v) ? *v : fallback;
}

// The point must be in the same coordinates as the element's frame (see axPoint). Without an index
// at that point the caret stays where it is.
void placeCaret(const PointerInput::Element& el, ScreenPoint p) {
    if (auto index = el->indexAt(p.x, p.y)) el->setCaret(*index);
}

// What an accessibility action answers: where elements stand relative to their window, the
// path is named by that, as their hit-testing differs.
std::string axWord(bool windowRelative, const char* action) {
    return windowRelative ? "ax-window" : action;
}

}  // namespace

// Takes window-relative coordinates and gives a screen point inside the window; a missing one
// means the centre. For a window at x 100, 800 wide: none gives 500, 900 gives 899, -5 gives 100.
// The inner max keeps clamp's upper bound from falling below 0 when a window has no size.
ScreenPoint PointerInput::point(std::optional<double> x, std::optional<double> y,
                                const AppWindow& w) {
    const double ax = std::clamp(finiteOr(x, w.w * 0.5), 0.0, std::max(0.0, w.w - 1));
    const double ay = std::clamp(finiteOr(y, w.h * 0.5), 0.0, std::max(0.0, w.h - 1));
    return {w.x + ax, w.y + ay};
}

// Each entry of `numbers` is the click number sent with one press and its release, so {1, 2} makes
// a double click. A `window` of 0 posts system-wide; `soFar` goes into the failure report.
void PointerInput::postClicks(platform::MouseButton button, ScreenPoint p,
                              const std::vector<int>& numbers, const AppWindow& w, uint64_t window,
                              InputSoFar soFar) {
    auto& input = ctx_.input();
    for (int n : numbers) {
        // System-wide, a press lands on whatever is on top: checked again before each.
        if (window == 0) targeting_.requireOnTop(w, p, kClickStopped, soFar);
        if (!input.button(button, true, p.x, p.y, n, window))
            InputTargeting::refused(kClickStopped, soFar);
        ctx_.sleep(milliseconds(30));
        if (!input.button(button, false, p.x, p.y, n, window))
            InputTargeting::refused(kClickStopped, soFar);
        ctx_.sleep(milliseconds(40));
    }
}

InputDone PointerInput::click(const PointerRequest& r, InputMode mode) {
    ctx_.needAX();
    Finishing finishing{ctx_.input()};
    const AppWindow w = windows_.pick(r.app, r.window);
    const ScreenPoint p = point(r.x, r.y, w);
    const bool right = r.button == platform::MouseButton::secondary;
    // A given nth sends that one click alone: nth 2 gives {2}, the second half of a double click.
    // Otherwise count 3 gives {1, 2, 3}.
    std::vector<int> numbers;
    if (r.nth >= 1)
        numbers = {r.nth};
    else
        for (int i = 1; i <= r.count; ++i) numbers.push_back(i);

    auto quiet = [&](const std::string& via) {
        InputDone done;
        done.window = w;
        done.at = p;
        done.inputVia = via;
        return done;
    };
    // Some toolkits bring their window forward when one of its fields takes the focus: then
    // the click says so, and the user is taken back.
    auto accessible = [&](const std::string& via, bool wasFront) {
        InputDone done = quiet(via);
        if (!wasFront && targeting_.frontPid() == w.pid) done.front = done.raised = true;
        return done;
    };
    // The events carry the window's id, so nothing is raised and no check of what is on top is
    // needed.
    auto processPath = [&] {
        targeting_.reachWord(w, false);
        postClicks(r.button, p, numbers, w, w.id, {});
        return quiet("pid-offspace");
    };
    auto hidPath = [&] {
        InputDone done = targeting_.bringFront(w, p);
        // Taken right after bringFront, so that a refusal at any later step still reports whether
        // the window was raised.
        const InputSoFar soFar{done.raised, std::nullopt, std::nullopt};
        done.inputVia = ctx_.systemWideWord();
        // Tells the caller that inside mode was asked for but the system-wide path was used.
        done.fallback = mode == InputMode::inside;
        targeting_.requireOnTop(w, p, kClickStopped, soFar);
        targeting_.aim(w);
        if (!ctx_.input().move(p.x, p.y)) InputTargeting::refused(kClickStopped, soFar);
        ctx_.sleep(milliseconds(25));
        postClicks(r.button, p, numbers, w, 0, soFar);
        done.window = w;
        done.at = p;
        return done;
    };

    const bool off = windows_.offSpace(w);
    if (right) return off ? processPath() : hidPath();
    if (off) {
        if (r.nth > 1) return processPath();
        // Read before the action: read afterwards, an app that came forward because of the click
        // would look as if it had been in front already.
        const bool wasFront = targeting_.frontPid() == w.pid;
        if (auto via = axClick(w.pid, w, p)) return accessible(*via, wasFront);
        return processPath();
    }
    if (mode == InputMode::inside) {
        if (r.count != 1) return hidPath();
        const bool wasFront = targeting_.frontPid() == w.pid;
        if (auto via = axClick(w.pid, w, p)) return accessible(*via, wasFront);
    }
    return hidPath();
}

// Goes down by taking, at each level, the smallest child containing the point; of equal areas the
// later child wins. Given 800 by 600 and 100 by 30 children, the second is followed. It does not
// back up to try a sibling. The root is included unchecked, so the path is never empty, which
// axClick's indexing relies on.
std::vector<PointerInput::Element> PointerInput::axPath(const Element& root, ScreenPoint p) {
    std::vector<Element> path{root};
    Element el = root;
    int budget = kPathBudget;
    for (int depth = 0; depth < kPathDepth;) {
        auto children = el->children();
        if (!children) return path;
        Element best;
        double bestArea = 0;
        for (const auto& child : *children) {
            // One budget serves all levels. When it runs out, the best child found so far is still
            // taken, and the next level ends the walk.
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

// Where frames are window-relative, screen point (150, 120) in a window at (100, 100) becomes (50,
// 20).
ScreenPoint PointerInput::axPoint(const AppWindow& w, ScreenPoint p) const {
    if (!ctx_.s.accessible.windowRelative()) return p;
    return {p.x - w.x, p.y - w.y};
}

std::optional<std::string> PointerInput::axClick(int64_t pid, const AppWindow& w,
                                                 ScreenPoint screen) {
    Element window = windows_.axWindow(pid, w);
    if (!window) return std::nullopt;
    const bool relative = ctx_.s.accessible.windowRelative();
    const ScreenPoint p = axPoint(w, screen);
    auto path = axPath(window, p);
    const size_t examined = std::min<size_t>(5, path.size());
    // Innermost first: a path of 8 is examined from index 7 down to 3. Text fields are focused,
    // not pressed. A focus or press that fails ends the search, so no outer element is pressed in
    // its place.
    for (size_t k = 0; k < examined; ++k) {
        const Element& el = path[path.size() - 1 - k];
        const std::string role = el->role();
        Element target = isTextRole(role) ? el : nullptr;
        if (!target && role != "AXWebArea") target = el->editableAncestor();
        if (target) {
            if (!target->focus()) return std::nullopt;
            ctx_.sleep(milliseconds(60));
            placeCaret(target, p);
            return axWord(relative, "ax-focus");
        }
        auto actions = el->actions();
        if (std::find(actions.begin(), actions.end(), "AXPress") != actions.end() &&
            role != "AXWindow" && role != "AXGroup")
            return el->perform("AXPress") ? std::optional(axWord(relative, "ax-press"))
                                          : std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> PointerInput::axScroll(int64_t pid, const AppWindow& w,
                                                  ScreenPoint screen, double dx, double dy) {
    Element window = windows_.axWindow(pid, w);
    if (!window) return std::nullopt;
    auto path = axPath(window, axPoint(w, screen));
    // From the innermost scroll area outwards, stopping at the first where a bar accepts a new
    // value.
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
            // Bar values run from 0 to 1, and scrolling by one full area height moves a tenth of
            // that: 300 in an area 600 high takes 0.5 to 0.55.
            const double next =
                std::clamp(*value + b.distance / std::max(1.0, b.size) / 10, 0.0, 1.0);
            if (bar->setValue(next)) moved = true;
        }
        if (moved) return axWord(ctx_.s.accessible.windowRelative(), "ax-scrollbar");
    }
    return std::nullopt;
}

InputDone PointerInput::scroll(const ScrollRequest& r, InputMode) {
    ctx_.needAX();
    Finishing finishing{ctx_.input()};
    const AppWindow w = windows_.pick(r.app, r.window);
    const ScreenPoint p = point(r.x, r.y, w);
    // The wheel's sign is opposite to the scroll bar's, hence the negation: 120 becomes -120, 9000
    // becomes -5000 and 0.6 becomes 0. Clamping first keeps the conversion to int32_t in range.
    auto wheel = [](double d) { return int32_t(std::trunc(std::clamp(-d, -5000.0, 5000.0))); };
    if (windows_.offSpace(w)) {
        auto via = axScroll(w.pid, w, p, r.dx, r.dy);
        if (!via) {
            targeting_.reachWord(w, false);
            if (!ctx_.input().wheel(wheel(r.dy), wheel(r.dx), p.x, p.y, w.id))
                InputTargeting::refused(kScrollStopped, {});
            via = "pid-offspace";
        }
        InputDone done;
        done.window = w;
        done.inputVia = via;
        return done;
    }
    InputDone done = targeting_.bringFront(w, p);
    const InputSoFar soFar{done.raised, std::nullopt, std::nullopt};
    targeting_.requireOnTop(w, p, kScrollStopped, soFar);
    targeting_.aim(w);
    if (!ctx_.input().wheel(wheel(r.dy), wheel(r.dx), p.x, p.y, 0))
        InputTargeting::refused(kScrollStopped, soFar);
    done.window = w;
    return done;
}

}  // namespace zuroru
