#pragma once
// The adapters the desktop-app host, the device agent's window questions and the consent stand
// on, one set per kind of session: on an X11 display the window manager's windows, XComposite
// capture, XTest input and our own consent dialog; on a Wayland display the windows the person
// shared through the desktop's share dialog (which is the consent there), their streams, and
// the accessibility bus for what no portal tells. The toolkit's display decides: X11 adapters
// only when GDK's display is X11. Made once, on the main thread, before GTK runs its loop.
#include <memory>
#include <string>

#include "base/Clock.h"
#include "base/MainQueue.h"
#include "linux/adapters/atspi/AtspiAccessibility.h"
#include "linux/adapters/process/Proc.h"
#include "platform/AppCatalog.h"
#include "platform/AppConsent.h"
#include "platform/DesktopWindows.h"
#include "platform/InputSynth.h"
#include "platform/ScreenState.h"
#include "platform/WindowCapture.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"

namespace zuroru {

class MacAppHost;

struct DesktopAppNeeds {
    base::MainQueue& mainQueue;
    base::Clock& clock;
    adapters::ProcRunner& processes;  // for the command-line capture tool
    adapters::AtspiAccessibility& accessibility;
    std::string displayName;  // named in our own consent dialog
    std::string ownAppID;     // this application's id: its windows are never the page's
};

class DesktopAppAdapters {
  public:
    virtual ~DesktopAppAdapters() = default;
    virtual platform::DesktopWindows& windows() = 0;
    virtual platform::WindowCapture& capture() = 0;
    virtual platform::FrameCodec& codec() = 0;
    virtual platform::AppCatalog& catalog() = 0;
    virtual platform::ScreenState& screen() = 0;
    // Null where the session offers no synthesised input.
    virtual platform::InputSynth* input() = 0;
    virtual platform::WindowServer& windowServer() = 0;
    virtual platform::Workspace& workspace() = 0;
    virtual platform::ConsentAsker& consentAsker() = 0;
    // Whether accessible elements tell their place relative to their window only (clients
    // that know no screen coordinates), so hit-testing compares window-relative points.
    virtual bool accessibilityWindowRelative() const { return false; }
    // Main thread, once the host exists: what the session does at start.
    virtual void start(MacAppHost&) {}
};

// By GDK's default display (opened already).
std::unique_ptr<DesktopAppAdapters> makeDesktopAppAdapters(const DesktopAppNeeds& needs);
std::unique_ptr<DesktopAppAdapters> makeX11DesktopAppAdapters(const DesktopAppNeeds& needs);
std::unique_ptr<DesktopAppAdapters> makeWaylandDesktopAppAdapters(const DesktopAppNeeds& needs);

}  // namespace zuroru
