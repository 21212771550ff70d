#pragma once
// Whether a window has the keyboard focus, as the user sees it. GTK's own "is-active" turns
// false while any global key grab is held (the X server moves the focus to the grabbing root
// window), which is exactly when a hot key asks "is the window in front?"; the window
// manager's active window is unaffected by grabs, so either answer counts. A Wayland client
// has neither grabs nor a view of the active window: there GTK's own answer is the one.
#include <gtk/gtk.h>

namespace zuroru::shell {

bool hasFocus(GtkWindow* window);

}  // namespace zuroru::shell
