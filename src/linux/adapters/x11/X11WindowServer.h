#pragma once
// The window list of an X11 desktop, from the window manager's stacking list (EWMH).
#include "platform/WindowServer.h"

namespace zuroru::adapters {

class X11WindowServer : public platform::WindowServer {
  public:
    std::vector<platform::WindowEntry> onScreenWindows() override;
};

}  // namespace zuroru::adapters
