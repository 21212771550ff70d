#include "core/WaylandNotice.h"

namespace zuroru {

std::optional<std::string> waylandNotice(const char* waylandDisplay) {
    if (!waylandDisplay || !*waylandDisplay) return std::nullopt;
    return "Wayland session: running through XWayland. Global hot keys, other applications' "
           "windows and frames, and input into them need an X11 session.";
}

}  // namespace zuroru
