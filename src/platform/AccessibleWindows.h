#pragma once
// The accessibility elements of an application's windows (AT-SPI on Linux). Any thread; calls
// are bounded in time.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zuroru::platform {

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

class AccessibleWindow {
  public:
    virtual ~AccessibleWindow() = default;
    // Position and size in screen points; absent when the element no longer answers.
    virtual std::optional<Rect> frame() = 0;
};

class AccessibleWindows {
  public:
    virtual ~AccessibleWindows() = default;
    // The application's windows, then its focused and its active window (duplicates allowed).
    virtual std::vector<std::shared_ptr<AccessibleWindow>> windowsOf(int64_t pid) = 0;
};

}  // namespace zuroru::platform
