/*
 * Answers the host's questions about mode, input and permission from the services at each call.
 * Nothing is kept here, so a changed preference or a locked screen counts from the next call.
 */
#include "desktopapps/HostContext.h"

#include "core/PlatformWords.h"
#include "desktopapps/Fail.h"

namespace zuroru {

const char* word(InputMode mode) {
    return mode == InputMode::front ? "front" : "inside";
}

double HostContext::epochSeconds() const {
    return std::chrono::duration<double>(s.clock.wallNow().time_since_epoch()).count();
}

InputMode HostContext::inputMode() const {
    // A missing preference, or any word but exactly "front", means inside.
    return s.preferences.string(inputModeKey).value_or("") == "front" ? InputMode::front
                                                                      : InputMode::inside;
}

platform::InputSynth& HostContext::input() const {
    if (!s.input) throw Fail(notAnInput, "error");
    return *s.input;
}

std::string HostContext::systemWideWord() const {
    return s.input ? s.input->systemWideWord() : "hid-front";
}

void HostContext::needAX() const {
    // The order decides the answer: a screen both locked and asleep is reported as "locked".
    auto facts = s.screen.facts();
    if (facts.locked) throw Fail(platformWords().screenLocked, "locked");
    if (facts.asleep) throw Fail(platformWords().displayAsleep, "asleep");
    if (!s.screen.accessibilityTrusted())
        throw Fail("Accessibility is not allowed for " + settings.displayName, "error");
}

}  // namespace zuroru
