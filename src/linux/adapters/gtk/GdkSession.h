#pragma once
// Which kind of display GDK opened for this process: its own windows are native Wayland
// windows, or X11 ones (on an X server or through XWayland). Main thread.
namespace zuroru::adapters {

bool gdkDisplayIsWayland();

}  // namespace zuroru::adapters
