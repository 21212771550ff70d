/*
 * Answers yes-or-no questions about the desktop session with blocking D-Bus calls. sessionLocked
 * asks logind on the system bus and turns to the screensaver on the session bus unless logind said
 * yes; accessibilityBusAnswers asks for the accessibility bus address. No state is kept between
 * calls.
 */
#include "linux/adapters/dbus/SessionState.h"

#include <gio/gio.h>

#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"
#include "linux/adapters/dbus/DbusProperty.h"

namespace zuroru::adapters {

namespace {

// Milliseconds for one call; sessionLocked may ask twice and so use it twice.
constexpr int kCallMs = 500;

// One method answer over D-Bus; null when the bus or the service is missing (which reads as
// "no" to every question here, so why is not kept).
GVariantRef call(const char* name, const char* path, const char* interface, const char* method,
                 GDBusCallFlags flags) {
    GRef<GDBusConnection> conn{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)};
    if (!conn) return nullptr;
    return GVariantRef{g_dbus_connection_call_sync(conn.get(), name, path, interface, method,
                                                   nullptr, nullptr, flags, kCallMs, nullptr,
                                                   nullptr)};
}

}  // namespace

bool sessionLocked() {
    if (booleanProperty(G_BUS_TYPE_SYSTEM, "org.freedesktop.login1",
                        "/org/freedesktop/login1/session/auto", "org.freedesktop.login1.Session",
                        "LockedHint", kCallMs)
            .value_or(false))
        return true;
    // Reached when the hint is false as well as when it is missing. The no-auto-start flag keeps
    // the question from launching a screensaver.
    if (GVariantRef r =
            call("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                 "org.freedesktop.ScreenSaver", "GetActive", G_DBUS_CALL_FLAGS_NO_AUTO_START)) {
        gboolean active = FALSE;
        // g_variant_get needs a matching type; any other reply leaves active FALSE.
        if (g_variant_is_of_type(r.get(), G_VARIANT_TYPE("(b)")))
            g_variant_get(r.get(), "(b)", &active);
        return active;
    }
    return false;
}

bool accessibilityBusAnswers() {
    GVariantRef r =
        call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", G_DBUS_CALL_FLAGS_NONE);
    const char* address = nullptr;
    // The & form borrows the string from r, so r must live until address has been tested.
    if (r && g_variant_is_of_type(r.get(), G_VARIANT_TYPE("(s)")))
        g_variant_get(r.get(), "(&s)", &address);
    return address && *address;
}

}  // namespace zuroru::adapters
