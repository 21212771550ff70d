#pragma once
// The application's adapters for windows, frames, input and hot keys speak X11, so in a
// Wayland session it runs through XWayland; this notice tells the user what needs X11. The
// hot keys need it only where the desktop's portal offers no global shortcuts.
#include <optional>
#include <string>

namespace zuroru {

// The notice for a session whose WAYLAND_DISPLAY is `waylandDisplay`; none when it is unset.
// `portalHotKeys`: the global hot keys go through the desktop's portal.
std::optional<std::string> waylandNotice(const char* waylandDisplay, bool portalHotKeys = false);

}  // namespace zuroru
