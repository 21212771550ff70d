#include "linux/adapters/dbus/DbusProperty.h"

namespace zuroru::adapters {

std::optional<bool> booleanProperty(GBusType bus, const char* name, const char* path,
                                    const char* interface, const char* property, int timeoutMs) {
    GDBusConnection* conn = g_bus_get_sync(bus, nullptr, nullptr);
    if (!conn) return std::nullopt;
    GVariant* reply = g_dbus_connection_call_sync(
        conn, name, path, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", interface, property), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, nullptr);
    g_object_unref(conn);
    if (!reply) return std::nullopt;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::optional<bool> result;
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
        result = g_variant_get_boolean(value);
    if (value) g_variant_unref(value);
    g_variant_unref(reply);
    return result;
}

}  // namespace zuroru::adapters
