#pragma once
// Runs the windowed application: a single-instance GtkApplication whose later launches (and
// their command lines and links) are handed to the first one.
#include <functional>
#include <string>

#include "app/AppDelegate.h"
#include "base/MainQueue.h"
#include "linux/shell/app/ActionRunner.h"
#include "linux/shell/web/ChatWebView.h"

namespace zuroru::shell {

struct ApplicationOptions {
    std::string appID;
    base::MainQueue* mainQueue = nullptr;  // where background actions report back
    platform::Dialogs* dialogs = nullptr;  // the page's script dialogs
    ChatWebView::ControllerFactory makeController;
    std::function<std::shared_ptr<AppDelegate>(AppShell&)> makeDelegate;
    std::string websiteDataDir, websiteCacheDir;
    ActionRunner runAction;
    std::function<void(const std::string& link)> openLink;  // absent: links just show the window
};

int runApplication(int argc, char** argv, ApplicationOptions options);

}  // namespace zuroru::shell
