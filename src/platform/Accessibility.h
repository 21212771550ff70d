#pragma once
// The accessibility services (on Linux AT-SPI). Main thread only.
#include <cstdint>
#include <optional>
#include <string>

namespace zuroru::platform {

class Accessibility {
  public:
    virtual ~Accessibility() = default;
    // Whether this process may query other applications' accessibility elements.
    virtual bool isTrusted() = 0;
    // The title of the focused (active) window of the application with this process id.
    virtual std::optional<std::string> focusedWindowTitle(int64_t pid) = 0;
};

}  // namespace zuroru::platform
