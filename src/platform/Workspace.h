#pragma once
// The running applications and the desktop's default handlers. Main thread only.
#include <cstdint>
#include <optional>
#include <string>

namespace zuroru::platform {

struct RunningApp {
    std::string name;      // user-visible name; may be empty
    std::string bundleID;  // desktop-file id without ".desktop"; may be empty
    int64_t pid = 0;
    bool operator==(const RunningApp&) const = default;
};

class Workspace {
  public:
    virtual ~Workspace() = default;
    // The application of the active window; absent when there is none.
    virtual std::optional<RunningApp> frontmostApplication() = 0;
    // Opens the URL with the desktop's default handler; false when that failed.
    virtual bool openURL(const std::string& url) = 0;
};

}  // namespace zuroru::platform
