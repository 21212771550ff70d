#pragma once
// Asking a GApplication to quit the way its own menu does: its "quit" action, exported on the
// session bus under its application id (org.gtk.Actions). The service is never started for it.
#include <cstdint>
#include <string>

namespace zuroru::adapters {

// Activates the "quit" action of the application `id` when process `pid` owns that bus name
// and the action is there, enabled and takes no parameter; whether it was activated.
bool activateQuitAction(const std::string& id, int64_t pid);

}  // namespace zuroru::adapters
