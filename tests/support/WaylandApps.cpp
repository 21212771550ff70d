/*
 * Starts a program as a Wayland client and checks through the accessibility bus whether a process
 * shows a window. The two parts meet in the process id: a test starts the app, then asks
 * showsFrame about its pid, repeatedly if it has to wait, because each call looks only once.
 */
#include "support/WaylandApps.h"

#include <atspi/atspi.h>

#include "linux/adapters/GRef.h"

namespace zuroru::testsupport {

using adapters::GRef;

std::unique_ptr<ChildProcess> startNativeWaylandApp(const std::string& program) {
    return std::make_unique<ChildProcess>(
        ChildSpec{.argv = {program},
                  .env = {{"GDK_BACKEND", "wayland"}, {"DISPLAY", std::nullopt}},
                  .logName = "",
                  .workDir = ""});
}

bool showsFrame(pid_t pid, bool active) {
    // Repeated calls do no harm: atspi_init does nothing once the library is set up.
    atspi_init();
    GRef<AtspiAccessible> desktop{atspi_get_desktop(0)};
    // Read afresh: the library updates what it read only from events, while a main loop runs.
    atspi_accessible_clear_cache(desktop.get());
    int apps = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (int i = 0; i < apps; ++i) {
        GRef<AtspiAccessible> app{atspi_accessible_get_child_at_index(desktop.get(), i, nullptr)};
        // Applications are matched by process id and not by name, so another running copy of the
        // same program is not mistaken for this one.
        if (!app || pid_t(atspi_accessible_get_process_id(app.get(), nullptr)) != pid) continue;
        int windows = atspi_accessible_get_child_count(app.get(), nullptr);
        for (int w = 0; w < windows; ++w) {
            GRef<AtspiAccessible> frame{atspi_accessible_get_child_at_index(app.get(), w, nullptr)};
            if (!frame || atspi_accessible_get_role(frame.get(), nullptr) != ATSPI_ROLE_FRAME)
                continue;
            GRef<AtspiStateSet> states{atspi_accessible_get_state_set(frame.get())};
            // Both states must hold for the same frame: with `active`, a showing frame without
            // focus does not count, and the search goes on to the next window.
            if (states && atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING) &&
                (!active || atspi_state_set_contains(states.get(), ATSPI_STATE_ACTIVE)))
                return true;
        }
    }
    return false;
}

}  // namespace zuroru::testsupport
