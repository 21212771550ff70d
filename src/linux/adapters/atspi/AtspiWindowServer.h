#pragma once
// The window list of a desktop that names no other application's windows (Wayland): the
// shown top-level windows of the applications on the accessibility bus, the active one's
// first. Main thread only.
#include "linux/adapters/atspi/AtspiApplications.h"
#include "platform/WindowServer.h"

namespace zuroru::adapters {

class AtspiWindowServer : public platform::WindowServer {
  public:
    explicit AtspiWindowServer(AtspiApplications& apps) : apps_(apps) {}
    std::vector<platform::WindowEntry> onScreenWindows() override;

  private:
    AtspiApplications& apps_;
};

}  // namespace zuroru::adapters
