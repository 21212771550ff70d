/*
 * Keeps one flag, whether a host is registered, in step with the session bus. The constructor
 * reads it once, blocking for the answer, then subscribes to the watcher's name and signals. From
 * then on an event either settles the flag through set() or has ask() read the property again
 * asynchronously, and that answer ends in set() too. The change callback is called from set()
 * alone, so the first reading is silent.
 */
#include "linux/shell/menus/StatusNotifierWatch.h"

#include "linux/adapters/GOwned.h"
#include "linux/adapters/dbus/DbusProperty.h"

namespace zuroru::shell {

namespace {
constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* watcherPath = "/StatusNotifierWatcher";
constexpr const char* property = "IsStatusNotifierHostRegistered";
using Weak = base::WeakRef<StatusNotifierWatch>;
}  // namespace

StatusNotifierWatch::StatusNotifierWatch(std::function<void(bool)> onChange)
    : onChange_(std::move(onChange)) {
    registered_ = adapters::booleanProperty(G_BUS_TYPE_SESSION, watcherName, watcherPath,
                                            watcherName, property, 2000)
                      .value_or(false);
    bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));  // none: no host to see
    if (!bus_) return;
    cancel_.reset(g_cancellable_new());
    // GLib reports the name's present state soon after the watch begins, so a change that slipped
    // in after the first reading is still noticed; an answer that changes nothing ends in set().
    nameWatch_ = g_bus_watch_name_on_connection(
        bus_.get(), watcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, gpointer self) {
            static_cast<StatusNotifierWatch*>(self)->ask();
        },
        [](GDBusConnection*, const char*, gpointer self) {
            static_cast<StatusNotifierWatch*>(self)->set(false);
        },
        this, nullptr);
    signals_ = g_dbus_connection_signal_subscribe(
        bus_.get(), watcherName, watcherName, nullptr, watcherPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char* signal, GVariant*,
           gpointer self) {
            auto* watch = static_cast<StatusNotifierWatch*>(self);
            if (g_strcmp0(signal, "StatusNotifierHostRegistered") == 0) watch->set(true);
            // One host leaving does not mean that none is left, so the property decides.
            if (g_strcmp0(signal, "StatusNotifierHostUnregistered") == 0) watch->ask();
        },
        this, nullptr);
}

StatusNotifierWatch::~StatusNotifierWatch() {
    // A cancelled call still completes later, with an error, so the anchor goes first and that
    // completion finds no object. The name watch and the signal subscription carry a bare pointer
    // to this object and must end here; the connection is dropped last because unsubscribing needs
    // it.
    anchor_.release();
    if (cancel_) {
        g_cancellable_cancel(cancel_.get());
        cancel_.reset();
    }
    if (nameWatch_) g_bus_unwatch_name(nameWatch_);
    if (bus_ && signals_) g_dbus_connection_signal_unsubscribe(bus_.get(), signals_);
    bus_.reset();
}

void StatusNotifierWatch::set(bool registered) {
    if (registered == registered_) return;
    // Stored before the callback runs, so a callback that asks hostRegistered() gets the new
    // value.
    registered_ = registered;
    if (onChange_) onChange_(registered);
}

void StatusNotifierWatch::ask() {
    g_dbus_connection_call(
        bus_.get(), watcherName, watcherPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", watcherName, property), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        5000, cancel_.get(),
        [](GObject* bus, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Weak> weak(static_cast<Weak*>(data));
            // No answer (a watcher that went, or the call cancelled) reads as no host.
            adapters::GVariantRef reply{
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr)};
            bool registered = false;
            if (reply) {
                GVariant* boxed = nullptr;
                g_variant_get(reply.get(), "(v)", &boxed);
                // Unpacking the "v" gave a new reference, which this owner drops. The type is
                // tested before the boolean is read because a variant may hold any type.
                adapters::GVariantRef value{boxed};
                registered = g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) &&
                             g_variant_get_boolean(value.get());
            }
            if (auto* self = weak->get()) self->set(registered);
        },
        new Weak(anchor_.weak()));
}

}  // namespace zuroru::shell
