#include "linux/adapters/atspi/AtspiAccessibility.h"

#include <atspi/atspi.h>
#include <unistd.h>

namespace zuroru::adapters {
namespace {

// Calls into other applications wait at most this long (ms), so a hung one cannot freeze us.
constexpr int callTimeoutMs = 1500;

std::string nameOf(AtspiAccessible* accessible) {
    GError* error = nullptr;
    gchar* name = atspi_accessible_get_name(accessible, &error);
    std::string result = name ? name : "";
    g_free(name);
    g_clear_error(&error);
    return result;
}

bool isActive(AtspiAccessible* window) {
    AtspiStateSet* states = atspi_accessible_get_state_set(window);
    if (!states) return false;
    bool active = atspi_state_set_contains(states, ATSPI_STATE_ACTIVE);
    g_object_unref(states);
    return active;
}

}  // namespace

bool AtspiAccessibility::isTrusted() {
    if (state_ == 0) {
        int rc = atspi_init();  // 0: started now, 1: already started elsewhere
        state_ = rc == 0 || rc == 1 ? 1 : -1;
        if (state_ == 1) atspi_set_timeout(callTimeoutMs, -1);
    }
    if (state_ != 1) return false;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) return false;
    g_object_unref(desktop);
    return true;
}

std::optional<std::string> AtspiAccessibility::focusedWindowTitle(int64_t pid) {
    // This process answering its own synchronous call would block until the time-out.
    if (pid <= 0 || pid == getpid() || !isTrusted()) return std::nullopt;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) return std::nullopt;
    std::optional<std::string> title;
    gint apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < apps && !title; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!app) continue;
        if (atspi_accessible_get_process_id(app, nullptr) == guint(pid)) {
            gint windows = atspi_accessible_get_child_count(app, nullptr);
            for (gint j = 0; j < windows && !title; ++j) {
                AtspiAccessible* window = atspi_accessible_get_child_at_index(app, j, nullptr);
                if (!window) continue;
                if (isActive(window)) title = nameOf(window);
                g_object_unref(window);
            }
        }
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return title;
}

}  // namespace zuroru::adapters
