/*
 * Sends requests to the desktop portal over a bus connection of its own and pairs each one with
 * its Response signal. send() works out the request's object path from the connection's name and a
 * fresh token, subscribes there, then makes the call. The signal handler stores the answer in a
 * Pending, which response() waits for and hands out once. The handler runs from the main context
 * that was the thread's default at the time of send(), while response() runs the global default
 * one, so both must be the same.
 */
#include "support/PortalClient.h"

#include <unistd.h>

#include <algorithm>

#include "linux/adapters/GErrorHolder.h"
#include "support/MainLoop.h"
#include "support/SessionBus.h"

namespace zuroru::testsupport {

// Lives on the heap because the signal handler keeps its raw address, which must not change when
// ownership moves into pending_. `bus` is borrowed from the client.
struct PortalClient::Pending {
    GDBusConnection* bus = nullptr;
    guint subscription = 0;
    std::optional<PortalResponse> response;

    ~Pending() {
        if (subscription) g_dbus_connection_signal_unsubscribe(bus, subscription);
    }
};

PortalClient::PortalClient() : bus_(newSessionBusConnection()) {
    // A unique name of ":1.42" becomes "1_42", the form the portal uses in its object paths.
    std::string unique = bus_ ? g_dbus_connection_get_unique_name(bus_.get()) : "";
    if (!unique.empty() && unique[0] == ':') unique.erase(0, 1);
    std::replace(unique.begin(), unique.end(), '.', '_');
    sender_ = unique;
}

PortalClient::~PortalClient() {
    // Each Pending unsubscribes through its borrowed connection, so they must go while bus_ still
    // holds it.
    pending_.clear();
}

std::string PortalClient::requestPath(const std::string& token) const {
    return std::string(kPath) + "/request/" + sender_ + "/" + token;
}

std::string PortalClient::newSessionToken() {
    return "zuroru_test_session_" + std::to_string(getpid()) + "_" + std::to_string(++counter_);
}

std::string PortalClient::sessionPath(const std::string& sessionToken) const {
    return std::string(kPath) + "/session/" + sender_ + "/" + sessionToken;
}

std::string PortalClient::send(const std::string& interface, const std::string& method,
                               GVariant* arguments, std::map<std::string, GVariant*> options,
                               std::string* why) {
    // Takes over the floating tuple at once, so every return below releases it.
    adapters::GVariantRef leading{arguments ? g_variant_ref_sink(arguments) : nullptr};
    if (!bus_) {
        // The builder that would have consumed these floating values is never reached on this
        // path.
        for (auto& [key, value] : options) g_variant_unref(g_variant_ref_sink(value));
        if (why) *why = "no session bus";
        return "";
    }
    // The counter is shared with newSessionToken(), so no number repeats within a client; the
    // process id separates test processes.
    std::string token =
        "zuroru_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter_);

    // Heard from before the call: the portal may answer before the call returns.
    auto pending = std::make_unique<Pending>();
    pending->bus = bus_.get();
    pending->subscription = g_dbus_connection_signal_subscribe(
        bus_.get(), kName, "org.freedesktop.portal.Request", "Response", requestPath(token).c_str(),
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char*,
           GVariant* parameters, gpointer data) {
            auto* p = static_cast<Pending*>(data);
            PortalResponse r;
            GVariant* results = nullptr;
            // The "@a{sv}" format hands back a new reference, which r.results then owns.
            g_variant_get(parameters, "(u@a{sv})", &r.code, &results);
            r.results.reset(results);
            p->response = std::move(r);
        },
        pending.get(), nullptr);

    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_TUPLE);
    if (leading) {
        // A finished tuple cannot grow, so its members are copied into a new one with the options
        // last: "(os)" goes out as "(osa{sv})".
        for (gsize i = 0; i < g_variant_n_children(leading.get()); ++i) {
            adapters::GVariantRef child{g_variant_get_child_value(leading.get(), i)};
            g_variant_builder_add_value(&args, child.get());
        }
    }
    GVariantBuilder dict;
    g_variant_builder_init(&dict, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&dict, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    for (auto& [key, value] : options) g_variant_builder_add(&dict, "{sv}", key.c_str(), value);
    g_variant_builder_add_value(&args, g_variant_builder_end(&dict));

    adapters::GErrorHolder error;
    adapters::GVariantRef reply{g_dbus_connection_call_sync(
        bus_.get(), kName, kPath, interface.c_str(), method.c_str(), g_variant_builder_end(&args),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, error.out())};
    // Returning here destroys `pending`, which ends the subscription too.
    if (!reply) {
        if (why) *why = interface + "." + method + ": " + error.messageOr("failed");
        return "";
    }
    // Stored only once the portal took the call, so response() knows no token of a failed send.
    pending_[token] = std::move(pending);
    return token;
}

std::optional<PortalResponse> PortalClient::response(const std::string& token,
                                                     std::chrono::milliseconds deadline) {
    auto it = pending_.find(token);
    if (it == pending_.end()) return std::nullopt;
    Pending* pending = it->second.get();
    runMainLoopUntil([&] { return pending->response.has_value(); }, deadline);
    std::optional<PortalResponse> answer = std::move(pending->response);
    // After a timeout the entry stays, so the same token can be waited on again; once answered, a
    // second wait returns nothing at once.
    if (answer) pending_.erase(it);
    return answer;
}

std::optional<uint32_t> PortalClient::version(const std::string& interface) {
    if (!bus_) return std::nullopt;
    adapters::GVariantRef reply{g_dbus_connection_call_sync(
        bus_.get(), kName, kPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", interface.c_str(), "version"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, nullptr)};
    if (!reply) return std::nullopt;
    adapters::GVariantRef value;
    {
        GVariant* inner = nullptr;
        g_variant_get(reply.get(), "(v)", &inner);
        value.reset(inner);
    }
    // g_variant_get_uint32 may only be called on a value of exactly this type.
    if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
    return g_variant_get_uint32(value.get());
}

}  // namespace zuroru::testsupport
