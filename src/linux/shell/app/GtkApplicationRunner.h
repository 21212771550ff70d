#pragma once
// Runs the windowed application: a single-instance GtkApplication whose later launches (and
// their command lines and links) are handed to the first one.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linux/shell/app/ActionRunner.h"

namespace zuroru {
class AppDelegate;
}

namespace zuroru::shell {

class GtkAppShell;

struct ApplicationOptions {
    std::string appID;
    std::string chatURL;
    std::string websiteDataDir, websiteCacheDir;
    ActionRunner runAction;
    std::function<void(const std::string& link)> openLink;  // absent: links just show the window
    // Builds the desktop side (tray, hot keys, panels) once launching has finished; the result
    // is kept until the application quits and released before the window.
    std::function<std::shared_ptr<void>(GtkApplication*, AppDelegate&, GtkAppShell&)> launchDesktop;
    // All links of one launch together (replaces openLink when set).
    std::function<void(const std::vector<std::string>& links)> openLinks;
    // "zuroru send-selection": `done` gets absent, or the message for the user.
    std::function<void(std::function<void(const std::optional<std::string>&)> done)> sendSelection;
};

int runApplication(int argc, char** argv, ApplicationOptions options);

}  // namespace zuroru::shell
