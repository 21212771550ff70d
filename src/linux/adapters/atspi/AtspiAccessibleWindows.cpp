#include "linux/adapters/atspi/AtspiAccessibleWindows.h"

#include <unistd.h>

#include "linux/adapters/atspi/AtspiElement.h"

namespace zuroru::adapters {

std::vector<std::shared_ptr<platform::AccessibleWindow>> AtspiAccessibleWindows::windowsOf(
    int64_t pid) {
    using List = std::vector<AtspiAccessible*>;
    auto found = main_.callWithin<List>(kAtspiMainWait, [this, pid] {
        List list;
        // This process answering its own synchronous call would block until the time-out.
        if (pid <= 0 || pid == getpid() || !atspi_.isTrusted()) return list;
        AtspiAccessible* desktop = atspi_get_desktop(0);
        if (!desktop) return list;
        gint apps = atspi_accessible_get_child_count(desktop, nullptr);
        for (gint i = 0; i < apps; ++i) {
            AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
            if (!app) continue;
            if (atspi_accessible_get_process_id(app, nullptr) == guint(pid)) {
                AtspiAccessible* focused = nullptr;
                gint windows = atspi_accessible_get_child_count(app, nullptr);
                for (gint j = 0; j < windows; ++j) {
                    AtspiAccessible* w = atspi_accessible_get_child_at_index(app, j, nullptr);
                    if (!w) continue;
                    list.push_back(w);
                    AtspiStateSet* states = atspi_accessible_get_state_set(w);
                    if (states && !focused && atspi_state_set_contains(states, ATSPI_STATE_ACTIVE))
                        focused = w;
                    if (states) g_object_unref(states);
                }
                // Then the focused (active) window again, as the candidates' order asks.
                if (focused) list.push_back(ATSPI_ACCESSIBLE(g_object_ref(focused)));
            }
            g_object_unref(app);
        }
        g_object_unref(desktop);
        return list;
    });
    std::vector<std::shared_ptr<platform::AccessibleWindow>> out;
    if (!found) return out;  // (a list the main thread makes after the wait is not released)
    for (AtspiAccessible* a : *found) out.push_back(std::make_shared<AtspiElement>(main_, a));
    return out;
}

}  // namespace zuroru::adapters
