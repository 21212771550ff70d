/*
 * Makes one blocking Get call on the standard Properties interface and unwraps the variant it
 * returns.
 */
#include "linux/adapters/dbus/DbusProperty.h"

#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"

namespace zuroru::adapters {

std::optional<bool> booleanProperty(GBusType bus, const char* name, const char* path,
                                    const char* interface, const char* property, int timeoutMs) {
    // No answer, for whatever reason, reads as "unknown": the errors are not kept.
    GRef<GDBusConnection> conn{g_bus_get_sync(bus, nullptr, nullptr)};
    if (!conn) return std::nullopt;
    // The expected type "(v)" makes GIO turn a reply of another shape into an error, hence null.
    GVariantRef reply{g_dbus_connection_call_sync(
        conn.get(), name, path, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", interface, property), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, nullptr)};
    if (!reply) return std::nullopt;
    GVariant* boxed = nullptr;
    // Unpacking "v" hands over a new reference, which `value` releases.
    g_variant_get(reply.get(), "(v)", &boxed);
    GVariantRef value{boxed};
    // A string "true" or a number gives nullopt; nothing is converted.
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)) return std::nullopt;
    return bool(g_variant_get_boolean(value.get()));
}

}  // namespace zuroru::adapters
