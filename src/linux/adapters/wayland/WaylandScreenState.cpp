#include "linux/adapters/wayland/WaylandScreenState.h"

#include "linux/adapters/dbus/SessionState.h"
#include "linux/adapters/glib/DesktopWorkspace.h"
#include "linux/adapters/portal/ScreenCastShare.h"

namespace zuroru::adapters {

namespace {

constexpr auto kKeepFacts = std::chrono::seconds(1);
constexpr auto kKeepServices = std::chrono::seconds(5);

// The kept value while it is fresh; else `read()`'s, kept from now (read outside the lock).
template <class T, class Read>
T kept(std::mutex& mutex, std::chrono::steady_clock::time_point& at, T& value,
       std::chrono::steady_clock::duration keep, Read read) {
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex);
        if (at != std::chrono::steady_clock::time_point{} && now - at < keep) return value;
    }
    T fresh = read();
    std::lock_guard lock(mutex);
    value = fresh;
    at = now;
    return value;
}

}  // namespace

platform::ScreenFacts WaylandScreenState::facts() {
    return kept(mutex_, factsAt_, facts_, kKeepFacts, [this] {
        platform::ScreenFacts f;
        f.locked = sessionLocked();
        if (auto front = apps_.active()) {
            auto app = DesktopWorkspace::identify({front->pid, "", front->name, front->name});
            f.front = app.bundleID;
            f.frontName = app.name.empty() ? front->name : app.name;
        }
        return f;
    });
}

bool WaylandScreenState::screenRecordingAllowed() {
    return kept(mutex_, castAt_, cast_, kKeepServices, [] { return screenCastAvailable(); });
}

bool WaylandScreenState::accessibilityTrusted() {
    return kept(mutex_, trustAt_, trusted_, kKeepServices,
                [] { return accessibilityBusAnswers(); });
}

}  // namespace zuroru::adapters
