#pragma once
// What the desktop-app catalog matches applications against: the desktop's windows with the
// facts that tell each one's application (on X11 its managed windows; on Wayland, which names
// no other application's windows, one entry per application on the accessibility bus), and
// the window ids of a process as the host's window list knows them. Safe to call from any one
// thread at a time.
#include <cstdint>
#include <optional>
#include <vector>

#include "linux/adapters/glib/DesktopWorkspace.h"
#include "platform/DesktopWindows.h"

namespace zuroru::adapters {

class AppWindowSource {
  public:
    virtual ~AppWindowSource() = default;
    // Front to back; `pid` and `minimised` are read. Absent when the desktop cannot be asked.
    virtual std::optional<std::vector<platform::WindowInfo>> list() = 0;
    // The facts of one entry of list().
    virtual DesktopWorkspace::WindowFacts facts(uint64_t id) = 0;
    // The ids of the process's windows in the host's window list.
    virtual std::vector<uint64_t> windowsOf(int64_t pid) = 0;
};

}  // namespace zuroru::adapters
