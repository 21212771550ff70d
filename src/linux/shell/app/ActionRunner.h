#pragma once
// Carries out a command-line action ("ask", "send") and reports what to print and the exit
// status. Blocking: run it on a background task.
#include <functional>
#include <stop_token>
#include <string>

#include "app/ShortcutActions.h"
#include "core/CommandLine.h"

namespace zuroru::shell {

// Blocking; returns soon once `stop` is requested.
using ActionRunner = std::function<ActionOutput(const Invocation&, std::stop_token stop)>;

// Forwards an action to the running application when there is one (its output is printed
// here); otherwise runs it in this process without a display and without taking the
// application's name on the session bus, so the application can start meanwhile. Returns the
// exit status.
int runActionFromCommandLine(const std::string& appID, int argc, char** argv,
                             const Invocation& invocation, const ActionRunner& run);

}  // namespace zuroru::shell
