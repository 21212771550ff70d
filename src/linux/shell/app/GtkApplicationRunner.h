#pragma once
// Runs the windowed application: a single-instance GtkApplication whose later launches (and
// their command lines and links) are handed to the first one.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "base/MainQueue.h"
#include "base/TaskGroup.h"
#include "desktopapps/MacAppsBridge.h"
#include "linux/shell/app/ActionRunner.h"
#include "platform/Dialogs.h"
#include "web/WebViewController.h"

namespace zuroru::shell {

class GtkAppShell;
struct ChatViewParts;

struct ApplicationOptions {
    std::string appID;
    std::string version;  // what "--version" prints
    std::string chatURL;
    std::string websiteDataDir, websiteCacheDir;
    ActionRunner runAction;
    // What the application's objects are made from; all required. The services outlive the run.
    base::MainQueue* mainQueue = nullptr;
    // The delegate, made by the composition root on the shell once GTK runs.
    std::function<std::shared_ptr<AppDelegate>(AppShell& shell)> makeDelegate;
    const ChatViewParts* web = nullptr;
    platform::Dialogs* dialogs = nullptr;
    // The owner of the actions handed over by later launches, stopped by `quit`. Required.
    base::TaskGroup* actionThreads = nullptr;
    // Runs on the main thread once the main loop has ended, while the application's objects
    // still exist; returns the exit status (it may end the process instead).
    std::function<int(int status)> quit;
    MacAppsBridge* macApps = nullptr;  // the page's bridge to the desktop apps; may be null
    // Builds the desktop side (tray, hot keys, panels) once launching has finished; the result
    // is kept until the application quits and released before the window.
    std::function<std::shared_ptr<void>(GtkApplication*, AppDelegate&, GtkAppShell&)> launchDesktop;
    // All links of one launch together; absent: links just show the window.
    std::function<void(const std::vector<std::string>& links)> openLinks;
    // "zuroru send-selection": `done` gets absent, or the message for the user.
    std::function<void(std::function<void(const std::optional<std::string>&)> done)> sendSelection;
};

int runApplication(int argc, char** argv, ApplicationOptions options);

// "--help" and "--version" (Invocation::printsOnly): the same options and texts as
// runApplication's, printed on standard output before any service of the application exists.
int printOptionsText(int argc, char** argv, const std::string& appID, const std::string& version);

}  // namespace zuroru::shell
