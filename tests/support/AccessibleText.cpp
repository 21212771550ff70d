/*
 * Finds elements of a running application in the accessibility tree and hands the matching ones to
 * a visitor. Both public functions go through walkApplication, which picks the application on the
 * desktop by process id, and walk, which searches below it. A visitor's true ends the search and
 * becomes the result.
 */
#include "support/AccessibleText.h"

#include <atspi/atspi.h>

#include <functional>

#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"

namespace zuroru::testsupport {

namespace {

using adapters::GRef;
using Match = std::function<bool(const std::string& name)>;
using Visit = std::function<bool(AtspiAccessible*)>;  // true: done

// Depth first through the tree under `node`, calling `visit` on each element whose name
// matches, until one of them says it is done.
bool walk(AtspiAccessible* node, const Match& match, const Visit& visit, int depth) {
    // A child that could not be fetched arrives here as null and counts as not found. The
    // application is depth 0, so elements down to depth 40 are looked at.
    if (!node || depth > 40) return false;
    if (adapters::GChars name{atspi_accessible_get_name(node, nullptr)})
        if (match(name.get()) && visit(node)) return true;
    bool done = false;
    int count = atspi_accessible_get_child_count(node, nullptr);
    // Only the first 500 children of an element are searched, which bounds the time spent in long
    // lists.
    for (int i = 0; !done && i < count && i < 500; ++i) {
        GRef<AtspiAccessible> child{atspi_accessible_get_child_at_index(node, i, nullptr)};
        done = walk(child.get(), match, visit, depth + 1);
    }
    return done;
}

bool walkApplication(pid_t pid, const Match& match, const Visit& visit) {
    atspi_init();
    GRef<AtspiAccessible> desktop{atspi_get_desktop(0)};
    bool done = false;
    int apps = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (int i = 0; !done && i < apps; ++i) {
        GRef<AtspiAccessible> app{atspi_accessible_get_child_at_index(desktop.get(), i, nullptr)};
        if (app && pid_t(atspi_accessible_get_process_id(app.get(), nullptr)) == pid)
            done = walk(app.get(), match, visit, 0);
    }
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
            // An element without actions, or whose action fails, gives false, so the walk goes on
            // to its children and later elements of the same name.
            GRef<AtspiAction> action{atspi_accessible_get_action_iface(node)};
            return action && atspi_action_get_n_actions(action.get(), nullptr) > 0 &&
                   atspi_action_do_action(action.get(), 0, nullptr);
        });
}

}  // namespace zuroru::testsupport
