#include "linux/shell/app/ActionRunner.h"

#include <gio/gio.h>

#include <atomic>
#include <cstdio>

#include "base/Task.h"

namespace zuroru::shell {

namespace {

ActionOutput runWithMainLoop(const Invocation& invocation, const ActionRunner& run) {
    // The action hops to the main thread (state updates), so keep a main loop turning.
    ActionOutput result;
    std::atomic<bool> done{false};
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    base::Task task([&](std::stop_token) {
        result = run(invocation);
        done = true;
        g_idle_add(
            [](gpointer l) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(l));
                return G_SOURCE_REMOVE;
            },
            loop);
    });
    if (!done) g_main_loop_run(loop);
    task.join();
    // Let the hops the action posted last run before the process ends.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_main_loop_unref(loop);
    return result;
}

}  // namespace

int runActionFromCommandLine(const std::string& appID, int argc, char** argv,
                             const Invocation& invocation, const ActionRunner& run) {
    GApplication* app = g_application_new(appID.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
    GError* error = nullptr;
    bool registered = g_application_register(app, nullptr, &error);
    g_clear_error(&error);
    if (registered && g_application_get_is_remote(app)) {
        // The running application carries the action out and streams its output back here.
        int status = g_application_run(app, argc, argv);
        g_object_unref(app);
        return status;
    }
    ActionOutput result = runWithMainLoop(invocation, run);
    g_object_unref(app);
    std::fputs(result.out.c_str(), stdout);
    std::fputs(result.err.c_str(), stderr);
    return result.exitCode;
}

}  // namespace zuroru::shell
