#pragma once
// The pattern every portal method that may ask the user follows: the call names a request
// object by a token of ours, the portal answers on that object with Response(u response,
// a{sv} results) once the user (or the desktop) has decided. Also the sessions some portals
// keep (CreateSession, Session.Close) and the `version` an interface offers. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/Anchor.h"
#include "linux/adapters/GOwned.h"
#include "linux/adapters/portal/PortalBus.h"

namespace zuroru::adapters {

inline constexpr const char* portalRequestInterface = "org.freedesktop.portal.Request";
inline constexpr const char* portalSessionInterface = "org.freedesktop.portal.Session";

struct PortalResponse {
    static constexpr uint32_t success = 0, cancelled = 1, other = 2;
    uint32_t response = other;
    // The call's error when it failed before any Response ("" otherwise); response is then 2.
    std::string error;
    GVariantRef results;  // a{sv}; null unless a Response arrived
    bool ok() const { return response == success; }
    // A result of the vardict of that type, or null.
    GVariantRef result(const char* key, const GVariantType* type) const;
};

// A token for handle_token or session_handle_token: unique in this process, a valid object
// path element.
std::string portalToken();
// The object the portal answers a request on: /org/freedesktop/portal/desktop/request/SENDER/
// TOKEN, where SENDER is our unique name without the leading ':' and with '.' as '_'.
std::string portalRequestPath(const std::string& uniqueName, const std::string& token);

// The requests of one owner; none answers after the owner (and so this) is gone.
class PortalRequests {
  public:
    using Done = std::function<void(PortalResponse)>;
    // Makes the call's parameters, given the handle_token its options must carry.
    using Parameters = std::function<GVariant*(const std::string& handleToken)>;

    explicit PortalRequests(PortalBus& bus);
    PortalRequests(const PortalRequests&) = delete;
    PortalRequests& operator=(const PortalRequests&) = delete;

    // Hears the request's Response, then calls `method` of `interface` on the portal object;
    // `done` runs once with the response, or with the call's error.
    void start(const std::string& interface, const std::string& method, Parameters parameters,
               Done done);
    // CreateSession({handle_token, session_handle_token} plus `options`' entries) of
    // `interface`; `done` gets the response and the session handle ("" unless it succeeded).
    void createSession(const std::string& interface, std::function<void(GVariantBuilder*)> options,
                       std::function<void(const PortalResponse&, const std::string& session)> done);
    size_t pending() const { return pending_.size(); }
    PortalBus& bus() { return bus_; }

  private:
    struct Pending {
        PortalBus::Subscription response;
        Done done;
    };
    void finish(uint64_t id, PortalResponse response);

    PortalBus& bus_;
    std::map<uint64_t, Pending> pending_;
    uint64_t next_ = 1;
    base::Anchor<PortalRequests> anchor_;
};

// Ends a portal session (Session.Close); the reply is not awaited.
void closePortalSession(PortalBus& bus, const std::string& session);

// The `version` property `interface` has on the portal object; absent when the portal does not
// offer that interface (or answers no number).
void readPortalVersion(PortalBus& bus, const std::string& interface,
                       std::function<void(std::optional<uint32_t>)> done);
// The version in Properties.Get's reply, (v) holding a u.
std::optional<uint32_t> portalVersionFromReply(GVariant* reply);

}  // namespace zuroru::adapters
