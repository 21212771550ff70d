#pragma once
// The window list of an X11 desktop, from the window manager's stacking list (EWMH).
#include "platform/WindowServer.h"

namespace platform {

class X11WindowServer : public WindowServer {
  public:
    std::vector<WindowEntry> onScreenWindows() override;
};

}  // namespace platform
