#include "menubar/HostDesktopApps.h"

#include "macapps/MacAppHost.h"
#include "platform/Preferences.h"
#include "platform/ScreenState.h"

namespace zuroru {

HostDesktopApps::HostDesktopApps(const MacAppHost& host, platform::ScreenState& screen,
                                 platform::Preferences& preferences)
    : host_(host), screen_(screen), preferences_(preferences) {}

bool HostDesktopApps::screenCaptureAllowed() const {
    return screen_.screenRecordingAllowed();
}

bool HostDesktopApps::accessibilityAllowed() const {
    return screen_.accessibilityTrusted();
}

bool HostDesktopApps::inputModeInside() const {
    return host_.inputMode() == "inside";
}

void HostDesktopApps::setInputModeInside(bool inside) {
    preferences_.set(MacAppHost::inputModeKey, std::string(inside ? "inside" : "front"));
}

void HostDesktopApps::requestPermissions() {
    screen_.requestPermissions();
}

}  // namespace zuroru
