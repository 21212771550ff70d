#pragma once
// Starting an app (by id or by a desktop file of the library) and waiting for its window,
// bringing it forward, quitting it, and giving the user back this application's window.
#include <string>
#include <vector>

#include "desktopapps/AppLibrary.h"
#include "desktopapps/AppWindows.h"
#include "desktopapps/HostContext.h"
#include "desktopapps/RouteRequests.h"

namespace zuroru {

struct LaunchResult {
    std::string bundle;  // the id actually launched
    std::string path;    // its desktop file
    bool wasRunning = false;
    std::vector<AppWindow> windows;
};

struct QuitResult {
    bool quit = false;
    bool wasRunning = false;
    std::string message;  // why it did not quit
};

class AppLauncher {
  public:
    AppLauncher(HostContext& ctx, AppLibrary& library, AppWindows& windows)
        : ctx_(ctx), library_(library), windows_(windows) {}

    LaunchResult launch(const LaunchRequest& request);
    // Every window of the app comes forward; an app that is not running is started first.
    void bringToFront(const std::string& bundle);
    QuitResult quit(const QuitRequest& request);
    // This application's window comes back to the front, and the host waits for it a little.
    void returnToVesk();

  private:
    void activateSelfLater();

    HostContext& ctx_;
    AppLibrary& library_;
    AppWindows& windows_;
};

}  // namespace zuroru
