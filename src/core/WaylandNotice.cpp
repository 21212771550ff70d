#include "core/WaylandNotice.h"

namespace zuroru {

std::optional<std::string> waylandNotice(const char* waylandDisplay, bool native) {
    if (!waylandDisplay || !*waylandDisplay) return std::nullopt;
    if (native)
        return "Wayland session: the page sees another app's window once you share it in the "
               "desktop's share dialog. Clicks and keys into other apps need an X11 session.";
    return "Wayland session: running through XWayland. Global hot keys, other applications' "
           "windows and frames, and input into them need an X11 session.";
}

}  // namespace zuroru
