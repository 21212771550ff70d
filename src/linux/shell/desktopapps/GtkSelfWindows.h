#pragma once
// What the Mac app host asks of this application's own windows: come forward (main thread),
// and whether one of them is in full screen (from any thread, waiting at most a second).
#include <gtk/gtk.h>

#include "base/MainQueue.h"

namespace zuroru::shell {

// The application's active window, else its first; null before it has one. Main thread.
GtkWindow* ownWindow();
void presentOwnWindow();
bool ownWindowInFullScreen(base::MainQueue& mainQueue);

}  // namespace zuroru::shell
