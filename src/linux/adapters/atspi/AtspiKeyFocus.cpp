/*
 * Prefers this process when its own window is active; only otherwise is the bus asked.
 */
#include "linux/adapters/atspi/AtspiKeyFocus.h"

#include <unistd.h>

#include "linux/adapters/atspi/AtspiElement.h"

namespace zuroru::adapters {

std::optional<platform::KeyFocus> AtspiKeyFocus::now() {
    using Focus = std::optional<platform::KeyFocus>;
    auto found = main_.callUntil<Focus>({}, kAtspiMainWait, [this]() -> Focus {
        if (selfActive_ && selfActive_()) return platform::KeyFocus{0, int64_t(getpid())};
        auto pid = atspi_.activeProcess();
        if (!pid) return std::nullopt;
        return platform::KeyFocus{0, *pid};
    });
    // Two optionals are nested here: no answer in time and no active process both become nullopt.
    return found ? *found : std::nullopt;
}

}  // namespace zuroru::adapters
