#pragma once
// The tray's view of the desktop-app host: the permissions its capture and input need, and its
// input mode, read as the host reads it and written where the host looks. Main thread only.
#include "menubar/StatusItemController.h"

namespace zuroru {

class MacAppHost;
namespace platform {
class Preferences;
class ScreenState;
}  // namespace platform

class HostDesktopApps : public DesktopAppsHost {
  public:
    HostDesktopApps(const MacAppHost& host, platform::ScreenState& screen,
                    platform::Preferences& preferences);

    bool screenCaptureAllowed() const override;
    bool accessibilityAllowed() const override;
    bool inputModeInside() const override;
    void setInputModeInside(bool inside) override;
    void requestPermissions() override;

  private:
    const MacAppHost& host_;
    platform::ScreenState& screen_;
    platform::Preferences& preferences_;
};

}  // namespace zuroru
