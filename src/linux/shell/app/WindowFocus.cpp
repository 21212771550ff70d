#include "linux/shell/app/WindowFocus.h"

#include "linux/adapters/GRef.h"

namespace zuroru::shell {

bool hasFocus(GtkWindow* window) {
    if (gtk_window_is_active(window)) return true;
    GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(window));
    if (!own || !gtk_widget_get_visible(GTK_WIDGET(window))) return false;
    // The window manager's _NET_ACTIVE_WINDOW; the call has no replacement in GTK 3.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    adapters::GRef<GdkWindow> active{
        gdk_screen_get_active_window(gtk_widget_get_screen(GTK_WIDGET(window)))};
    G_GNUC_END_IGNORE_DEPRECATIONS
    return active && gdk_window_get_toplevel(active.get()) == gdk_window_get_toplevel(own);
}

}  // namespace zuroru::shell
