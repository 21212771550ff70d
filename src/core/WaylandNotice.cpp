#include "core/WaylandNotice.h"

namespace zuroru {

std::optional<std::string> waylandNotice(const char* waylandDisplay, bool native,
                                         bool portalHotKeys) {
    if (!waylandDisplay || !*waylandDisplay) return std::nullopt;
    const std::string hotKeys =
        "Global hot keys need an X11 session or a desktop that offers "
        "global shortcuts";
    if (native)
        return "Wayland session: the page sees another app's window once you share it in the "
               "desktop's share dialog, and clicks and types in it once you allow remote "
               "interaction in the desktop's remote-desktop dialog." +
               (portalHotKeys ? "" : " " + hotKeys + ".");
    if (portalHotKeys)
        return "Wayland session: running through XWayland. Other applications' windows and "
               "frames, and input into them need an X11 session.";
    return "Wayland session: running through XWayland. Global hot keys, other applications' "
           "windows and frames, and input into them need an X11 session.";
}

}  // namespace zuroru
