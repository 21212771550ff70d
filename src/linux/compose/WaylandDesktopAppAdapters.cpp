// The desktop-app adapters of a Wayland session: the windows the person shared in the
// desktop's share dialog (the consent here) and their streams; the accessibility bus for the
// running apps, the one in front and window titles; input through the shares'
// remote-desktop sessions where the desktop offers them.
#include "desktopapps/MacAppHost.h"
#include "linux/adapters/atspi/AtspiApplications.h"
#include "linux/adapters/atspi/AtspiWindowServer.h"
#include "linux/adapters/glib/DesktopAppCatalog.h"
#include "linux/adapters/glib/DesktopWorkspace.h"
#include "linux/adapters/portal/PortalInput.h"
#include "linux/adapters/portal/ScreenCastShare.h"
#include "linux/adapters/portal/ScreenCastShares.h"
#include "linux/adapters/portal/StreamWindowCapture.h"
#include "linux/adapters/wayland/AccessibleAppWindows.h"
#include "linux/adapters/wayland/ActivationLaunch.h"
#include "linux/adapters/wayland/ShareConsentAsker.h"
#include "linux/adapters/wayland/SharedWindows.h"
#include "linux/adapters/wayland/WaylandScreenState.h"
#include "linux/adapters/x11/X11WindowCapture.h"
#include "linux/compose/DesktopAppAdapters.h"
#include "linux/shell/desktopapps/GtkSelfWindows.h"

namespace zuroru {

namespace {

class WaylandDesktopAppAdapters : public DesktopAppAdapters {
  public:
    explicit WaylandDesktopAppAdapters(const DesktopAppNeeds& n)
        : main_(n.mainQueue),
          apps_(n.mainQueue, n.accessibility),
          windows_({.shares = shares_,
                    .apps = apps_,
                    .instanceOf = [this](const std::string& app) { return instanceOf(app); },
                    .nameOf = [this](const std::string& app) { return nameOf(app); },
                    .activate =
                        [this](const std::string& app) {
                            return adapters::launchWithActivation(main_,
                                                                  catalog_.desktopFileOf(app));
                        }}),
          appWindows_(apps_, windows_),
          catalog_(appWindows_),
          capture_(shares_, codec_),
          screen_(apps_),
          windowServer_(apps_),
          workspace_([this]() -> std::optional<platform::RunningApp> {
              auto front = apps_.active();
              if (!front) return std::nullopt;
              auto app =
                  adapters::DesktopWorkspace::identify({front->pid, "", front->name, front->name});
              if (app.name.empty()) app.name = front->name;
              return app;
          }),
          consent_({.shares = shares_,
                    .mainQueue = n.mainQueue,
                    .parent = shell::ownWindow,
                    .start = &adapters::ScreenCastShare::start,
                    .startWithInput = adapters::remoteDesktopVersion() >= 1
                                          ? adapters::ShareConsentAsker::StartWithInput(
                                                &adapters::ScreenCastShare::startWithInput)
                                          : nullptr}),
          input_({.main = n.mainQueue,
                  .atspi = n.accessibility,
                  .shares = shares_,
                  .clock = n.clock,
                  .ownAppID = n.ownAppID}) {}

    platform::DesktopWindows& windows() override { return windows_; }
    platform::WindowCapture& capture() override { return capture_; }
    platform::FrameCodec& codec() override { return codec_; }
    platform::AppCatalog& catalog() override { return catalog_; }
    platform::ScreenState& screen() override { return screen_; }
    platform::InputSynth* input() override { return &input_.synth(); }
    platform::WindowServer& windowServer() override { return windowServer_; }
    platform::Workspace& workspace() override { return workspace_; }
    platform::ConsentAsker& consentAsker() override { return consent_; }
    bool accessibilityWindowRelative() const override { return true; }

    // The shares of the apps the person shared in an earlier run come back without a dialog.
    void start(MacAppHost& host) override { host.restoreGrants(); }

  private:
    // By the desktop file the host asked about the app with: an app of the page's library has
    // no entry in the desktop's folders.
    int64_t instanceOf(const std::string& app) {
        auto instances = catalog_.instances(app, catalog_.desktopFileOf(app));
        return instances.empty() ? 0 : instances.front().pid;
    }
    std::string nameOf(const std::string& app) {
        const std::string file = catalog_.desktopFileOf(app);
        auto entry = file.empty() ? std::nullopt : catalog_.read(file);
        return entry && !entry->name.empty() ? entry->name : app;
    }

    base::MainQueue& main_;
    adapters::ScreenCastShares shares_;
    adapters::AtspiApplications apps_;
    adapters::SharedWindows windows_;
    adapters::AccessibleAppWindows appWindows_;
    adapters::DesktopAppCatalog catalog_;
    adapters::PixmanJpegCodec codec_;
    adapters::StreamWindowCapture capture_;
    adapters::WaylandScreenState screen_;
    adapters::AtspiWindowServer windowServer_;
    adapters::DesktopWorkspace workspace_;
    adapters::ShareConsentAsker consent_;
    adapters::PortalInput input_;
};

}  // namespace

std::unique_ptr<DesktopAppAdapters> makeWaylandDesktopAppAdapters(const DesktopAppNeeds& needs) {
    return std::make_unique<WaylandDesktopAppAdapters>(needs);
}

}  // namespace zuroru
