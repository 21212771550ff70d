/*
 * Talks to the desktop portal over the session bus connection opened in the constructor. Calls and
 * signals are asynchronous: each callback is moved to the heap and handed to GLib as plain data,
 * then freed after its reply or with its subscription. Only the constructor and versionNow()
 * block. Without a connection, each method still answers in its own way, so callers need no
 * separate check.
 */
#include "linux/adapters/portal/GDBusPortalBus.h"

#include "base/Log.h"
#include "linux/adapters/GErrorHolder.h"
#include "linux/adapters/GOwned.h"
#include "linux/adapters/portal/PortalRequest.h"

namespace zuroru::adapters {

GDBusPortalBus::GDBusPortalBus() {
    GErrorHolder error;
    connection_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!connection_)
        base::log("no session bus for the desktop portal: " + error.messageOr("unknown"));
}

// Empty when there is no connection or the bus gave it no name.
std::string GDBusPortalBus::uniqueName() const {
    const char* name = connection_ ? g_dbus_connection_get_unique_name(connection_.get()) : nullptr;
    return name ? name : "";
}

// The callbacks passed to GLib capture nothing of this object, so a reply can arrive after it is
// gone; whatever `done` refers to must still be alive then.
void GDBusPortalBus::call(const std::string& path, const std::string& interface,
                          const std::string& method, GVariant* parameters, Reply done) {
    if (!connection_) {
        // Sending would have consumed a floating variant. Nothing is sent here, so it is sunk and
        // released by hand, or it would leak.
        if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
        // Never inside the call: the caller may still be setting up.
        g_idle_add_once(
            [](gpointer data) {
                std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
                (*reply)(nullptr, "no session bus");
            },
            new Reply(std::move(done)));
        return;
    }
    g_dbus_connection_call(
        connection_.get(), portalService, path.c_str(), interface.c_str(), method.c_str(),
        parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes the heap copy back, so it is freed when the reply has run. The variant is only
            // lent to the reply, which needs a reference of its own to keep it.
            std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
            GErrorHolder error;
            GVariantRef value(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
            (*reply)(value.get(), value ? "" : error.messageOr("the call failed"));
        },
        new Reply(std::move(done)));
}

PortalBus::Subscription GDBusPortalBus::subscribe(const std::string& path,
                                                  const std::string& interface,
                                                  const std::string& signal, Handler handler) {
    // An empty subscription has nothing to end, and the handler is never called.
    if (!connection_) return {};
    guint id = g_dbus_connection_signal_subscribe(
        connection_.get(), portalService, interface.c_str(), signal.c_str(), path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* parameters, gpointer data) { (*static_cast<Handler*>(data))(parameters); },
        new Handler(std::move(handler)), [](gpointer data) { delete static_cast<Handler*>(data); });
    // The handler is freed later, from the main loop, so ending inside it is safe.
    return Subscription([connection = connection_, id] {
        // The connection is captured with the id, so a subscription can be ended without going
        // through this object.
        g_dbus_connection_signal_unsubscribe(connection.get(), id);
    });
}

// Blocks the calling thread for up to `timeoutMs`. The reply type is given, so an answer of
// another shape arrives as an error and is logged like a missing one.
std::optional<uint32_t> GDBusPortalBus::versionNow(const std::string& interface, int timeoutMs) {
    if (!connection_) return std::nullopt;
    GErrorHolder error;
    GVariantRef reply(g_dbus_connection_call_sync(
        connection_.get(), portalService, portalObject, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", interface.c_str(), "version"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, error.out()));
    if (!reply)
        base::log("the desktop portal offers no " + interface + ": " +
                  error.messageOr("no answer"));
    return portalVersionFromReply(reply.get());
}

}  // namespace zuroru::adapters
