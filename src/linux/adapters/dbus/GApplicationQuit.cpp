#include "linux/adapters/dbus/GApplicationQuit.h"

#include <gio/gio.h>

#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"

namespace zuroru::adapters {

namespace {

constexpr int kTimeoutMs = 2000;

// A method call's reply, or null (why is not kept: the caller only asks whether it answered);
// the service is not started for it.
GVariantRef call(GDBusConnection* bus, const char* name, const char* path, const char* interface,
                 const char* method, GVariant* args, const char* replyType) {
    return GVariantRef{g_dbus_connection_call_sync(
        bus, name, path, interface, method, args, G_VARIANT_TYPE(replyType),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kTimeoutMs, nullptr, nullptr)};
}

bool ownedBy(GDBusConnection* bus, const std::string& id, int64_t pid) {
    GVariantRef reply =
        call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "GetConnectionUnixProcessID", g_variant_new("(s)", id.c_str()), "(u)");
    if (!reply) return false;
    guint32 owner = 0;
    g_variant_get(reply.get(), "(u)", &owner);
    return int64_t(owner) == pid;
}

// The action exists, is enabled and takes no parameter.
bool offersQuit(GDBusConnection* bus, const std::string& id, const std::string& path) {
    GVariantRef reply = call(bus, id.c_str(), path.c_str(), "org.gtk.Actions", "Describe",
                             g_variant_new("(s)", "quit"), "((bgav))");
    if (!reply) return false;
    gboolean enabled = FALSE;
    const char* parameterType = nullptr;
    GVariantIter* state = nullptr;
    g_variant_get(reply.get(), "((b&gav))", &enabled, &parameterType, &state);
    GVariantIterOwned stateOwned{state};
    return enabled && parameterType && parameterType[0] == '\0';
}

// The object path a GApplication exports its actions on: "/" + the id with "." as "/" and
// "-" as "_".
std::string applicationObjectPath(const std::string& id) {
    std::string path = "/" + id;
    for (char& c : path) {
        if (c == '.') c = '/';
        if (c == '-') c = '_';
    }
    return path;
}

}  // namespace

bool activateQuitAction(const std::string& id, int64_t pid) {
    if (pid <= 0 || !g_application_id_is_valid(id.c_str())) return false;
    GRef<GDBusConnection> bus{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)};
    if (!bus) return false;
    const std::string path = applicationObjectPath(id);
    if (!ownedBy(bus.get(), id, pid) || !offersQuit(bus.get(), id, path)) return false;
    return bool(call(bus.get(), id.c_str(), path.c_str(), "org.gtk.Actions", "Activate",
                     g_variant_new("(s@av@a{sv})", "quit",
                                   g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0),
                                   g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
                     "()"));
}

}  // namespace zuroru::adapters
