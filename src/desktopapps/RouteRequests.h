#pragma once
// The route's requests, typed: each operation's parameters read once from the query, with the
// clamps and defaults of RouteQuery. The operations take these, never the query.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "desktopapps/AppWindow.h"
#include "desktopapps/HostContext.h"
#include "desktopapps/RouteQuery.h"
#include "platform/InputSynth.h"

namespace zuroru {

struct FrameRequest {
    std::string app;
    int64_t window = 0;  // 0: the app's front window
    int maxWidth = 1280;
    double quality = 0.6;
};

struct LaunchRequest {
    std::string app;
    std::string path;  // a desktop file in the library, instead of the app's id
    bool activate = false;
    double wait = 8;  // seconds to wait for a window
};

struct QuitRequest {
    std::string app;
    bool force = false;
};

// A point is in window points from the window's top left; absent: the window's centre.
struct PointerRequest {
    std::string app;
    int64_t window = 0;
    std::optional<double> x, y;
    platform::MouseButton button = platform::MouseButton::primary;
    int count = 1;  // 1 to 3 clicks
    int nth = 0;    // 1 to 3: only that click of a series; 0: the whole series
};

struct ScrollRequest {
    std::string app;
    int64_t window = 0;
    std::optional<double> x, y;
    double dx = 0, dy = 0;
};

struct TypeRequest {
    std::string app;
    int64_t window = 0;
    std::string text;
};

// Modifiers as the page sent them: an integer mask or a comma-separated word list.
using KeyMods = std::variant<int64_t, std::string>;

struct KeyRequest {
    std::string app;
    int64_t window = 0;
    std::string name;
    KeyMods mods = std::string();
};

namespace route {

FrameRequest frameRequest(const Query& q);
// `chosen`: the person's input mode, which decides whether a launch comes forward unless the
// request says.
LaunchRequest launchRequest(const Query& q, InputMode chosen);
QuitRequest quitRequest(const Query& q);
// The request's mode ("focus"), else the person's.
InputMode inputMode(const Query& q, InputMode chosen);
// The request's point (x, y on a frame of w by h pixels, by default the last frame's size) in
// window points; `last` is the app's last frame, if any.
ScreenPoint toPoints(const Query& q, const std::optional<FrameGeometry>& last);
PointerRequest pointerRequest(const Query& q, const std::optional<FrameGeometry>& last);
ScrollRequest scrollRequest(const Query& q, const std::optional<FrameGeometry>& last);
TypeRequest typeRequest(const Query& q);  // at most 4000 characters
KeyRequest keyRequest(const Query& q);

}  // namespace route
}  // namespace zuroru
