#pragma once
// The desktop portal as a test's own client sees it, over GDBus on the session bus: requests
// whose Response is heard from before the call (so none is missed), session handles and the
// interfaces' versions. For tests that check the real portal frontend of the Wayland session
// rather than the application's adapters.
//   PortalClient portal;
//   auto token = portal.send("org.freedesktop.portal.ScreenCast", "Start",
//                            g_variant_new("(os)", session.c_str(), ""), {});
//   answerShareDialog("gtk3-widget-factory", 60s);
//   auto reply = portal.response(token, 60s);   // runs the default main context
#include <gio/gio.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"

namespace zuroru::testsupport {

struct PortalResponse {
    uint32_t code = 2;              // 0 done, 1 the person cancelled, 2 ended otherwise
    adapters::GVariantRef results;  // a{sv}
};

class PortalClient {
  public:
    static constexpr const char* kName = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";

    PortalClient();  // a connection of its own to the session bus
    ~PortalClient();
    PortalClient(const PortalClient&) = delete;
    PortalClient& operator=(const PortalClient&) = delete;

    GDBusConnection* bus() const { return bus_.get(); }

    // Calls `method` of `interface` with `arguments` (a tuple of those before the options,
    // floating, or nullptr for none) and the options a{sv} made of `options` (floating values)
    // plus a fresh handle_token. Returns the token, or "" when the call failed (`why` says
    // how).
    std::string send(const std::string& interface, const std::string& method, GVariant* arguments,
                     std::map<std::string, GVariant*> options, std::string* why = nullptr);
    // Waits up to `deadline` for the Response of the request sent with `token`, running the
    // default main context.
    std::optional<PortalResponse> response(const std::string& token,
                                           std::chrono::milliseconds deadline);
    // A fresh session_handle_token and the session path the portal will give it.
    std::string newSessionToken();
    std::string sessionPath(const std::string& sessionToken) const;

    // The interface's `version` property; nothing when the portal does not offer it.
    std::optional<uint32_t> version(const std::string& interface);

  private:
    struct Pending;
    std::string requestPath(const std::string& token) const;

    adapters::GRef<GDBusConnection> bus_;
    std::string sender_;  // the unique name without ':' and with '.' as '_'
    std::map<std::string, std::unique_ptr<Pending>> pending_;
    int counter_ = 0;
};

}  // namespace zuroru::testsupport
