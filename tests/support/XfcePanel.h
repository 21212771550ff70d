#pragma once
// A real panel for the tray's gui tests: Debian's xfce4-panel holding only its notification
// area (the systray plugin, which is a StatusNotifier watcher and host), started under a private
// configuration without waiting for a window manager, and stopped at the end. Its
// configuration channel is emptied first, so the panel builds its one panel from the private
// default (an earlier panel's saved layout in the session's settings daemon would win).
#include <memory>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace zuroru::testsupport {

class XfcePanel {
  public:
    XfcePanel();  // starts it; see watching()
    ~XfcePanel();

    // Waits (up to 60 s) until its StatusNotifier watcher owns its name on the session bus.
    bool watching();
    ChildProcess& process() { return *process_; }

  private:
    TempDir config_;
    std::unique_ptr<ChildProcess> process_;
};

// Whether the name has an owner on the session bus.
bool busNameOwned(const std::string& name);

}  // namespace zuroru::testsupport
