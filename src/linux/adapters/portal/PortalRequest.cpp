/*
 * Carries portal calls whose answer comes later as a Response signal, and pairs that signal with
 * the caller's callback. start() makes a token, derives the request path from it, subscribes
 * there, stores the entry in pending_ and then makes the call. Either the Response or the call's
 * error leads to finish(), which removes the entry and runs the callback. createSession() is built
 * on start() and adds a second token for the session. The version functions at the end are plain
 * property reads and use no request object.
 */
#include "linux/adapters/portal/PortalRequest.h"

#include <algorithm>
#include <atomic>

namespace zuroru::adapters {

namespace {

// Response(u response, a{sv} results) as a PortalResponse; a malformed one is an "other" end.
PortalResponse responseFrom(GVariant* parameters) {
    PortalResponse r;
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
        r.error = "the portal's response is malformed";
        return r;
    }
    // Both variables are filled by g_variant_get; the '@' hands back a new reference to the
    // vardict, which r.results then owns.
    guint32 code = PortalResponse::other;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &code, &results);
    r.results.reset(results);
    // Anything past 2 is an end we do not know: the same as 2.
    r.response = std::min<uint32_t>(code, PortalResponse::other);
    return r;
}

}  // namespace

GVariantRef PortalResponse::result(const char* key, const GVariantType* type) const {
    // There are no results after a failed call or a malformed Response. The lookup gives null both
    // for a missing key and for a value of another type, so callers can try one type after
    // another.
    if (!results) return nullptr;
    return GVariantRef(g_variant_lookup_value(results.get(), key, type));
}

// The first call gives "zuroru1", the next "zuroru2". Request and session tokens draw on the same
// counter, so the two kinds cannot collide.
std::string portalToken() {
    static std::atomic<uint64_t> next{1};
    return "zuroru" + std::to_string(next.fetch_add(1));
}

// For example ":1.42" with token "zuroru7" ends in "/request/1_42/zuroru7". The result must match
// the portal's own derivation exactly, or the Response goes unheard.
std::string portalRequestPath(const std::string& uniqueName, const std::string& token) {
    std::string sender = uniqueName.starts_with(':') ? uniqueName.substr(1) : uniqueName;
    std::replace(sender.begin(), sender.end(), '.', '_');
    return std::string(portalObject) + "/request/" + sender + "/" + token;
}

PortalRequests::PortalRequests(PortalBus& bus) : bus_(bus), anchor_(this) {}

void PortalRequests::start(const std::string& interface, const std::string& method,
                           Parameters parameters, Done done) {
    const std::string token = portalToken();
    const std::string unique = bus_.uniqueName();
    const uint64_t id = next_++;
    auto weak = anchor_.weak();
    // Copied into both subscriptions below. It holds the id and a weak handle, so a Response
    // arriving after the owner is gone does nothing.
    auto heard = [weak, id](GVariant* response) {
        if (PortalRequests* self = weak.get()) self->finish(id, responseFrom(response));
    };
    const std::string path = portalRequestPath(unique, token);
    Pending pending;
    pending.done = std::move(done);
    // Heard before the call is made: the answer may come before the call's own reply. Without
    // a bus there is no name to hear on, and the call itself fails.
    if (!unique.empty())
        pending.response = bus_.subscribe(path, portalRequestInterface, "Response", heard);
    // Stored before the call so that finish() finds the entry however early the answer comes.
    pending_.emplace(id, std::move(pending));

    bus_.call(portalObject, interface, method, parameters(token),
              [weak, id, path, heard](GVariant* reply, const std::string& error) {
                  PortalRequests* self = weak.get();
                  if (!self) return;
                  // No Response will follow a failed call, so the request ends here with the
                  // default response, 2.
                  if (!reply) {
                      PortalResponse failed;
                      failed.error = error.empty() ? "the portal did not answer" : error;
                      self->finish(id, std::move(failed));
                      return;
                  }
                  // Older portals name the request object themselves: listen there instead.
                  const char* handle = nullptr;
                  // "&o" borrows the string from the reply: handle must not be kept beyond this
                  // callback.
                  if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(o)")))
                      g_variant_get(reply, "(&o)", &handle);
                  // Looked up again because the Response may have finished the request before this
                  // reply came; then there is nothing left to listen for.
                  auto it = self->pending_.find(id);
                  if (handle && path != handle && it != self->pending_.end())
                      it->second.response =
                          self->bus_.subscribe(handle, portalRequestInterface, "Response", heard);
              });
}

void PortalRequests::finish(uint64_t id, PortalResponse response) {
    auto it = pending_.find(id);
    if (it == pending_.end()) return;  // answered already
    // The callback is moved out and the entry erased before it runs, so it may start another
    // request, and a second Response for this id finds nothing.
    Done done = std::move(it->second.done);
    pending_.erase(it);
    if (done) done(std::move(response));
}

void PortalRequests::createSession(
    const std::string& interface, std::function<void(GVariantBuilder*)> options,
    std::function<void(const PortalResponse&, const std::string& session)> done) {
    const std::string sessionToken = portalToken();
    start(
        interface, "CreateSession",
        [sessionToken, options](const std::string& token) {
            GVariantBuilder b;
            g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&b, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
            g_variant_builder_add(&b, "{sv}", "session_handle_token",
                                  g_variant_new_string(sessionToken.c_str()));
            // The caller's entries must go in before g_variant_new, which ends the builder and
            // takes its contents.
            if (options) options(&b);
            return g_variant_new("(a{sv})", &b);
        },
        [done](PortalResponse r) {
            std::string session;
            // A string by the documentation; some portals send an object path.
            GVariantRef handle = r.result("session_handle", G_VARIANT_TYPE_STRING);
            if (!handle) handle = r.result("session_handle", G_VARIANT_TYPE_OBJECT_PATH);
            if (handle) session = g_variant_get_string(handle.get(), nullptr);
            // A success without a handle is of no use to the caller, so it is turned into a
            // failure; done then sees either ok() with a session or neither.
            if (r.ok() && session.empty()) {
                r.response = PortalResponse::other;
                r.error = "the portal created no session";
            }
            if (!r.ok()) session.clear();
            done(r, session);
        });
}

void closePortalSession(PortalBus& bus, const std::string& session) {
    // A failed createSession() leaves an empty handle, which may be passed here unchecked.
    if (session.empty()) return;
    bus.call(session, portalSessionInterface, "Close", g_variant_new("()"),
             [](GVariant*, const std::string&) {});
}

std::optional<uint32_t> portalVersionFromReply(GVariant* reply) {
    if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(v)"))) return std::nullopt;
    // "v" unpacks to a new reference to the inner value; the GVariantRef below releases it on both
    // returns.
    GVariant* inner = nullptr;
    g_variant_get(reply, "(v)", &inner);
    GVariantRef value(inner);
    if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
    return g_variant_get_uint32(value.get());
}

void readPortalVersion(PortalBus& bus, const std::string& interface,
                       std::function<void(std::optional<uint32_t>)> done) {
    // A failed call brings a null reply, which portalVersionFromReply() turns into an absent
    // version.
    bus.call(portalObject, "org.freedesktop.DBus.Properties", "Get",
             g_variant_new("(ss)", interface.c_str(), "version"),
             [done](GVariant* reply, const std::string&) { done(portalVersionFromReply(reply)); });
}

}  // namespace zuroru::adapters
