#pragma once
// The display server's windows as the Mac app host needs them: every managed window with its
// owner, stacking and geometry, and the few requests it makes of the window manager. Safe to
// call from any one thread at a time (the host's queue); an adapter keeps its own connection.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zuroru::platform {

struct WindowInfo {
    uint64_t id = 0;              // the display server's window number
    int64_t pid = 0;              // owner process; 0 when unknown
    int layer = 0;                // 0 for a normal application window or dialog
    double x = 0, y = 0;          // top-left in global screen points
    double w = 0, h = 0;          // size in points
    std::optional<double> alpha;  // window opacity when the window states one
    bool onscreen = false;        // mapped on the current workspace and not minimised
    bool minimised = false;
    std::string title;  // "" when it has none
    bool operator==(const WindowInfo&) const = default;
};

class DesktopWindows {
  public:
    virtual ~DesktopWindows() = default;
    // Every managed window, front to back, desktop elements left out. Absent when the display
    // cannot be asked.
    virtual std::optional<std::vector<WindowInfo>> list() = 0;
    // The active window (the one with the keyboard focus); absent when there is none.
    virtual std::optional<uint64_t> activeWindow() = 0;
    // Asks the window manager to bring the window forward (switching workspace and restoring
    // it when needed); false when it cannot be asked.
    virtual bool activate(uint64_t id) = 0;
    // Asks the window manager to close the window politely (the app may refuse or ask first).
    virtual bool close(uint64_t id) = 0;
    // Pixels per point of the monitor holding the point (the first monitor when none does).
    virtual double scaleAt(double x, double y) = 0;
};

}  // namespace zuroru::platform
