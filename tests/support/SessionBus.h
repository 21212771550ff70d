#pragma once
// A connection of a test's own to the session bus, as another program (a dock, a notification
// server) would have; nullptr when there is no session bus. The caller owns it (g_object_unref).
#include <gio/gio.h>

#include "linux/adapters/GOwned.h"

namespace zuroru {

namespace testsupport {

inline GDBusConnection* newSessionBusConnection() {
    adapters::GChars address{g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)};
    if (!address) return nullptr;
    return g_dbus_connection_new_for_address_sync(
        address.get(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

}  // namespace testsupport

}  // namespace zuroru
