/*
 * Tests the type of GDK's default display; with no display open, or a GDK built without Wayland,
 * the answer is false.
 */
#include "linux/adapters/gtk/GdkSession.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace zuroru::adapters {

bool gdkDisplayIsWayland() {
#ifdef GDK_WINDOWING_WAYLAND
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_WAYLAND_DISPLAY(display);
#else
    return false;
#endif
}

}  // namespace zuroru::adapters
