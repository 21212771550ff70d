// The screen's state on X11, on a private bus where the test plays the session's screensaver
// (org.freedesktop.ScreenSaver) and logind (its LockedHint): locked when either says so, not
// locked when neither does or neither answers. Asleep needs DPMS, which the virtual display
// of the tests (Xvfb) does not have: what can be shown there is that a server without it
// reads as awake.
#include "linux/adapters/x11/X11ScreenState.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "support/AppUnderTest.h"
#include "support/ChildProcess.h"
#include "support/ChildTests.h"
#include "support/TempDir.h"

using namespace zuroru;

namespace {

using namespace std::chrono_literals;

bool inChild() {
    return std::getenv("ZURORU_SCREEN_CHILD") != nullptr;
}

TEST(X11ScreenStateTest, LockedFollowsTheScreenSaverAndLogind) {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "needs the headless session";
    if (::access("/usr/bin/dbus-run-session", X_OK) != 0) GTEST_SKIP() << "no dbus-run-session";
    EXPECT_TRUE(testsupport::childTestsPass({.filter = "X11ScreenStateChild.*",
                                             .env = {{"ZURORU_SCREEN_CHILD", "1"}},
                                             .privateBus = true}));
}

// Owns the screensaver's and logind's names on the private bus and answers their questions
// from its fields; an absent answer is an error reply. It answers on GDBus's own thread, so
// the adapter's blocking calls from the test's thread get their replies.
class FakeLockServices {
  public:
    std::atomic<int> screenSaver{-1}, lockedHint{-1};  // -1: answer with an error

    FakeLockServices() {
        GError* error = nullptr;
        connection_ = g_dbus_connection_new_for_address_sync(
            std::getenv("DBUS_SESSION_BUS_ADDRESS"),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!connection_) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        g_dbus_connection_add_filter(connection_, answer, this, nullptr);
        for (const char* name : {"org.freedesktop.ScreenSaver", "org.freedesktop.login1"}) {
            GVariant* owned = g_dbus_connection_call_sync(
                connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 4u), nullptr,
                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
            if (!owned) {
                ADD_FAILURE() << error->message;
                g_clear_error(&error);
                continue;
            }
            g_variant_unref(owned);
        }
    }
    ~FakeLockServices() {
        if (!connection_) return;
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    FakeLockServices(const FakeLockServices&) = delete;
    FakeLockServices& operator=(const FakeLockServices&) = delete;

  private:
    static GDBusMessage* answer(GDBusConnection* connection, GDBusMessage* message,
                                gboolean incoming, gpointer data) {
        if (!incoming ||
            g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
            return message;
        auto* self = static_cast<FakeLockServices*>(data);
        const char* interface = g_dbus_message_get_interface(message);
        const char* member = g_dbus_message_get_member(message);
        const char* path = g_dbus_message_get_path(message);
        auto is = [](const char* a, const char* b) { return a && std::strcmp(a, b) == 0; };
        int value = -2;  // not a question of ours
        bool property = false;
        if (is(interface, "org.freedesktop.ScreenSaver") && is(member, "GetActive") &&
            is(path, "/org/freedesktop/ScreenSaver")) {
            value = self->screenSaver;
        } else if (is(interface, "org.freedesktop.DBus.Properties") && is(member, "Get") &&
                   is(path, "/org/freedesktop/login1/session/auto")) {
            const char *asked = nullptr, *name = nullptr;
            GVariant* body = g_dbus_message_get_body(message);
            if (body && g_variant_is_of_type(body, G_VARIANT_TYPE("(ss)")))
                g_variant_get(body, "(&s&s)", &asked, &name);
            if (is(asked, "org.freedesktop.login1.Session") && is(name, "LockedHint")) {
                value = self->lockedHint;
                property = true;
            }
        }
        if (value == -2) return message;
        GDBusMessage* reply = value < 0
                                  ? g_dbus_message_new_method_error(
                                        message, "org.freedesktop.DBus.Error.Failed", "not now")
                                  : g_dbus_message_new_method_reply(message);
        if (value >= 0) {
            GVariant* b = g_variant_new_boolean(value == 1);
            g_dbus_message_set_body(
                reply, property ? g_variant_new("(v)", b) : g_variant_new_tuple(&b, 1));
        }
        g_dbus_connection_send_message(connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr,
                                       nullptr);
        g_object_unref(reply);
        g_object_unref(message);
        return nullptr;
    }

    GDBusConnection* connection_ = nullptr;
};

class X11ScreenStateChild : public testing::Test {
  protected:
    void SetUp() override {
        if (!inChild()) GTEST_SKIP() << "runs only under the private bus";
        // The private bus stands in for the system bus too, where logind answers.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", std::getenv("DBUS_SESSION_BUS_ADDRESS"), 1);
    }
};

TEST_F(X11ScreenStateChild, LockedWhenTheScreenSaverOrLogindSaysSo) {
    FakeLockServices services;
    adapters::XcbDisplay display;
    ASSERT_TRUE(display.ok());
    adapters::X11DesktopWindows windows(display);
    struct Case {
        int lockedHint, screenSaver;  // -1: an error reply
        bool locked;
    };
    const Case cases[] = {
        {-1, -1, false}, {-1, 1, true}, {-1, 0, false}, {1, -1, true},
        {0, 1, true},    {1, 0, true},  {0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("LockedHint " + std::to_string(c.lockedHint) + ", screensaver active " +
                     std::to_string(c.screenSaver));
        services.lockedHint = c.lockedHint;
        services.screenSaver = c.screenSaver;
        adapters::X11ScreenState state(display, windows);  // a new one: answers are kept a while
        const auto facts = state.facts();
        EXPECT_EQ(facts.locked, c.locked);
        EXPECT_FALSE(facts.asleep) << "the display has no DPMS";
    }
}

}  // namespace
