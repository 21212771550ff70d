#include "linux/adapters/x11/X11WindowServer.h"

#include "linux/adapters/x11/X11Windows.h"

namespace zuroru::adapters {
namespace {

// Layer 0 is an ordinary application window; desktop elements are left out entirely.
int layerOf(const std::string& type) {
    if (type == "normal" || type == "dialog") return 0;
    if (type == "utility" || type == "toolbar" || type == "menu") return 3;
    return 8;  // splash, notification, tooltips and other transient surfaces
}

}  // namespace

std::vector<platform::WindowEntry> X11WindowServer::onScreenWindows() {
    std::vector<platform::WindowEntry> windows;
    for (Window w : x11::stackingTopToBottom()) {
        std::string type = x11::windowType(w);
        if (type == "desktop" || type == "dock" || !x11::isOnScreen(w)) continue;
        windows.push_back({x11::windowPid(w), layerOf(type), x11::windowTitle(w)});
    }
    return windows;
}

}  // namespace zuroru::adapters
