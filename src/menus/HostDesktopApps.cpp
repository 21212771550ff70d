#include "menus/HostDesktopApps.h"

#include "desktopapps/DesktopAppConsent.h"
#include "desktopapps/MacAppHost.h"
#include "platform/Preferences.h"
#include "platform/ScreenState.h"

namespace zuroru {

HostDesktopApps::HostDesktopApps(const MacAppHost& host, platform::ScreenState& screen,
                                 platform::Preferences& preferences, DesktopAppConsent& consent)
    : host_(host), screen_(screen), preferences_(preferences), consent_(consent) {}

bool HostDesktopApps::screenCaptureAllowed() const {
    return screen_.screenRecordingAllowed() && consent_.anyAllows(platform::AppAccess::see);
}

bool HostDesktopApps::accessibilityAllowed() const {
    return screen_.accessibilityTrusted() && consent_.anyAllows(platform::AppAccess::use);
}

bool HostDesktopApps::inputModeInside() const {
    return host_.inputMode() == "inside";
}

void HostDesktopApps::setInputModeInside(bool inside) {
    preferences_.set(MacAppHost::inputModeKey, std::string(inside ? "inside" : "front"));
}

bool HostDesktopApps::requestPermissions() {
    return consent_.askPending(true);
}

}  // namespace zuroru
