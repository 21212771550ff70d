// The portal plumbing against the real frontend of the Wayland session: versions, and a
// request whose Response comes back on the object our name and token name (a ScreenCast
// session, which asks the user nothing).
#include <gtest/gtest.h>

#include "linux/adapters/portal/GDBusPortalBus.h"
#include "linux/adapters/portal/PortalRequest.h"
#include "support/MainLoop.h"

using namespace zuroru;
using namespace zuroru::adapters;
using testsupport::runMainLoopUntil;

TEST(PortalBusWaylandTest, VersionsAndASessionThroughTheRealFrontend) {
    GDBusPortalBus bus;
    // rfind with position 0 is a prefix test: it gives 0 for a unique name such as ":1.42" and
    // npos for an empty one.
    ASSERT_EQ(bus.uniqueName().rfind(":", 0), 0u) << "no session bus";
    EXPECT_GE(bus.versionNow("org.freedesktop.portal.ScreenCast").value_or(0), 1u);
    EXPECT_FALSE(bus.versionNow("org.freedesktop.portal.NoSuchPortal"));

    // The outer optional tells that the callback ran, the inner one whether a version was found; a
    // missing portal thus ends the wait too.
    std::optional<std::optional<uint32_t>> version;
    readPortalVersion(bus, "org.freedesktop.portal.ScreenCast",
                      [&](std::optional<uint32_t> v) { version = v; });
    ASSERT_TRUE(runMainLoopUntil([&] { return version.has_value(); }, std::chrono::seconds(30)));
    // The asynchronous and the blocking read must agree.
    EXPECT_EQ(*version, bus.versionNow("org.freedesktop.portal.ScreenCast"));

    PortalRequests requests(bus);
    std::optional<std::pair<PortalResponse, std::string>> created;
    requests.createSession("org.freedesktop.portal.ScreenCast", nullptr,
                           [&](const PortalResponse& r, const std::string& session) {
                               // Keeps only the two fields checked below, since `r` is a const
                               // reference lent to the callback.
                               PortalResponse copy;
                               copy.response = r.response;
                               copy.error = r.error;
                               created.emplace(std::move(copy), session);
                           });
    ASSERT_TRUE(runMainLoopUntil([&] { return created.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(created->first.response, PortalResponse::success) << created->first.error;
    // The portal builds the sender part of a handle from the unique name without its colon and
    // with dots as underscores: ":1.42" becomes "1_42", so the handle starts with
    // ".../session/1_42/".
    std::string sender = bus.uniqueName().substr(1);
    std::replace(sender.begin(), sender.end(), '.', '_');
    EXPECT_EQ(created->second.rfind("/org/freedesktop/portal/desktop/session/" + sender + "/", 0),
              0u)
        << created->second;
    // An answered request must not stay registered.
    EXPECT_EQ(requests.pending(), 0u);

    // The handle names the live session: the frontend closes it.
    std::optional<std::string> closed;
    // An empty error means success, so the optional is what separates a clean Close from one not
    // answered yet.
    bus.call(created->second, "org.freedesktop.portal.Session", "Close", g_variant_new("()"),
             [&](GVariant*, const std::string& error) { closed = error; });
    ASSERT_TRUE(runMainLoopUntil([&] { return closed.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(*closed, "");
}
