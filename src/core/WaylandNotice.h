#pragma once
// In a Wayland session the application's own windows are native Wayland windows (or, when the
// user asked GDK for X11, XWayland ones), and other applications are reached only as far as
// the desktop's portals let a client: this notice tells the user what that leaves out.
#include <optional>
#include <string>

namespace zuroru {

// The notice for a session whose WAYLAND_DISPLAY is `waylandDisplay`; none when it is unset.
// `native`: our windows are Wayland windows (else they run through XWayland).
std::optional<std::string> waylandNotice(const char* waylandDisplay, bool native);

}  // namespace zuroru
