#include "linux/shell/app/ActionRunner.h"

#include <gio/gio.h>

#include <atomic>
#include <cstdio>

#include "base/TaskGroup.h"
#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"

namespace zuroru::shell {

namespace {

// Quits the loop when the action ends, however it ends.
struct QuitWhenDone {
    GMainLoop* loop;
    std::atomic<bool>& done;
    ~QuitWhenDone() {
        done = true;
        g_idle_add(
            [](gpointer l) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(l));
                return G_SOURCE_REMOVE;
            },
            loop);
    }
};

ActionOutput runWithMainLoop(const Invocation& invocation, const ActionRunner& run) {
    // The action hops to the main thread (state updates), so keep a main loop turning.
    ActionOutput result{1, "", ""};  // kept when the action ends with an exception (logged)
    std::atomic<bool> done{false};
    adapters::GMainLoopRef owned{g_main_loop_new(nullptr, FALSE)};  // outlives the thread
    GMainLoop* loop = owned.get();
    base::TaskGroup threads("action");
    bool started = threads.run([&](std::stop_token stop) {
        QuitWhenDone quit{loop, done};
        result = run(invocation, stop);
    });
    if (started && !done) g_main_loop_run(loop);
    threads.join();
    // Let the hops the action posted last run before the process ends.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return result;
}

// Whether the application's name has an owner on the session bus. Asked of the bus, so the
// question takes nothing.
bool applicationIsRunning(const std::string& appID) {
    // No bus or no answer: run here, as when nobody owns the name; why is not needed.
    adapters::GRef<GDBusConnection> bus{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)};
    if (!bus) return false;
    adapters::GVariantRef reply{g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", appID.c_str()), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr)};
    gboolean owned = FALSE;
    if (reply) g_variant_get(reply.get(), "(b)", &owned);
    return owned;
}

}  // namespace

int runActionFromCommandLine(const std::string& appID, int argc, char** argv,
                             const Invocation& invocation, const ActionRunner& run) {
    if (applicationIsRunning(appID)) {
        // The running application carries the action out and streams its output back here.
        // A launcher never becomes the primary instance, even should that one quit meanwhile.
        adapters::GRef<GApplication> app{g_application_new(
            appID.c_str(),
            GApplicationFlags(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_IS_LAUNCHER))};
        return g_application_run(app.get(), argc, argv);
    }
    // On its own, without claiming the application's name: the application may start while
    // this action waits for its answer.
    ActionOutput result = runWithMainLoop(invocation, run);
    std::fputs(result.out.c_str(), stdout);
    std::fputs(result.err.c_str(), stderr);
    return result.exitCode;
}

}  // namespace zuroru::shell
