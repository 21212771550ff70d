/*
 * Turns what was found on the machine into an on/off choice with its log line; the first check
 * that fails gives the reason, so later findings go unmentioned.
 */
#include "web/WebSandbox.h"

namespace zuroru {

WebSandbox::Choice WebSandbox::choose(const Probe& probe) {
    const std::string off = "the web sandbox is off: ";
    if (probe.turnedOff) return {false, off + "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set"};
    if (!probe.launcherFound) return {false, off + "bwrap (bubblewrap) is not installed"};
    if (!probe.busProxyFound) return {false, off + "xdg-dbus-proxy is not installed"};
    if (!probe.launcherRan) {
        // Trailing newlines and spaces are cut so that the closing bracket follows the reason
        // directly.
        std::string why = probe.launcherError.empty() ? "no reason given" : probe.launcherError;
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        return {false, off + "bwrap cannot create namespaces here (" + why + ")"};
    }
    return {true, "the web sandbox is on: page processes run inside bwrap"};
}

}  // namespace zuroru
