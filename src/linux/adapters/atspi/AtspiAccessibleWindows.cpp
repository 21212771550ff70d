#include "linux/adapters/atspi/AtspiAccessibleWindows.h"

#include <unistd.h>

#include "linux/adapters/GRef.h"
#include "linux/adapters/atspi/AtspiElement.h"

namespace zuroru::adapters {

std::vector<std::shared_ptr<platform::AccessibleWindow>> AtspiAccessibleWindows::windowsOf(
    int64_t pid) {
    // Raw references cross to this thread: a list the main thread makes after the wait is
    // dropped without releasing them there.
    using List = std::vector<AtspiAccessible*>;
    auto found = main_.callUntil<List>({}, kAtspiMainWait, [this, pid] {
        List list;
        // This process answering its own synchronous call would block until the time-out.
        if (pid <= 0 || pid == getpid() || !atspi_.isTrusted()) return list;
        GRef<AtspiAccessible> desktop{atspi_get_desktop(0)};
        if (!desktop) return list;
        gint apps = atspi_accessible_get_child_count(desktop.get(), nullptr);
        for (gint i = 0; i < apps; ++i) {
            GRef<AtspiAccessible> app{
                atspi_accessible_get_child_at_index(desktop.get(), i, nullptr)};
            if (!app || atspi_accessible_get_process_id(app.get(), nullptr) != guint(pid)) continue;
            GRef<AtspiAccessible> focused;
            gint windows = atspi_accessible_get_child_count(app.get(), nullptr);
            for (gint j = 0; j < windows; ++j) {
                GRef<AtspiAccessible> w{atspi_accessible_get_child_at_index(app.get(), j, nullptr)};
                if (!w) continue;
                GRef<AtspiStateSet> states{atspi_accessible_get_state_set(w.get())};
                if (states && !focused &&
                    atspi_state_set_contains(states.get(), ATSPI_STATE_ACTIVE))
                    focused = w;
                list.push_back(w.release());
            }
            // Then the focused (active) window again, as the candidates' order asks.
            if (focused) list.push_back(focused.release());
        }
        return list;
    });
    std::vector<std::shared_ptr<platform::AccessibleWindow>> out;
    if (!found) return out;  // (a list the main thread makes after the wait is not released)
    for (AtspiAccessible* a : *found)
        out.push_back(std::make_shared<AtspiElement>(main_, GRef<AtspiAccessible>{a}, coords_));
    return out;
}

}  // namespace zuroru::adapters
