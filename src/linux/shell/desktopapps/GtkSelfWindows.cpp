/*
 * Finds this application's windows through the default GApplication, to bring one forward or to
 * tell whether one fills the screen. With no application or no window yet, the answers are null
 * and false, and presenting does nothing.
 */
#include "linux/shell/desktopapps/GtkSelfWindows.h"

#include <gtk/gtk.h>

#include <chrono>

namespace zuroru::shell {

namespace {

bool fullScreenNow() {
    auto* app = GTK_APPLICATION(g_application_get_default());
    if (!app) return false;
    for (GList* l = gtk_application_get_windows(app); l; l = l->next) {
        // An unrealized window has no GdkWindow to ask, and a hidden one doesn't count even if its
        // state still says full screen.
        GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(l->data));
        if (w && gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
            (gdk_window_get_state(w) & GDK_WINDOW_STATE_FULLSCREEN))
            return true;
    }
    return false;
}

}  // namespace

GtkWindow* ownWindow() {
    auto* app = GTK_APPLICATION(g_application_get_default());
    if (!app) return nullptr;
    GtkWindow* window = gtk_application_get_active_window(app);
    if (!window) {
        GList* windows = gtk_application_get_windows(app);
        window = windows ? GTK_WINDOW(windows->data) : nullptr;
    }
    return window;
}

void presentOwnWindow() {
    if (GtkWindow* window = ownWindow()) gtk_window_present(window);
}

// GTK may be asked only on the main thread, so the check is sent there; no answer in time counts
// as false.
bool ownWindowInFullScreen(base::MainQueue& mainQueue) {
    return mainQueue.callUntil<bool>({}, std::chrono::seconds(1), fullScreenNow).value_or(false);
}

}  // namespace zuroru::shell
