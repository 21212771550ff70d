/*
 * Runs a helper process that holds the input devices, and talks to it by signal one way and
 * printed lines the other.
 */
#include "support/SessionKeyboard.h"

#include <chrono>
#include <csignal>

#include "support/WaitFor.h"

namespace zuroru::testsupport {

SessionKeyboard::SessionKeyboard()
    : devices_(std::make_unique<ChildProcess>(
          ChildSpec{.argv = {std::string(ZURORU_BUILD_DIR) + "/tests/zuroru-session-input-devices"},
                    .env = {},
                    .logName = "",
                    .workDir = ""})) {
    ready_ = waitFor(
                 [&] {
                     // Also stops waiting when the helper exits, so a failed start does not cost
                     // the full minute.
                     return devices_->output().find("ready") != std::string::npos ||
                            !devices_->running();
                 },
                 std::chrono::seconds(60)) &&
             devices_->running();
}

bool SessionKeyboard::tap() {
    if (!ready_) return false;
    // The output accumulates, so the number tells this tap from earlier ones, and the newline
    // keeps "tapped 1" from matching "tapped 10".
    const std::string said = "tapped " + std::to_string(++taps_) + "\n";
    devices_->signal(SIGUSR1);
    return waitFor([&] { return devices_->output().find(said) != std::string::npos; },
                   std::chrono::seconds(30));
}

}  // namespace zuroru::testsupport
