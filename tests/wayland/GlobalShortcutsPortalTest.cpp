// The real portal frontend offers GlobalShortcuts in the Wayland session through its test
// backend (tests/support/session/GlobalShortcutsBackend.cpp): a client's bound shortcuts get
// the desktop's trigger descriptions, and what a test does through the backend
// (tests/support/GlobalShortcutsBackend.h) reaches the client's session as a key would.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/GlobalShortcutsBackend.h"
#include "support/MainLoop.h"
#include "support/PortalClient.h"

namespace zuroru {

namespace {

using namespace std::chrono_literals;
using adapters::GVariantRef;
using testsupport::PortalClient;
using Triggers = std::map<std::string, std::string>;  // shortcut id -> trigger description

// Limits one wait, not a whole test: SetUp alone makes two requests, and each may take this long.
constexpr auto kDeadline = 60s;
constexpr const char* kGlobalShortcuts = "org.freedesktop.portal.GlobalShortcuts";

// Takes an a(sa{sv}) array. The id is borrowed from the array, but `@` hands out a new reference
// to the properties, so each round must release it. An empty array gives an empty map.
Triggers triggersOf(GVariant* shortcuts) {
    Triggers triggers;
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts);
    const char* id = nullptr;
    GVariant* properties = nullptr;
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
        // A failed lookup leaves the variable alone, so a shortcut without a description is listed
        // with "" instead of being dropped.
        const char* trigger = "";
        g_variant_lookup(properties, "trigger_description", "&s", &trigger);
        // Copies both strings before the unref, since the description points into the properties.
        triggers[id] = trigger;
        g_variant_unref(properties);
    }
    return triggers;
}

// A reply without "shortcuts", or with another type there, gives an empty map, so a comparison
// with the expected triggers fails instead of reading null.
Triggers resultTriggers(const testsupport::PortalResponse& reply) {
    GVariantRef shortcuts{
        g_variant_lookup_value(reply.results.get(), "shortcuts", G_VARIANT_TYPE("a(sa{sv})"))};
    return shortcuts ? triggersOf(shortcuts.get()) : Triggers{};
}

// What the frontend tells the client's connection.
struct Heard {
    // Activated and Deactivated fill `id`; for ShortcutsChanged it stays empty.
    std::string signal, session, id;
    Triggers triggers;  // ShortcutsChanged's
};

class GlobalShortcutsPortal : public ::testing::Test {
  protected:
    void SetUp() override {
        // Subscribed before the session exists, so no early signal is missed. The null member name
        // takes every signal of the interface, whichever session it names; hear() sorts them out.
        // The lambda captures nothing because GDBus needs a plain C callback, so the fixture
        // travels as user data.
        subscription_ = g_dbus_connection_signal_subscribe(
            portal_.bus(), PortalClient::kName, kGlobalShortcuts, nullptr, PortalClient::kPath,
            nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const char*, const char*, const char*, const char* signal,
               GVariant* parameters, gpointer self) {
                Heard heard{.signal = signal, .session = "", .id = "", .triggers = {}};
                const char* session = nullptr;
                // The format string must match the signal's own signature: ShortcutsChanged
                // carries the session and a shortcut array, the others the session, id, timestamp
                // and options. The two nulls skip the last two.
                if (heard.signal == "ShortcutsChanged") {
                    GVariant* shortcuts = nullptr;
                    g_variant_get(parameters, "(&o@a(sa{sv}))", &session, &shortcuts);
                    heard.triggers = triggersOf(shortcuts);
                    g_variant_unref(shortcuts);
                } else {
                    const char* id = nullptr;
                    g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
                    heard.id = id;
                }
                // `session` is borrowed from the parameters, which are valid only during the
                // callback, hence the copy.
                heard.session = session;
                static_cast<GlobalShortcutsPortal*>(self)->heard_.push_back(heard);
            },
            this, nullptr);

        auto created = request(
            "CreateSession", nullptr,
            {{"session_handle_token", g_variant_new_string(portal_.newSessionToken().c_str())}});
        const char* handle = nullptr;
        // A failure here ends SetUp and skips the test body, but TearDown still runs, with
        // session_ empty.
        ASSERT_TRUE(created && created->code == 0 &&
                    g_variant_lookup(created->results.get(), "session_handle", "&s", &handle));
        session_ = handle;

        GVariant* shortcuts = g_variant_new_parsed(
            "[('ask', {'description': <'Ask'>, 'preferred_trigger': <'CTRL+ALT+space'>}),"
            " ('show', {'description': <'Show or hide'>, 'preferred_trigger': <'LOGO+SHIFT+v'>})]");
        // The `@` puts the shortcut array in as it is and takes over its floating reference, so it
        // needs no unref here.
        bound_ = request("BindShortcuts",
                         g_variant_new("(o@a(sa{sv})s)", session_.c_str(), shortcuts, ""), {});
        // Demands only that an answer came, so tests may dereference bound_; its code is checked
        // in BoundShortcutsGetTheDesktopsTriggers.
        ASSERT_TRUE(bound_);
    }

    void TearDown() override {
        // Comes first so that no signal, not even one caused by the Close below, reaches a fixture
        // about to be destroyed.
        g_dbus_connection_signal_unsubscribe(portal_.bus(), subscription_);
        if (!session_.empty())
            g_dbus_connection_call_sync(portal_.bus(), PortalClient::kName, session_.c_str(),
                                        "org.freedesktop.portal.Session", "Close", nullptr, nullptr,
                                        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    }

    // Sends one portal request and waits for its Response. Nothing sent or no answer in time
    // records a test failure and returns nullopt. A Response with a nonzero code is returned like
    // any other, so callers must check the code themselves.
    std::optional<testsupport::PortalResponse> request(const char* method, GVariant* arguments,
                                                       std::map<std::string, GVariant*> options) {
        std::string why;
        std::string token = portal_.send(kGlobalShortcuts, method, arguments, options, &why);
        if (token.empty()) {
            ADD_FAILURE() << why;
            return std::nullopt;
        }
        auto reply = portal_.response(token, kDeadline);
        if (!reply) ADD_FAILURE() << method << " got no Response";
        return reply;
    }

    // Runs the main loop until the client heard `count` signals of its session.
    std::vector<Heard> hear(size_t count) {
        // Filters by session on each check, as the subscription also hears signals of other
        // sessions.
        auto mine = [&] {
            std::vector<Heard> ours;
            for (const auto& h : heard_)
                if (h.session == session_) ours.push_back(h);
            return ours;
        };
        // A timeout is not reported here: the list is then just shorter, so callers assert its
        // size before indexing. Signals that came before this call count too, as heard_ is never
        // cleared.
        testsupport::runMainLoopUntil([&] { return mine().size() >= count; }, kDeadline);
        return mine();
    }

    PortalClient portal_;
    guint subscription_ = 0;
    std::string session_;
    std::optional<testsupport::PortalResponse> bound_;
    std::vector<Heard> heard_;
};

// The desktop's wording of the triggers SetUp prefers: 'CTRL+ALT+space' comes back as
// "Ctrl+Alt+Space", 'LOGO+SHIFT+v' as "Super+Shift+V".
const Triggers kDesktopTriggers = {{"ask", "Ctrl+Alt+Space"}, {"show", "Super+Shift+V"}};

}  // namespace

TEST_F(GlobalShortcutsPortal, IsOfferedByTheFrontend) {
    EXPECT_GE(portal_.version(kGlobalShortcuts).value_or(0), 1u);
}

// Compares three views of the same binding: the BindShortcuts answer, a later ListShortcuts, and
// what the backend itself holds.
TEST_F(GlobalShortcutsPortal, BoundShortcutsGetTheDesktopsTriggers) {
    ASSERT_EQ(bound_->code, 0u);
    EXPECT_EQ(resultTriggers(*bound_), kDesktopTriggers);

    auto listed = request("ListShortcuts", g_variant_new("(o)", session_.c_str()), {});
    ASSERT_TRUE(listed);
    EXPECT_EQ(resultTriggers(*listed), kDesktopTriggers);

    std::string why;
    auto bound = testsupport::boundGlobalShortcuts(&why);
    ASSERT_TRUE(bound) << why;
    Triggers inBackend;
    // The backend's list can span sessions, so only this client's entries are compared.
    for (const auto& b : *bound)
        if (b.session == session_) inBackend[b.id] = b.trigger;
    EXPECT_EQ(inBackend, kDesktopTriggers);
}

TEST_F(GlobalShortcutsPortal, ActivationReachesTheSessionAsAKeyPressAndRelease) {
    std::string why;
    EXPECT_EQ(testsupport::activateGlobalShortcut("ask", &why), 1u) << why;
    // One activation makes two signals, and the press must come before the release.
    auto heard = hear(2);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].signal, "Activated");
    EXPECT_EQ(heard[0].id, "ask");
    EXPECT_EQ(heard[1].signal, "Deactivated");
    EXPECT_EQ(heard[1].id, "ask");
}

TEST_F(GlobalShortcutsPortal, AnotherTriggerReachesTheSession) {
    std::string why;
    EXPECT_EQ(testsupport::setGlobalShortcutTrigger("show", "Ctrl+F12", &why), 1u) << why;
    auto heard = hear(1);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].signal, "ShortcutsChanged");
    // The signal carries the full set, so the untouched "ask" must still be there beside the new
    // "Ctrl+F12".
    EXPECT_EQ(heard[0].triggers, (Triggers{{"ask", "Ctrl+Alt+Space"}, {"show", "Ctrl+F12"}}));
}

TEST_F(GlobalShortcutsPortal, ShortcutNoSessionBoundReachesNone) {
    std::string why;
    EXPECT_EQ(testsupport::activateGlobalShortcut("unbound", &why), 0u) << why;
}

}  // namespace zuroru
