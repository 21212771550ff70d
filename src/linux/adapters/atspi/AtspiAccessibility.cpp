#include "linux/adapters/atspi/AtspiAccessibility.h"

#include <atspi/atspi.h>
#include <unistd.h>

#include "linux/adapters/GErrorHolder.h"
#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"

namespace zuroru::adapters {
namespace {

// Calls into other applications wait at most this long (ms), so a hung one cannot freeze us.
// An application that does not answer is passed over: the bus's errors are not kept.
constexpr int callTimeoutMs = 1500;

std::string nameOf(AtspiAccessible* accessible) {
    GErrorHolder error;
    return GChars{atspi_accessible_get_name(accessible, error.out())}.str();
}

bool isActive(AtspiAccessible* window) {
    GRef<AtspiStateSet> states{atspi_accessible_get_state_set(window)};
    return states && atspi_state_set_contains(states.get(), ATSPI_STATE_ACTIVE);
}

}  // namespace

bool AtspiAccessibility::isTrusted() {
    if (state_ == 0) {
        int rc = atspi_init();  // 0: started now, 1: already started elsewhere
        state_ = rc == 0 || rc == 1 ? 1 : -1;
        if (state_ == 1) atspi_set_timeout(callTimeoutMs, -1);
    }
    if (state_ != 1) return false;
    return bool(GRef<AtspiAccessible>{atspi_get_desktop(0)});
}

std::optional<std::string> AtspiAccessibility::focusedWindowTitle(int64_t pid) {
    // This process answering its own synchronous call would block until the time-out.
    if (pid <= 0 || pid == getpid() || !isTrusted()) return std::nullopt;
    GRef<AtspiAccessible> desktop{atspi_get_desktop(0)};
    if (!desktop) return std::nullopt;
    std::optional<std::string> title;
    gint apps = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (gint i = 0; i < apps && !title; ++i) {
        GRef<AtspiAccessible> app{atspi_accessible_get_child_at_index(desktop.get(), i, nullptr)};
        if (!app || atspi_accessible_get_process_id(app.get(), nullptr) != guint(pid)) continue;
        gint windows = atspi_accessible_get_child_count(app.get(), nullptr);
        for (gint j = 0; j < windows && !title; ++j) {
            GRef<AtspiAccessible> window{
                atspi_accessible_get_child_at_index(app.get(), j, nullptr)};
            if (window && isActive(window.get())) title = nameOf(window.get());
        }
    }
    return title;
}

std::optional<int64_t> AtspiAccessibility::activeProcess() {
    if (!isTrusted()) return std::nullopt;
    GRef<AtspiAccessible> desktop{atspi_get_desktop(0)};
    if (!desktop) return std::nullopt;
    gint apps = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (gint i = 0; i < apps; ++i) {
        GRef<AtspiAccessible> app{atspi_accessible_get_child_at_index(desktop.get(), i, nullptr)};
        const guint pid = app ? atspi_accessible_get_process_id(app.get(), nullptr) : 0;
        // (This process answering its own synchronous call would block until the time-out.)
        if (pid == 0 || pid == guint(getpid())) continue;
        gint windows = atspi_accessible_get_child_count(app.get(), nullptr);
        for (gint j = 0; j < windows; ++j) {
            GRef<AtspiAccessible> window{
                atspi_accessible_get_child_at_index(app.get(), j, nullptr)};
            if (window && isActive(window.get())) return int64_t(pid);
        }
    }
    return std::nullopt;
}

}  // namespace zuroru::adapters
