#include "linux/adapters/GtkKeyGuard.h"

namespace zuroru::adapters {
namespace {

struct Guard {
    const base::Clock& clock;
    base::Clock::TimePoint until;
};

gboolean keyPressed(GtkWidget*, GdkEventKey*, gpointer data) {
    auto* guard = static_cast<Guard*>(data);
    return guard->clock.now() < guard->until;  // true: dropped
}

}  // namespace

void ignoreKeysAtFirst(GtkWidget* window, const base::Clock& clock,
                       std::chrono::milliseconds span) {
    auto* guard = new Guard{clock, clock.now() + span};
    g_signal_connect_data(
        window, "key-press-event", G_CALLBACK(keyPressed), guard,
        +[](gpointer data, GClosure*) { delete static_cast<Guard*>(data); }, GConnectFlags(0));
}

}  // namespace zuroru::adapters
