#pragma once
// Native Wayland apps for the tests of the Wayland session, and whether one shows a window on
// the accessibility bus (where the Wayland tests find apps, as no X window list exists).
#include <sys/types.h>

#include <memory>
#include <string>

#include "support/ChildProcess.h"

namespace zuroru::testsupport {

// The portal's window list names gtk3-widget-factory's window by this, its program name.
inline constexpr const char* kNativeWaylandApp = "gtk3-widget-factory";

// Starts `program` on GDK's Wayland backend alone (no X display): without the compositor it
// does not start at all.
std::unique_ptr<ChildProcess> startNativeWaylandApp(const std::string& program = kNativeWaylandApp);

// Whether the application with process id `pid` has a showing frame on the accessibility bus;
// with `active`, one that has the active state too (the window with the keyboard focus).
bool showsFrame(pid_t pid, bool active = false);

}  // namespace zuroru::testsupport
