#pragma once
// What the Mac app host asks of this application's own windows: come forward (main thread),
// and whether one of them is in full screen (from any thread, waiting at most a second).
#include "base/MainQueue.h"

namespace zuroru::shell {

void presentOwnWindow();
bool ownWindowInFullScreen(base::MainQueue& mainQueue);

}  // namespace zuroru::shell
