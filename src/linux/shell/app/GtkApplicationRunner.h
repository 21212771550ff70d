#pragma once
// Runs the windowed application: a single-instance GtkApplication whose later launches (and
// their command lines and links) are handed to the first one.
#include <functional>
#include <string>

#include "linux/shell/app/ActionRunner.h"

namespace zuroru::shell {

struct ApplicationOptions {
    std::string appID;
    std::string version;  // what "--version" prints
    std::string chatURL;
    std::string websiteDataDir, websiteCacheDir;
    ActionRunner runAction;
    std::function<void(const std::string& link)> openLink;  // absent: links just show the window
};

int runApplication(int argc, char** argv, ApplicationOptions options);

}  // namespace zuroru::shell
