/*
 * Attaches a key handler with a deadline to a window; until the clock reaches it, activating keys
 * are swallowed and other keys pass through.
 */
#include "linux/adapters/gtk/GtkKeyGuard.h"

namespace zuroru::adapters {
namespace {

// Holds the clock by reference, so the clock must outlive the window's handler.
struct Guard {
    const base::Clock& clock;
    base::Clock::TimePoint until;
};

bool activates(guint keyval) {
    switch (keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
        case GDK_KEY_3270_Enter:
        case GDK_KEY_space:
        case GDK_KEY_KP_Space:
            return true;
        default:
            return false;
    }
}

gboolean keyPressed(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* guard = static_cast<Guard*>(data);
    // With a 500 ms span, a Return at 499 ms is dropped and one at 500 ms goes through.
    return activates(event->keyval) && guard->clock.now() < guard->until;  // true: dropped
}

}  // namespace

void ignoreKeysAtFirst(GtkWidget* window, const base::Clock& clock,
                       std::chrono::milliseconds span) {
    auto* guard = new Guard{clock, clock.now() + span};
    // The closure owns the guard: GLib runs the deleter when the handler is disconnected, which
    // includes the window's destruction.
    g_signal_connect_data(
        window, "key-press-event", G_CALLBACK(keyPressed), guard,
        +[](gpointer data, GClosure*) { delete static_cast<Guard*>(data); }, GConnectFlags(0));
}

}  // namespace zuroru::adapters
