/*
 * Wires the focus reader, the layout and the session lookup into one synthesizer.
 */
#include "linux/adapters/portal/PortalInput.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include "linux/adapters/GOwned.h"
#include "linux/adapters/portal/PortalInputSessions.h"

namespace zuroru::adapters {

bool ownWindowActive() {
    GListCells windows{gtk_window_list_toplevels()};  // the cells are ours, the windows not
    for (GList* at = windows.get(); at; at = at->next)
        if (gtk_window_is_active(GTK_WINDOW(at->data))) return true;
    return false;
}

// The lambdas capture this, so the object must stay in place. focus_ and layout_ are declared
// before synth_, so they exist first and outlive it while its destructor releases held keys.
PortalInput::PortalInput(Services s)
    : focus_(s.main, s.atspi, ownWindowActive),
      layout_(s.main),
      synth_({
          .sessionOf = sessionsOf(s.shares, std::move(s.ownAppID)),
          .focus = [this] { return focus_.now(); },
          .onLayout = [this](uint32_t keysym) { return layout_.has(keysym); },
          .ownPid = int64_t(getpid()),
          .clock = &s.clock,
      }) {}

}  // namespace zuroru::adapters
