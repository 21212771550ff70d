#include "linux/adapters/wayland/ActivationLaunch.h"

#include <gio/gdesktopappinfo.h>

#include "base/Log.h"
#include "linux/adapters/GErrorHolder.h"
#include "linux/adapters/GRef.h"
#include "linux/adapters/process/ChildEnvironment.h"

namespace zuroru::adapters {

bool launchWithActivation(base::MainQueue& mainQueue, const std::string& desktopFile) {
    if (desktopFile.empty()) return false;
    if (GRef<GDesktopAppInfo> info{g_desktop_app_info_new_from_filename(desktopFile.c_str())};
        !info)
        return false;
    mainQueue.post([desktopFile] {
        GRef<GDesktopAppInfo> info{g_desktop_app_info_new_from_filename(desktopFile.c_str())};
        if (!info) return;
        GErrorHolder error;
        if (!g_app_info_launch(G_APP_INFO(info.get()), nullptr,
                               ChildEnvironment::newActivatingLaunchContext().get(), error.out()))
            base::log("could not bring " + desktopFile +
                      " forward: " + error.messageOr("unknown error"));
    });
    return true;
}

}  // namespace zuroru::adapters
