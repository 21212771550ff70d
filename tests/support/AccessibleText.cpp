#include "support/AccessibleText.h"

#include <atspi/atspi.h>

namespace zuroru::testsupport {

namespace {

bool contains(AtspiAccessible* node, const std::string& text, int depth) {
    if (!node || depth > 40) return false;
    bool found = false;
    if (gchar* name = atspi_accessible_get_name(node, nullptr)) {
        found = std::string(name).find(text) != std::string::npos;
        g_free(name);
    }
    int count = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; !found && i < count && i < 500; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        found = contains(child, text, depth + 1);
        if (child) g_object_unref(child);
    }
    return found;
}

}  // namespace

bool showsText(pid_t pid, const std::string& text) {
    atspi_init();
    AtspiAccessible* desktop = atspi_get_desktop(0);
    bool found = false;
    int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; !found && i < apps; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (app && pid_t(atspi_accessible_get_process_id(app, nullptr)) == pid)
            found = contains(app, text, 0);
        if (app) g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

}  // namespace zuroru::testsupport
