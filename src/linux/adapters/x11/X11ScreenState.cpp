#include "linux/adapters/x11/X11ScreenState.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <gio/gio.h>

#include "base/Log.h"
#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"
#include "linux/adapters/dbus/DbusProperty.h"
#include "linux/adapters/glib/DesktopWorkspace.h"

namespace zuroru::adapters {

namespace {

constexpr auto kKeep = std::chrono::seconds(1);
constexpr int kCallMs = 500;

// One property or method answer over D-Bus; null when the bus or the service is missing (which
// reads as "no" to every question here, so why is not kept).
GVariantRef call(GBusType bus, const char* name, const char* path, const char* interface,
                 const char* method, GVariant* args,
                 GDBusCallFlags flags = G_DBUS_CALL_FLAGS_NO_AUTO_START) {
    GRef<GDBusConnection> conn{g_bus_get_sync(bus, nullptr, nullptr)};
    if (!conn) {
        if (args) GVariantRef{g_variant_ref_sink(args)};  // the call would have sunk it
        return nullptr;
    }
    return GVariantRef{g_dbus_connection_call_sync(conn.get(), name, path, interface, method, args,
                                                   nullptr, flags, kCallMs, nullptr, nullptr)};
}

}  // namespace

bool X11ScreenState::locked() {
    if (booleanProperty(G_BUS_TYPE_SYSTEM, "org.freedesktop.login1",
                        "/org/freedesktop/login1/session/auto", "org.freedesktop.login1.Session",
                        "LockedHint", kCallMs)
            .value_or(false))
        return true;
    if (GVariantRef r =
            call(G_BUS_TYPE_SESSION, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                 "org.freedesktop.ScreenSaver", "GetActive", nullptr)) {
        gboolean active = FALSE;
        if (g_variant_is_of_type(r.get(), G_VARIANT_TYPE("(b)")))
            g_variant_get(r.get(), "(b)", &active);
        return active;
    }
    return false;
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
        trusted_ = false;
        if (GVariantRef r = call(G_BUS_TYPE_SESSION, "org.a11y.Bus", "/org/a11y/bus",
                                 "org.a11y.Bus", "GetAddress", nullptr, G_DBUS_CALL_FLAGS_NONE)) {
            const char* address = nullptr;
            if (g_variant_is_of_type(r.get(), G_VARIANT_TYPE("(s)")))
                g_variant_get(r.get(), "(&s)", &address);
            trusted_ = address && *address;
        }
        trustAt_ = now;
    }
    return trusted_;
}

}  // namespace zuroru::adapters
