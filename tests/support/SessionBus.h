#pragma once
// A connection of a test's own to the session bus, as another program (a dock, a notification
// server) would have; nullptr when there is no session bus. The caller owns it (g_object_unref).
#include <gio/gio.h>

namespace zuroru {

namespace testsupport {

inline GDBusConnection* newSessionBusConnection() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!address) return nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    return connection;
}

}  // namespace testsupport

}  // namespace zuroru
