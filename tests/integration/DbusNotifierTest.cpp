/*
 * Runs the notifier against a fake notification service on a private session bus and checks what
 * the service is sent, what its signals cause, and what happens when it hangs or is missing. The
 * suite starts the bus, points DBUS_SESSION_BUS_ADDRESS at it, then starts the fake, which claims
 * the well-known name on a thread of its own. Notify calls are recorded there under a mutex, and
 * the tests poll those records while turning the main loop, which the notifier's own work depends
 * on. Signals go the other way, sent from the test thread over the fake's connection. The case
 * without a service runs in a child process and uses none of this shared setup.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "linux/adapters/dbus/DbusNotifier.h"
#include "linux/adapters/glib/GlibMainQueue.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/MainLoop.h"
#include "support/ScopedEnv.h"
#include "support/SessionBus.h"
#include "support/WaitFor.h"

using namespace zuroru;

using adapters::DbusNotifier;
using adapters::GlibMainQueue;
using platform::UserNotification;
using testsupport::runMainLoopUntil;

namespace {

// GDBus checks incoming calls against this description, so an unlisted method or wrong argument
// types are refused before onCall sees them. The signals sent by emit() need no entry here,
// because emitting does not consult it.
constexpr const char* serverXml =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/></method>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/>"
    "<arg type='i' direction='in'/><arg type='u' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "</interface></node>";

// A notification service on the session bus, on its own connection and thread so that the
// notifier's blocking calls from the test's main thread are answered.
class FakeNotificationServer {
  public:
    // One Notify call as the service saw it, copied out of the message so that it stays valid
    // after the call is answered.
    struct Received {
        uint32_t id;
        std::string appName, summary, body;
        // A flat list in which each action takes two entries, its key and then its label, so one
        // action gives a size of 2.
        std::vector<std::string> actions;
        std::map<std::string, std::string> hints;  // values in GVariant text form
    };

    // Returns only once run() has either claimed the name or given up, so owned() is final as soon
    // as the object exists.
    FakeNotificationServer() {
        // The thread starts in the constructor body, after the members declared below thread_ have
        // been built; run() uses the mutex and the condition variable straight away.
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mutex_);
        // The predicate covers a thread that got there first: if started_ is already true, the
        // wait returns without needing a notification.
        ready_.wait(lock, [this] { return started_; });
    }
    ~FakeNotificationServer() {
        // The loop runs only when the name was owned; otherwise the thread has already ended
        // (and freed the loop). Quit through the loop's own context so that a quit sent before
        // the loop started running is not lost.
        if (owned_) {
            GSource* quit = g_idle_source_new();
            g_source_set_callback(
                quit,
                [](gpointer loop) -> gboolean {
                    g_main_loop_quit(static_cast<GMainLoop*>(loop));
                    return G_SOURCE_REMOVE;
                },
                loop_, nullptr);
            // The context takes its own reference to the source, so the one held here can be
            // dropped right after attaching.
            g_source_attach(quit, context_);
            g_source_unref(quit);
        }
        // Joining comes last because run() still uses the members while it closes the connection
        // and frees the loop and context.
        thread_.join();
    }

    bool owned() const { return owned_; }
    void setCapabilities(std::vector<std::string> caps) {
        std::lock_guard lock(mutex_);
        caps_ = std::move(caps);
    }
    // Holds every Notify call unanswered (a hung service) until answered with release().
    void hang() {
        std::lock_guard lock(mutex_);
        hanging_ = true;
    }
    // Answers each held Notify with the id it was given on arrival and lets later calls be
    // answered at once. With nothing held it only clears the flag, so calling it again does no
    // harm.
    void release() {
        std::vector<std::pair<GDBusMethodInvocation*, uint32_t>> held;
        {
            std::lock_guard lock(mutex_);
            hanging_ = false;
            // The swap empties held_ under the lock, so no invocation can be answered twice, and
            // the replies are then sent without holding the mutex that onCall needs.
            held.swap(held_);
        }
        for (auto& [invocation, id] : held)
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    }
    // Returns a copy, so a test can look at it while the service thread goes on adding entries.
    std::vector<Received> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // Forgets the recorded calls but leaves lastID_ alone, so ids keep rising through the suite
    // and a late signal for an earlier test's notification cannot match a newer one.
    void clear() {
        std::lock_guard lock(mutex_);
        received_.clear();
    }
    // Broadcasts a signal from the service's object path and consumes the floating args. It is
    // called from the test thread, which GDBusConnection permits.
    void emit(const char* signal, GVariant* args) {
        g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/Notifications",
                                      "org.freedesktop.Notifications", signal, args, nullptr);
        // Emitting only queues the message; the flush waits until it has been written to the bus.
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    }

  private:
    void run() {
        GMainContext* context = context_ = g_main_context_new();
        // Objects registered while this context is the thread default have their calls dispatched
        // in it, which is what makes onCall run on this thread and not in the test's main loop.
        g_main_context_push_thread_default(context);
        connection_ = testsupport::newSessionBusConnection();
        if (connection_) {
            static const GDBusInterfaceVTable vtable = {onCall, nullptr, nullptr, {}};
            GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(serverXml, nullptr);
            // The object is registered before the name is requested, so a client that finds the
            // name owned also finds the methods behind it.
            g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications",
                                              node->interfaces[0], &vtable, this, nullptr, nullptr);
            // The registration keeps its own reference to the interface description, so the parsed
            // node can go now.
            g_dbus_node_info_unref(node);
            GVariant* reply = g_dbus_connection_call_sync(
                connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.Notifications", 4u /* do not queue */),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            if (reply) {
                guint32 result = 0;
                g_variant_get(reply, "(u)", &result);
                // If someone else has the name, the no-queue flag makes the bus answer 3 (exists)
                // and not wait in line, so owned_ stays false and the tests are skipped.
                owned_ = result == 1;  // primary owner
                g_variant_unref(reply);
            }
        }
        // Created even without a connection or the name, so that the unref at the end holds on
        // each path.
        loop_ = g_main_loop_new(context, FALSE);
        {
            std::lock_guard lock(mutex_);
            // Set last: owned_, connection_, loop_ and context_ are written before this, and the
            // constructor reads started_ under the same mutex, so the test thread sees them
            // complete.
            started_ = true;
        }
        ready_.notify_all();
        if (owned_) g_main_loop_run(loop_);
        if (connection_) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    // Serves the methods on the service thread. Each invocation must be answered exactly once,
    // either here or later by release().
    static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                       gpointer data) {
        auto* self = static_cast<FakeNotificationServer*>(data);
        std::string m = method;
        if (m == "GetCapabilities") {
            GVariantBuilder caps;
            g_variant_builder_init(&caps, G_VARIANT_TYPE("as"));
            {
                std::lock_guard lock(self->mutex_);
                for (const auto& c : self->caps_) g_variant_builder_add(&caps, "s", c.c_str());
            }
            // Building the tuple consumes the builder, so it needs no clearing.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &caps));
        } else if (m == "GetServerInformation") {
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(ssss)", "fake", "tests", "1", "1.2"));
        } else if (m == "Notify") {
            Received r;
            const gchar *app, *icon, *summary, *body;
            guint32 replaces;
            GVariantIter *actions, *hints;
            gint32 timeout;
            // The & formats lend strings that belong to params, while the two iterators are new
            // and must be freed below. Icon, replaced id and time-out are unpacked only to match
            // the signature.
            g_variant_get(params, "(&su&s&s&sasa{sv}i)", &app, &replaces, &icon, &summary, &body,
                          &actions, &hints, &timeout);
            r.appName = app, r.summary = summary, r.body = body;
            const gchar* action;
            while (g_variant_iter_next(actions, "&s", &action)) r.actions.push_back(action);
            const gchar* key;
            GVariant* value;
            while (g_variant_iter_next(hints, "{&sv}", &key, &value)) {
                // The v format yields the value inside the variant, and printing without type
                // annotations keeps the quotes of strings: a string S1 becomes 'S1' with its
                // quotes, a boolean becomes true. The expected hints in the tests are written that
                // way.
                gchar* text = g_variant_print(value, FALSE);
                r.hints[key] = text;
                g_free(text);
                g_variant_unref(value);
            }
            g_variant_iter_free(actions);
            g_variant_iter_free(hints);
            {
                std::lock_guard lock(self->mutex_);
                // Incremented before use, so the first id is 1; the notification specification
                // does not allow a service to return 0.
                r.id = ++self->lastID_;
                // Recorded before the hanging check, so a test can see that a call has arrived
                // even though it is not answered.
                self->received_.push_back(r);
                if (self->hanging_) {
                    // Keeping the invocation keeps the call open; returning without a reply leaves
                    // the caller waiting until release().
                    self->held_.emplace_back(invocation, r.id);
                    return;
                }
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", r.id));
        } else {
            // Of the described methods only CloseNotification gets here; it has no result, and a
            // null value sends an empty reply.
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }

    std::thread thread_;
    // Guards started_, received_, lastID_, caps_, hanging_ and held_, which both threads use.
    std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
    bool owned_ = false;
    GDBusConnection* connection_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GMainContext* context_ = nullptr;
    std::vector<Received> received_;
    uint32_t lastID_ = 0;
    std::vector<std::string> caps_ = {"actions", "body", "sound"};
    bool hanging_ = false;
    std::vector<std::pair<GDBusMethodInvocation*, uint32_t>> held_;
};

// A private session bus for this test process, so the fake service can own the name even where
// a real notification daemon runs on the user's bus. Set before anything connects (GLib keeps
// one session connection per process). `address` names it until the suite ends.
std::unique_ptr<testsupport::ChildProcess> startPrivateBus(
    std::optional<testsupport::ScopedEnv>& address) {
    // With --nofork the daemon stays the very process ChildProcess started, and --print-address=1
    // writes its address to standard output, where output() picks it up.
    auto bus = std::make_unique<testsupport::ChildProcess>(testsupport::ChildSpec{
        {"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, "", ""});
    // The address is the daemon's first line.
    std::string printed;
    testsupport::waitFor([&] {
        auto out = bus->output();
        // Waits for the newline, because output read too early could hold only part of the
        // address.
        if (auto nl = out.find('\n'); nl != std::string::npos) printed = out.substr(0, nl);
        return !printed.empty();
    });
    // No address in time: the variable is left untouched and the null result makes the whole suite
    // skip.
    if (printed.empty()) return nullptr;
    address.emplace("DBUS_SESSION_BUS_ADDRESS", printed);
    return bus;
}

// One service for the suite, on the bus connection GLib keeps for the process.
class DbusNotifierTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        bus_ = startPrivateBus(busAddress_).release();
        // Made only after the address is in the environment, since the fake's connection has to go
        // to the private bus.
        if (bus_) server_ = new FakeNotificationServer;
    }
    // The service goes first because it closes its connection on the bus; the user's bus address
    // comes back last.
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        delete bus_;
        bus_ = nullptr;
        busAddress_.reset();
    }
    static inline testsupport::ChildProcess* bus_ = nullptr;
    static inline std::optional<testsupport::ScopedEnv> busAddress_;
    void SetUp() override {
        if (!server_) GTEST_SKIP() << "no session bus";
        if (!server_->owned()) GTEST_SKIP() << "another notification service owns the name";
        server_->clear();
        server_->setCapabilities({"actions", "body", "sound"});
    }
    void TearDown() override {
        // Also runs when a test stopped early at a failed ASSERT, so a hang() cannot leak into the
        // next test or leave a call unanswered.
        if (server_) server_->release();
    }
    static inline FakeNotificationServer* server_ = nullptr;
    // A fixture member, so it outlives the notifier that each test body builds on it.
    GlibMainQueue queue_;
};

TEST_F(DbusNotifierTest, deliveryFromAnyThreadCarriesTheHintsAndAClickReachesTheHandler) {
    DbusNotifier notifier("ZuroRU tests", "ai.vesk.zuroru.desktop", queue_);
    std::optional<std::map<std::string, std::string>> clicked;
    bool clickOnMain = false;
    notifier.setClickHandler([&](const auto& info) {
        clicked = info;
        clickOnMain = queue_.isMainThread();
    });

    UserNotification note;
    note.identifier = "11111111-2222-4333-8444-555555555555";
    note.title = "New reply";
    note.body = "The answer is ready";
    note.userInfo = {{"session", "S1"}};
    note.threadID = "S1";
    // The join ends the other thread before the loop is turned, so deliver() has to return without
    // help from the main loop.
    std::thread([&] { notifier.deliver(note); }).join();

    ASSERT_TRUE(runMainLoopUntil([&] { return server_->received().size() == 1; }));
    auto got = server_->received()[0];
    EXPECT_EQ(got.appName, "ZuroRU tests");
    EXPECT_EQ(got.summary, "New reply");
    EXPECT_EQ(got.body, "The answer is ready");
    ASSERT_GE(got.actions.size(), 2u);
    EXPECT_EQ(got.actions[0], "default");
    // Reading with [] gives an empty string for a missing hint, which fails the comparison; where
    // a hint must be absent the tests use count().
    EXPECT_EQ(got.hints["sound-name"], "'message-new-instant'");
    // The notifier was given ai.vesk.zuroru.desktop; the hint carries the id without the .desktop
    // suffix.
    EXPECT_EQ(got.hints["desktop-entry"], "'ai.vesk.zuroru'");
    EXPECT_EQ(got.hints["x-zuroru-thread"], "'S1'");
    EXPECT_EQ(got.hints["category"], "'im.received'");
    EXPECT_EQ(got.hints.count("suppress-sound"), 0u);
    EXPECT_EQ(notifier.liveNotifications(), 1u);

    // The id is the one the fake handed out, and the handler must get back the userInfo of that
    // notification.
    server_->emit("ActionInvoked", g_variant_new("(us)", got.id, "default"));
    ASSERT_TRUE(runMainLoopUntil([&] { return clicked.has_value(); }));
    EXPECT_EQ(*clicked, (std::map<std::string, std::string>{{"session", "S1"}}));
    EXPECT_TRUE(clickOnMain);

    // Closed by the service: the notifier lets it go.
    server_->emit("NotificationClosed", g_variant_new("(uu)", got.id, 2u));
    EXPECT_TRUE(runMainLoopUntil([&] { return notifier.liveNotifications() == 0; }));
}

TEST_F(DbusNotifierTest, silentNotificationWithoutSessionAsksForNoSoundAndNoGrouping) {
    DbusNotifier notifier("ZuroRU tests", "ai.vesk.zuroru.desktop", queue_);
    UserNotification note;
    note.title = "Done";
    note.sound = false;
    notifier.deliver(note);
    ASSERT_TRUE(runMainLoopUntil([&] { return server_->received().size() == 1; }));
    auto got = server_->received()[0];
    EXPECT_EQ(got.hints["suppress-sound"], "true");
    EXPECT_EQ(got.hints.count("sound-name"), 0u);
    EXPECT_EQ(got.hints.count("x-zuroru-thread"), 0u);
    EXPECT_EQ(got.hints.count("category"), 0u);
}

// The body is text, never markup the service would follow: escaped when the service reads
// markup, as it is when it does not. The title is plain text to every service.
TEST_F(DbusNotifierTest, theBodyIsShownAsTheTextItIs) {
    const std::string body = "<b>bold</b> & <a href=\"https://evil.example\">link</a>";
    const std::string escaped =
        "&lt;b&gt;bold&lt;/b&gt; &amp; &lt;a "
        "href=&quot;https://evil.example&quot;&gt;link&lt;/a&gt;";
    // The same body is sent twice: escaped when body-markup is among the capabilities, unchanged
    // when it is not. The last capability differs between the cases and labels a failure.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"actions", "body", "body-markup"}, escaped},
        {{"actions", "body"}, body},
    };
    for (const auto& [caps, shown] : cases) {
        server_->clear();
        server_->setCapabilities(caps);
        // A new notifier for each case, made after the capabilities are set, so it cannot carry
        // over what an earlier one learned from the service.
        DbusNotifier notifier("ZuroRU tests", "ai.vesk.zuroru.desktop", queue_);
        UserNotification note;
        note.title = "a < b";
        note.body = body;
        notifier.deliver(note);
        ASSERT_TRUE(runMainLoopUntil([&] { return server_->received().size() == 1; }));
        EXPECT_EQ(server_->received()[0].body, shown) << caps.back();
        EXPECT_EQ(server_->received()[0].summary, "a < b");
    }
}

// A service that takes a notification and never answers stalls nothing: the main loop keeps
// turning while the call is out, and the notification's click still works once it answers.
TEST_F(DbusNotifierTest, aHungServiceNeverStallsTheMainLoop) {
    // Must precede the delivery, or the call could be answered before the hang takes effect.
    server_->hang();
    DbusNotifier notifier("ZuroRU tests", "ai.vesk.zuroru.desktop", queue_);
    std::optional<std::map<std::string, std::string>> clicked;
    notifier.setClickHandler([&](const auto& info) { clicked = info; });
    UserNotification note;
    note.title = "Waiting";
    note.userInfo = {{"session", "S2"}};
    notifier.deliver(note);
    ASSERT_TRUE(runMainLoopUntil([&] { return server_->received().size() == 1; }));

    // A blocking call would hold the loop until its own time-out (25 s for libnotify's).
    testsupport::LogCapture log;
    int turns = 0;
    // A 1 ms timer counts turns of the main loop. Twenty turns take a fraction of a second when
    // the loop is free, well under the 5 s limit, whereas a blocking 25 s call would exceed it.
    guint tick = g_timeout_add(
        1, [](gpointer n) -> gboolean { return ++*static_cast<int*>(n), G_SOURCE_CONTINUE; },
        &turns);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(runMainLoopUntil([&] { return turns >= 20; }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
        << "the main loop stood still while the service held the call";
    // The timer writes to the local turns, so it must be gone before the test returns.
    g_source_remove(tick);
    EXPECT_EQ(notifier.liveNotifications(), 0u) << "not answered yet";
    EXPECT_TRUE(log.lines().empty()) << "the call is still out, not failed";

    server_->release();
    // The notification counts as live only after the reply brings its id, so the click is sent
    // after this wait; before it the notifier could not match the id.
    ASSERT_TRUE(runMainLoopUntil([&] { return notifier.liveNotifications() == 1; }));
    server_->emit("ActionInvoked", g_variant_new("(us)", server_->received()[0].id, "default"));
    ASSERT_TRUE(runMainLoopUntil([&] { return clicked.has_value(); }));
    EXPECT_EQ(*clicked, (std::map<std::string, std::string>{{"session", "S2"}}));
}

// Without a notification service the delivery fails, is logged once, and nothing breaks.
// In a child process, because the session bus connection is cached per process.
TEST(DbusNotifierDeathTest, withoutAServiceDeliveryIsLoggedOnceAndCarriesOn) {
    // The threadsafe style runs the test binary afresh for the child and does not simply fork, so
    // the child begins without threads or a cached bus connection from this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Two deliveries go out before the first log line is awaited and a third after it, then a
    // marker posted to the queue shows that the loop has come round. The child prints its counts
    // to stderr, where the pattern expects one line for all three and nothing live.
    EXPECT_EXIT(
        {
            setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zuroru-test-bus", 1);
            unsetenv("DISPLAY");
            testsupport::LogCapture log;
            GlibMainQueue queue;
            DbusNotifier notifier("ZuroRU tests", "ai.vesk.zuroru.desktop", queue);
            notifier.requestPermission();
            UserNotification note;
            note.title = "one";
            notifier.deliver(note);
            note.title = "two";
            notifier.deliver(note);
            runMainLoopUntil([&] { return !log.lines().empty(); });
            note.title = "three";
            notifier.deliver(note);
            bool drained = false;
            queue.post([&] { drained = true; });
            runMainLoopUntil([&] { return drained; });
            std::fprintf(stderr, "logged=%zu live=%zu\n", log.lines().size(),
                         notifier.liveNotifications());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "logged=1 live=0");
}

}  // namespace
