#include "linux/adapters/x11/X11ScreenState.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <gio/gio.h>

#include "linux/adapters/dbus/SessionState.h"
#include "linux/adapters/glib/DesktopWorkspace.h"

namespace zuroru::adapters {

namespace {

constexpr auto kKeep = std::chrono::seconds(1);

}  // namespace

bool X11ScreenState::locked() {
    return sessionLocked();
}

bool X11ScreenState::asleep() {
    // A connection of its own, asked only for DPMS (which raises no X errors).
    static Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    int event = 0, error = 0;
    if (!DPMSQueryExtension(display, &event, &error) || !DPMSCapable(display)) return false;
    CARD16 level = 0;
    BOOL enabled = False;
    if (!DPMSInfo(display, &level, &enabled)) return false;
    return enabled && level != DPMSModeOn;
}

platform::ScreenFacts X11ScreenState::facts() {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (now - factsAt_ < kKeep) return facts_;
    facts_ = {};
    facts_.locked = locked();
    facts_.asleep = asleep();
    std::vector<uint32_t> active;
    if (x_.ok()) {
        std::lock_guard display(x_.mutex());
        active = x_.cardinals(x_.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    }
    if (!active.empty() && active[0] != 0) {
        auto window = windows_.facts(active[0]);
        auto app = DesktopWorkspace::identify(
            {window.pid, window.gtkApplicationID, window.wmInstance, window.wmClass});
        facts_.front = app.bundleID;
        facts_.frontName = app.name;
    }
    factsAt_ = now;
    return facts_;
}

bool X11ScreenState::screenRecordingAllowed() {
    const char* session = g_getenv("XDG_SESSION_TYPE");
    return x_.ok() && g_strcmp0(session, "wayland") != 0;
}

bool X11ScreenState::accessibilityTrusted() {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (now - trustAt_ >= kKeep * 5) {
        trusted_ = accessibilityBusAnswers();
        trustAt_ = now;
    }
    return trusted_;
}

}  // namespace zuroru::adapters
