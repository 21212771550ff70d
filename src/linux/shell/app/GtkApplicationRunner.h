#pragma once
// Runs the windowed application: a single-instance GtkApplication whose later launches (and
// their command lines and links) are handed to the first one.
#include <functional>
#include <string>

#include "linux/shell/app/ActionRunner.h"
#include "macapps/MacAppsBridge.h"

namespace zuroru::shell {

struct ApplicationOptions {
    std::string appID;
    std::string chatURL;
    std::string websiteDataDir, websiteCacheDir;
    ActionRunner runAction;
    std::function<void(const std::string& link)> openLink;  // absent: links just show the window
    MacAppsBridge* macApps = nullptr;  // the page's bridge to the desktop apps; may be null
};

int runApplication(int argc, char** argv, ApplicationOptions options);

}  // namespace zuroru::shell
