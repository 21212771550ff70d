#pragma once
// The window list of the display server. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

namespace zuroru::platform {

struct WindowEntry {
    int64_t pid = 0;    // owner process; 0 when unknown
    int layer = 0;      // 0 for a normal application window
    std::string title;  // empty when the window has none
    bool operator==(const WindowEntry&) const = default;
};

class WindowServer {
  public:
    virtual ~WindowServer() = default;
    // Windows on screen (current workspace, not minimised), desktop elements left out, front
    // to back.
    virtual std::vector<WindowEntry> onScreenWindows() = 0;
};

}  // namespace zuroru::platform
