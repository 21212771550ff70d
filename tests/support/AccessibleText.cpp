#include "support/AccessibleText.h"

#include <atspi/atspi.h>

#include <functional>

namespace zuroru::testsupport {

namespace {

using Match = std::function<bool(const std::string& name)>;
using Visit = std::function<bool(AtspiAccessible*)>;  // true: done

// Depth first through the tree under `node`, calling `visit` on each element whose name
// matches, until one of them says it is done.
bool walk(AtspiAccessible* node, const Match& match, const Visit& visit, int depth) {
    if (!node || depth > 40) return false;
    if (gchar* name = atspi_accessible_get_name(node, nullptr)) {
        bool matches = match(name);
        g_free(name);
        if (matches && visit(node)) return true;
    }
    bool done = false;
    int count = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; !done && i < count && i < 500; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        done = walk(child, match, visit, depth + 1);
        if (child) g_object_unref(child);
    }
    return done;
}

bool walkApplication(pid_t pid, const Match& match, const Visit& visit) {
    atspi_init();
    AtspiAccessible* desktop = atspi_get_desktop(0);
    bool done = false;
    int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; !done && i < apps; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (app && pid_t(atspi_accessible_get_process_id(app, nullptr)) == pid)
            done = walk(app, match, visit, 0);
        if (app) g_object_unref(app);
    }
    g_object_unref(desktop);
    return done;
}

}  // namespace

bool showsText(pid_t pid, const std::string& text) {
    return walkApplication(
        pid, [&](const std::string& name) { return name.find(text) != std::string::npos; },
        [](AtspiAccessible*) { return true; });
}

bool pressNamed(pid_t pid, const std::string& name) {
    return walkApplication(
        pid, [&](const std::string& n) { return n == name; },
        [](AtspiAccessible* node) {
            AtspiAction* action = atspi_accessible_get_action_iface(node);
            if (!action) return false;
            bool done = atspi_action_get_n_actions(action, nullptr) > 0 &&
                        atspi_action_do_action(action, 0, nullptr);
            g_object_unref(action);
            return done;
        });
}

}  // namespace zuroru::testsupport
