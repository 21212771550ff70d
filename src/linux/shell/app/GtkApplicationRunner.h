#pragma once
// Runs the windowed application: a single-instance GtkApplication whose later launches (and
// their command lines and links) are handed to the first one.
#include <functional>
#include <string>

#include "base/TaskGroup.h"
#include "linux/shell/app/ActionRunner.h"
#include "macapps/MacAppsBridge.h"

namespace zuroru::shell {

struct ApplicationOptions {
    std::string appID;
    std::string version;  // what "--version" prints
    std::string chatURL;
    std::string websiteDataDir, websiteCacheDir;
    ActionRunner runAction;
    std::function<void(const std::string& link)> openLink;  // absent: links just show the window
    // Owners of background work, stopped by `quit`: the session watcher's requests and the
    // actions handed over by later launches. Both required.
    base::TaskGroup* watcherThreads = nullptr;
    base::TaskGroup* actionThreads = nullptr;
    // Runs on the main thread once the main loop has ended, while the application's objects
    // still exist; returns the exit status (it may end the process instead).
    std::function<int(int status)> quit;
    std::function<void()> startDeviceAgent;  // once launching is done
    MacAppsBridge* macApps = nullptr;        // the page's bridge to the desktop apps; may be null
};

int runApplication(int argc, char** argv, ApplicationOptions options);

}  // namespace zuroru::shell
