#pragma once
// What the programs the application starts see of its environment. The application changes a
// few variables for itself at start (its renderer, its GDK backend); the programs it starts, the
// user's apps and browser among them, get the user's own values back.
#include <gio/gio.h>

#include <string>
#include <vector>

#include "linux/adapters/GRef.h"

namespace zuroru::adapters::ChildEnvironment {

// Sets `name` for this process unless the user already set it. At start only, before any
// other thread runs.
void setDefault(const std::string& name, const std::string& value);
// Removes `name` from this process's environment. At start only, as above.
void remove(const std::string& name);

// The environment for a program started with spawn or exec, as "NAME=value" entries.
std::vector<std::string> entries();
// A launch context for GIO's launches with the user's values.
GRef<GAppLaunchContext> newLaunchContext();
// As newLaunchContext, from the display's own context: on Wayland the launch carries an
// activation token, which lets the compositor bring the app forward. Main thread.
GRef<GAppLaunchContext> newActivatingLaunchContext();
// Opens `url` with the user's default application for it; false, logged, when none opened it.
bool openWithDefaultApp(const std::string& url);

}  // namespace zuroru::adapters::ChildEnvironment
