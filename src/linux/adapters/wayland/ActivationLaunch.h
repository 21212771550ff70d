#pragma once
// Bringing an app forward where no client may raise another's window (Wayland): its desktop
// entry is launched again with an activation token from the display, which the compositor may
// honour; a single-instance app then presents its running window.
#include <string>

#include "base/MainQueue.h"

namespace zuroru::adapters {

// Any thread: the launch runs on the main thread; false when the desktop file is no
// application's.
bool launchWithActivation(base::MainQueue& mainQueue, const std::string& desktopFile);

}  // namespace zuroru::adapters
