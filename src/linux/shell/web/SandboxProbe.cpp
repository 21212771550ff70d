#include "linux/shell/web/SandboxProbe.h"

#include <glib.h>

#include "linux/adapters/GErrorHolder.h"
#include "linux/adapters/GOwned.h"

namespace zuroru::shell {
namespace {

// The engine runs the tools from these fixed places (its build names them), not from PATH.
constexpr const char* launcher = "/usr/bin/bwrap";
constexpr const char* busProxy = "/usr/bin/xdg-dbus-proxy";

bool executable(const char* path) {
    return g_file_test(path, G_FILE_TEST_IS_EXECUTABLE);
}

}  // namespace

WebSandbox::Probe probeWebSandbox() {
    WebSandbox::Probe probe;
    const char* off = g_getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
    probe.turnedOff = off && *off && g_strcmp0(off, "0") != 0;
    probe.launcherFound = executable(launcher);
    probe.busProxyFound = executable(busProxy);
    if (probe.turnedOff || !probe.launcherFound) return probe;

    // A container without user namespaces (or one whose seccomp refuses them) fails here, at
    // start, rather than in the engine, where every page process would die at launch.
    const char* argv[] = {launcher, "--unshare-all", "--die-with-parent", "--ro-bind", "/", "/",
                          "true",   nullptr};
    gchar* err = nullptr;
    gint status = 0;
    adapters::GErrorHolder error;
    const bool spawned =
        g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL,
                     nullptr, nullptr, nullptr, &err, &status, error.out());
    adapters::GChars errText(err);
    probe.launcherRan = spawned && g_spawn_check_wait_status(status, nullptr);
    if (!probe.launcherRan) probe.launcherError = error.messageOr(errText.str());
    return probe;
}

}  // namespace zuroru::shell
