#pragma once
// Alerts as GTK message dialogs: modal and attached to the anchor window (the main window) when
// it is on screen, otherwise centred on their own. Answers arrive from the main loop.
#include <gtk/gtk.h>

#include "base/Clock.h"
#include "platform/Dialogs.h"

namespace zuroru::adapters {

// The window alerts attach to (held weakly: it may go away).
void setDialogAnchor(GtkWindow* window);
GtkWindow* dialogAnchor();

// The activating keys of an alert's first half second are dropped (see GtkKeyGuard.h).
class GtkDialogs : public platform::Dialogs {
  public:
    explicit GtkDialogs(const base::Clock& clock) : clock_(clock) {}
    void show(const platform::Alert& alert,
              std::function<void(const platform::AlertAnswer&)> done) override;

  private:
    const base::Clock& clock_;
};

}  // namespace zuroru::adapters
