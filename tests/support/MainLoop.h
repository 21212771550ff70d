#pragma once
// Runs the GLib default main context until a condition holds or a generous deadline passes.
// Never a fixed pause: the loop wakes for every event and at least every few milliseconds.
#include <chrono>
#include <functional>

#include <glib.h>

namespace zuroru {

namespace testsupport {

inline bool runMainLoopUntil(const std::function<bool()>& done,
                             std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    // Wakes the blocking iteration so the condition is re-checked even with nothing to do.
    guint tick = g_timeout_add(
        5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool ok = true;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            ok = done();
            break;
        }
        g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(tick);
    return ok;
}

}  // namespace testsupport

}  // namespace zuroru
