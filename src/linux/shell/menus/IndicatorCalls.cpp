/*
 * Picks out of the session bus traffic the few incoming calls that matter to the tray and turns
 * them into callbacks. A connection filter classifies each message on the bus's own thread and
 * passes it on unchanged; a match is queued to the default main context, where the callback runs.
 * The queued report reaches the callbacks through a weak pointer, so one that outlives this object
 * finds nothing to call.
 */
#include "linux/shell/menus/IndicatorCalls.h"

#include <cstring>

#include "linux/adapters/GOwned.h"

namespace zuroru::shell {

namespace {

using Weak = std::weak_ptr<IndicatorCalls::Callbacks>;

// The caller checks the type (isvu) first, since child 1 is read here as a string without asking.
// The string is borrowed from the event and is valid only while the event lives.
bool opened(GVariant* event) {
    const char* id = nullptr;
    g_variant_get_child(event, 1, "&s", &id);
    return g_strcmp0(id, "opened") == 0;
}

// Whether an Event or EventGroup call carries an "opened" event.
bool anyOpened(GDBusMessage* message, bool group) {
    GVariant* body = g_dbus_message_get_body(message);
    if (!body) return false;
    if (!group) return g_variant_is_of_type(body, G_VARIANT_TYPE("(isvu)")) && opened(body);
    if (!g_variant_is_of_type(body, G_VARIANT_TYPE("(a(isvu))"))) return false;
    adapters::GVariantRef events{g_variant_get_child_value(body, 0)};
    bool found = false;
    // Stops at the first match; an empty group gives false. Each child reference lasts to the end
    // of its statement, long enough for the string that opened() borrows.
    for (gsize i = 0; !found && i < g_variant_n_children(events.get()); ++i)
        found = opened(adapters::GVariantRef{g_variant_get_child_value(events.get(), i)}.get());
    return found;
}

}  // namespace

IndicatorCalls::Call IndicatorCalls::kind(GDBusMessage* message) {
    if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
        return Call::other;
    const char* interface = g_dbus_message_get_interface(message);
    const char* member = g_dbus_message_get_member(message);
    if (!interface || !member) return Call::other;
    if (std::strcmp(interface, "org.kde.StatusNotifierItem") == 0)
        return std::strcmp(member, "SecondaryActivate") == 0 ||
                       std::strcmp(member, "XAyatanaSecondaryActivate") == 0
                   ? Call::secondaryActivate
                   : Call::other;
    if (std::strcmp(interface, "com.canonical.dbusmenu") != 0) return Call::other;
    if (std::strcmp(member, "AboutToShow") == 0 || std::strcmp(member, "AboutToShowGroup") == 0)
        return Call::aboutToShow;
    // Index 5 tells the two names apart: in EventGroup it holds 'G', in Event the terminating
    // zero.
    if (std::strcmp(member, "Event") == 0 || std::strcmp(member, "EventGroup") == 0)
        return anyOpened(message, member[5] == 'G') ? Call::aboutToShow : Call::other;
    return Call::other;
}

IndicatorCalls::IndicatorCalls(Callbacks callbacks)
    : callbacks_(std::make_shared<Callbacks>(std::move(callbacks))) {
    bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));  // none: no calls to see
    if (!bus_) return;
    filter_ = g_dbus_connection_add_filter(
        bus_.get(),
        [](GDBusConnection*, GDBusMessage* message, gboolean incoming,
           gpointer data) -> GDBusMessage* {
            // The filter sees outgoing messages too. Returning the message hands it on; returning
            // null would swallow it before its real receiver.
            if (!incoming) return message;
            Call call = kind(message);
            if (call == Call::other) return message;
            // Filters run on the bus's own thread.
            struct Report {
                Weak callbacks;
                Call call;
            };
            g_main_context_invoke_full(
                nullptr, G_PRIORITY_DEFAULT,
                [](gpointer p) -> gboolean {
                    auto* report = static_cast<Report*>(p);
                    // The locked pointer keeps the callbacks alive while one runs, even if that
                    // callback destroys this object.
                    if (auto callbacks = report->callbacks.lock()) {
                        auto& f = report->call == Call::secondaryActivate
                                      ? callbacks->secondaryActivate
                                      : callbacks->aboutToShow;
                        if (f) f();
                    }
                    return G_SOURCE_REMOVE;
                },
                new Report{*static_cast<Weak*>(data), call},
                [](gpointer p) { delete static_cast<Report*>(p); });
            return message;
        },
        new Weak(callbacks_), [](gpointer p) { delete static_cast<Weak*>(p); });
}

IndicatorCalls::~IndicatorCalls() {
    // Dropped before the filter is removed: the filter may be running on the bus's thread at this
    // moment, and a report it queues must no longer find the callbacks.
    callbacks_.reset();
    if (bus_ && filter_) g_dbus_connection_remove_filter(bus_.get(), filter_);
}

}  // namespace zuroru::shell
