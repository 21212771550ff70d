// The desktop-app adapters of an X11 session: a private X connection for the host's queue,
// the window manager's windows, XComposite and MIT-SHM capture, XTest input, our own consent
// dialog.
#include <gdk/gdk.h>

#include "linux/adapters/glib/DesktopAppCatalog.h"
#include "linux/adapters/glib/DesktopWorkspace.h"
#include "linux/adapters/gtk/GdkSession.h"
#include "linux/adapters/x11/X11AppWindows.h"
#include "linux/adapters/x11/X11DesktopWindows.h"
#include "linux/adapters/x11/X11InputSynth.h"
#include "linux/adapters/x11/X11ScreenState.h"
#include "linux/adapters/x11/X11WindowCapture.h"
#include "linux/adapters/x11/X11WindowServer.h"
#include "linux/adapters/x11/XcbDisplay.h"
#include "linux/compose/DesktopAppAdapters.h"
#include "linux/shell/desktopapps/GtkConsentDialog.h"
#include "linux/shell/desktopapps/GtkSelfWindows.h"

namespace zuroru {

namespace {

// The monitors and their scale as GDK sees them (main thread, once the toolkit runs).
std::vector<adapters::X11DesktopWindows::Monitor> gdkMonitors() {
    std::vector<adapters::X11DesktopWindows::Monitor> out;
    GdkDisplay* display = gdk_display_get_default();
    for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* m = gdk_display_get_monitor(display, i);
        GdkRectangle r;
        gdk_monitor_get_geometry(m, &r);
        // GDK's geometry is in application pixels; the window list is in X pixels.
        int scale = gdk_monitor_get_scale_factor(m);
        out.push_back({double(r.x * scale), double(r.y * scale), double(r.width * scale),
                       double(r.height * scale), double(scale)});
    }
    return out;
}

class X11DesktopAppAdapters : public DesktopAppAdapters {
  public:
    explicit X11DesktopAppAdapters(const DesktopAppNeeds& n)
        : windows_(xcb_),
          capture_(xcb_, n.processes, codec_),
          catalog_(appWindows_),
          screen_(xcb_, windows_),
          input_(xcb_, n.clock),
          consent_(n.clock, n.displayName, shell::ownWindow) {
        n.mainQueue.post([this] { windows_.setMonitors(gdkMonitors()); });
    }

    platform::DesktopWindows& windows() override { return windows_; }
    platform::WindowCapture& capture() override { return capture_; }
    platform::FrameCodec& codec() override { return codec_; }
    platform::AppCatalog& catalog() override { return catalog_; }
    platform::ScreenState& screen() override { return screen_; }
    platform::InputSynth* input() override { return &input_; }
    platform::WindowServer& windowServer() override { return windowServer_; }
    platform::Workspace& workspace() override { return workspace_; }
    platform::ConsentAsker& consentAsker() override { return consent_; }

  private:
    adapters::XcbDisplay xcb_;  // the host's own X connection, for its queue
    adapters::X11DesktopWindows windows_;
    adapters::X11AppWindows appWindows_{windows_};
    adapters::PixmanJpegCodec codec_;
    adapters::X11WindowCapture capture_;
    adapters::DesktopAppCatalog catalog_;
    adapters::X11ScreenState screen_;
    adapters::X11InputSynth input_;
    adapters::X11WindowServer windowServer_;
    adapters::DesktopWorkspace workspace_;
    // No app is the page's until the person allows it, in our own dialog.
    shell::GtkConsentDialog consent_;
};

}  // namespace

std::unique_ptr<DesktopAppAdapters> makeX11DesktopAppAdapters(const DesktopAppNeeds& needs) {
    return std::make_unique<X11DesktopAppAdapters>(needs);
}

std::unique_ptr<DesktopAppAdapters> makeDesktopAppAdapters(const DesktopAppNeeds& needs) {
    return adapters::gdkDisplayIsWayland() ? makeWaylandDesktopAppAdapters(needs)
                                           : makeX11DesktopAppAdapters(needs);
}

}  // namespace zuroru
