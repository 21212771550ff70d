#pragma once
// Front input on Wayland, made whole for the composition: PortalInputSynth over the shares'
// remote-desktop sessions, the keyboard focus from this application's windows and the
// accessibility bus, and the keys of the layout from GDK's keymap.
#include <string>

#include "base/Clock.h"
#include "base/MainQueue.h"
#include "linux/adapters/atspi/AtspiAccessibility.h"
#include "linux/adapters/atspi/AtspiKeyFocus.h"
#include "linux/adapters/gtk/GdkKeyLayout.h"
#include "linux/adapters/portal/PortalInputSynth.h"
#include "linux/adapters/portal/ScreenCastShares.h"

namespace zuroru::adapters {

class PortalInput {
  public:
    struct Services {
        base::MainQueue& main;
        AtspiAccessibility& atspi;
        const ScreenCastShares& shares;
        base::Clock& clock;
        std::string ownAppID;  // the shares' app id of this application, never reached
    };
    explicit PortalInput(Services services);

    platform::InputSynth& synth() { return synth_; }

  private:
    AtspiKeyFocus focus_;
    GdkKeyLayout layout_;
    PortalInputSynth synth_;
};

// Main thread: whether one of this process's GTK windows is active (has the keyboard focus).
bool ownWindowActive();

}  // namespace zuroru::adapters
