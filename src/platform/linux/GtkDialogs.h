#pragma once
// Alerts as GTK message dialogs: modal and attached to the anchor window (the main window) when
// it is on screen, otherwise centred on their own. Answers arrive from the main loop.
#include <gtk/gtk.h>

#include "platform/Dialogs.h"

namespace platform::linux_ {

// The window alerts attach to (held weakly: it may go away).
void setDialogAnchor(GtkWindow* window);
GtkWindow* dialogAnchor();

class GtkDialogs : public platform::Dialogs {
  public:
    void show(const Alert& alert, std::function<void(const AlertAnswer&)> done) override;
};

}  // namespace platform::linux_
