#pragma once
// Whether the web engine's processes run inside its sandbox (bubblewrap): on whenever the
// sandbox can work here, and when it cannot, off with a log line that says why, so the page
// always shows.
#include <string>

namespace zuroru {

namespace WebSandbox {

// What the machine offers, as the glue found it.
struct Probe {
    bool turnedOff = false;      // the engine's own switch (WEBKIT_DISABLE_SANDBOX_...) is set
    bool launcherFound = false;  // bwrap, where the engine runs it from
    bool busProxyFound = false;  // xdg-dbus-proxy, which the engine runs for the sandbox's buses
    bool launcherRan = false;    // a trial bwrap with fresh namespaces succeeded
    std::string launcherError;   // what the trial printed when it failed
};

struct Choice {
    bool enabled = false;
    std::string logLine;  // always said, on or off
};

Choice choose(const Probe& probe);

}  // namespace WebSandbox

}  // namespace zuroru
