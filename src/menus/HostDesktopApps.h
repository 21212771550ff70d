#pragma once
// The tray's view of the desktop-app host: whether the person allowed any app to be seen and
// used (and the session can capture and reach the accessibility bus at all), and its input
// mode, read as the host reads it and written where the host looks. Main thread only.
#include "menus/StatusItemController.h"

namespace zuroru {

class MacAppHost;
class DesktopAppConsent;
namespace platform {
class Preferences;
class ScreenState;
}  // namespace platform

class HostDesktopApps : public DesktopAppsHost {
  public:
    HostDesktopApps(const MacAppHost& host, platform::ScreenState& screen,
                    platform::Preferences& preferences, DesktopAppConsent& consent);

    bool screenCaptureAllowed() const override;
    bool accessibilityAllowed() const override;
    bool inputModeInside() const override;
    void setInputModeInside(bool inside) override;
    bool requestPermissions() override;

  private:
    const MacAppHost& host_;
    platform::ScreenState& screen_;
    platform::Preferences& preferences_;
    DesktopAppConsent& consent_;
};

}  // namespace zuroru
