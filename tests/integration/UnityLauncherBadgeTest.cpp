#include <unistd.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "linux/adapters/dbus/UnityLauncherBadge.h"
#include "support/MainLoop.h"
#include "support/SessionBus.h"

using namespace zuroru;

using adapters::UnityLauncherBadge;
using testsupport::runMainLoopUntil;

namespace {

struct Update {
    std::string appUri;
    std::optional<int64_t> count;
    std::optional<bool> visible;
};

Update readUpdate(GVariant* params) {
    Update u;
    const gchar* uri = nullptr;
    GVariant* props = nullptr;
    g_variant_get(params, "(&s@a{sv})", &uri, &props);
    u.appUri = uri;
    gint64 count;
    gboolean visible;
    if (g_variant_lookup(props, "count", "x", &count)) u.count = count;
    if (g_variant_lookup(props, "count-visible", "b", &visible)) u.visible = visible;
    g_variant_unref(props);
    return u;
}

// An object path of this test process's own: tests that run side by side on one bus (and other
// runs of them) each have theirs.
std::string entryPath(const std::string& name) {
    return "/ai/vesk/zuroru/test/p" + std::to_string(::getpid()) + "/" + name;
}

// Listens on a connection of its own, as a dock would, to the updates of one entry: those this
// process sends (on GLib's shared session connection, as the badge does) from `objectPath`.
// Another application's badge, or another test's, is never taken for it.
class LauncherEntryListener {
  public:
    explicit LauncherEntryListener(const std::string& objectPath) {
        connection_ = testsupport::newSessionBusConnection();
        shared_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        subscription_ = g_dbus_connection_signal_subscribe(
            connection_, g_dbus_connection_get_unique_name(shared_),
            "com.canonical.Unity.LauncherEntry", "Update", objectPath.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this, nullptr);
        // The match rule is in place once a round trip to the bus has completed.
        GVariant* id = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (id) g_variant_unref(id);
    }
    ~LauncherEntryListener() {
        g_dbus_connection_signal_unsubscribe(connection_, subscription_);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
        g_object_unref(shared_);
    }

    GDBusConnection* connection() const { return connection_; }
    // The unique bus name the badge answers Query under.
    const char* badgeOwner() const { return g_dbus_connection_get_unique_name(shared_); }
    std::vector<Update> updates;

  private:
    static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* params, gpointer self) {
        static_cast<LauncherEntryListener*>(self)->updates.push_back(readUpdate(params));
    }
    GDBusConnection* connection_ = nullptr;
    GDBusConnection* shared_ = nullptr;
    guint subscription_ = 0;
};

class UnityLauncherBadgeTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
        listener_ = std::make_unique<LauncherEntryListener>(path_);
    }
    const std::string path_ =
        entryPath(testing::UnitTest::GetInstance()->current_test_info()->name());
    std::unique_ptr<LauncherEntryListener> listener_;
};

TEST_F(UnityLauncherBadgeTest, updatesCarryTheCountAndItsVisibility) {
    // Another application's entry (on a path of its own) and this entry from another sender:
    // neither is this entry's update.
    UnityLauncherBadge other("ai.vesk.other.desktop", entryPath("other"));
    other.setBadge("7");
    GDBusConnection* stranger = testsupport::newSessionBusConnection();
    ASSERT_TRUE(stranger);
    g_dbus_connection_emit_signal(
        stranger, nullptr, path_.c_str(), "com.canonical.Unity.LauncherEntry", "Update",
        g_variant_new("(s@a{sv})", "application://ai.vesk.zuroru.desktop", other.properties()),
        nullptr);
    g_dbus_connection_flush_sync(stranger, nullptr, nullptr);
    g_object_unref(stranger);

    UnityLauncherBadge badge("ai.vesk.zuroru.desktop", path_);
    std::thread([&] { badge.setBadge("3"); }).join();  // any thread may set it
    badge.setBadge(std::nullopt);
    badge.setBadge("not a count");
    badge.setBadge("12");
    ASSERT_TRUE(runMainLoopUntil([&] { return listener_->updates.size() >= 4; }));
    ASSERT_EQ(listener_->updates.size(), 4u);
    const auto& u = listener_->updates;
    for (const auto& update : u) EXPECT_EQ(update.appUri, "application://ai.vesk.zuroru.desktop");
    EXPECT_EQ(u[0].count, 3);
    EXPECT_EQ(u[0].visible, true);
    EXPECT_EQ(u[1].visible, false);
    EXPECT_EQ(u[2].visible, false);
    EXPECT_EQ(u[3].count, 12);
    EXPECT_EQ(u[3].visible, true);
}

TEST_F(UnityLauncherBadgeTest, aDockStartingLaterCanQueryTheState) {
    UnityLauncherBadge badge("ai.vesk.zuroru.desktop", path_);
    badge.setBadge("5");
    GVariant* reply = nullptr;
    g_dbus_connection_call(
        listener_->connection(), listener_->badgeOwner(), path_.c_str(),
        "com.canonical.Unity.LauncherEntry", "Query", nullptr, G_VARIANT_TYPE("(sa{sv})"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer out) {
            *static_cast<GVariant**>(out) =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        },
        &reply);
    // The answer needs the main loop, which is where the badge answers.
    ASSERT_TRUE(runMainLoopUntil([&] { return reply != nullptr; }));
    Update u = readUpdate(reply);
    g_variant_unref(reply);
    EXPECT_EQ(u.appUri, "application://ai.vesk.zuroru.desktop");
    EXPECT_EQ(u.count, 5);
    EXPECT_EQ(u.visible, true);
}

}  // namespace
