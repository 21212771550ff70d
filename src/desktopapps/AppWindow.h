#pragma once
// A window of an app as the host lists it, a point on the screen, and a captured frame.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace zuroru {

struct AppWindow {
    uint64_t id = 0;
    std::string title;
    int64_t pid = 0;
    bool onscreen = false;
    double x = 0, y = 0, w = 0, h = 0;
    std::optional<uint64_t> sheetOf;
    nlohmann::json record() const;  // id, title, pid, onscreen, x, y, w, h (and sheet_of)
};

struct ScreenPoint {
    double x = 0, y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

struct CapturedFrame {
    AppWindow window;
    double scale = 1;
    int fw = 0, fh = 0;
    std::string via, jpeg;  // jpeg in Base64
    double at = 0;          // when it was captured, in seconds since the epoch
};

// The geometry of an app's last frame: its window, the frame's size in pixels and the window's
// in points, so that a point on the frame maps to one on the window.
struct FrameGeometry {
    uint64_t id = 0;
    double fw = 0, fh = 0, ww = 0, wh = 0;
    bool operator==(const FrameGeometry&) const = default;
};

}  // namespace zuroru
