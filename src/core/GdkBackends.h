#pragma once
// Which GDK backends the application allows for its own windows: native Wayland windows in a
// Wayland session (X11 through XWayland when the compositor cannot be reached), X11 elsewhere.
// A GDK_BACKEND the user set comes first ("x11" in a Wayland session runs through XWayland),
// the others stay as fallbacks; names outside the session's are ignored, since GDK could then be
// left with no backend at all.
#include <string>

namespace zuroru {

// The list for gdk_set_allowed_backends, in GDK's order of preference ("wayland,x11",
// "x11,wayland" or "x11"), for a session whose WAYLAND_DISPLAY and GDK_BACKEND are given
// (null: unset).
std::string allowedGdkBackends(const char* waylandDisplay, const char* gdkBackend);

}  // namespace zuroru
