#include "core/WaylandNotice.h"

namespace zuroru {

std::optional<std::string> waylandNotice(const char* waylandDisplay, bool portalHotKeys) {
    if (!waylandDisplay || !*waylandDisplay) return std::nullopt;
    const std::string start = "Wayland session: running through XWayland. ";
    if (portalHotKeys)
        return start +
               "Other applications' windows and frames, and input into them need an X11 "
               "session.";
    return start +
           "Global hot keys need an X11 session or a desktop that offers global "
           "shortcuts; other applications' windows and frames, and input into them need "
           "an X11 session.";
}

}  // namespace zuroru
