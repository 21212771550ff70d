/*
 * Answers the screen share dialog by polling the accessibility tree. Each attempt of shareInDialog
 * looks up the dialog window afresh, finds the app's list entry below it, selects that entry
 * through its parent, ticks the remember box if it is there and clear, and then triggers the share
 * button. A missing piece ends the attempt with false, and the next one starts again from the
 * window. No node is kept between attempts, so a dialog that is still filling its list is simply
 * read again.
 */
#include "support/ShareDialog.h"

#include <atspi/atspi.h>

#include <functional>

#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"
#include "support/WaitFor.h"

namespace zuroru::testsupport {
namespace {
using adapters::GRef;

// The first element under `node` named exactly `name` (a reference the caller owns), and
// its parent in `parent` when asked.
AtspiAccessible* findNamed(AtspiAccessible* node, const std::string& name, int depth,
                           AtspiAccessible** parent) {
    // Searches depth first: a child's name is compared before its descendants, and the starting
    // node's own name is never compared. The limits of depth 40 and 500 children per node bound
    // the walk on a very large tree.
    if (!node || depth > 40) return nullptr;
    int count = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < count && i < 500; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        if (!child) continue;
        adapters::GChars n{atspi_accessible_get_name(child, nullptr)};
        if (n && name == n.get()) {
            // The caller only lent `node`, so the parent is handed out with a reference of its
            // own. When nothing matches, `parent` is not written, which is why callers set it to
            // null first.
            if (parent) *parent = ATSPI_ACCESSIBLE(g_object_ref(node));
            return child;
        }
        if (auto* found = findNamed(child, name, depth + 1, parent)) {
            g_object_unref(child);
            return found;
        }
        // Each child fetched by index is an owned reference. It is dropped here after a fruitless
        // search and above once a deeper match is found; only the match itself goes to the caller.
        g_object_unref(child);
    }
    return nullptr;
}

// The dialog's window, or null.
AtspiAccessible* shareWindowNode() {
    atspi_init();
    GRef<AtspiAccessible> desktop{atspi_get_desktop(0)};
    int apps = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (int i = 0; i < apps; ++i) {
        GRef<AtspiAccessible> app{atspi_accessible_get_child_at_index(desktop.get(), i, nullptr)};
        if (!app) continue;
        int windows = atspi_accessible_get_child_count(app.get(), nullptr);
        for (int j = 0; j < windows; ++j) {
            GRef<AtspiAccessible> w{atspi_accessible_get_child_at_index(app.get(), j, nullptr)};
            adapters::GChars n{w ? atspi_accessible_get_name(w.get(), nullptr) : nullptr};
            // release() passes the reference to the caller; otherwise `w` would drop it on return.
            if (n && std::string(n.get()) == "Screen Share") return w.release();
        }
    }
    return nullptr;
}

}  // namespace

bool shareDialogShown() {
    GRef<AtspiAccessible> w{shareWindowNode()};
    return bool(w);
}

bool shareInDialog(const std::string& app) {
    return waitFor(
        [&] {
            GRef<AtspiAccessible> w{shareWindowNode()};
            if (!w) return false;
            AtspiAccessible* parentRaw = nullptr;
            GRef<AtspiAccessible> item{findNamed(w.get(), app, 0, &parentRaw)};
            GRef<AtspiAccessible> parent{parentRaw};
            if (!item || !parent) return false;
            // Selection belongs to the container, not to the entry, so the parent is asked for the
            // interface and the entry is named by its index among the parent's children.
            GRef<AtspiSelection> sel{atspi_accessible_get_selection_iface(parent.get())};
            if (!sel) return false;
            int index = atspi_accessible_get_index_in_parent(item.get(), nullptr);
            atspi_selection_select_child(sel.get(), index, nullptr);
            // Unchecked, the share would not persist: no restore token.
            GRef<AtspiAccessible> remember{
                findNamed(w.get(), "Remember this selection", 0, nullptr)};
            if (remember) {
                GRef<AtspiStateSet> st{atspi_accessible_get_state_set(remember.get())};
                // The action toggles, so it is done only while the box is clear. If a first
                // attempt ticks the box but finds no share button, the next attempt must not clear
                // it again.
                if (!atspi_state_set_contains(st.get(), ATSPI_STATE_CHECKED)) {
                    GRef<AtspiAction> toggle{atspi_accessible_get_action_iface(remember.get())};
                    if (toggle) atspi_action_do_action(toggle.get(), 0, nullptr);
                }
            }
            // The button's accessible name carries its mnemonic text too.
            GRef<AtspiAccessible> share{findNamed(w.get(), "_Share Share", 0, nullptr)};
            if (!share) return false;
            GRef<AtspiAction> action{atspi_accessible_get_action_iface(share.get())};
            // True means that the button's action was accepted, not that the dialog has closed.
            return action && atspi_action_do_action(action.get(), 0, nullptr);
        },
        std::chrono::seconds(60), std::chrono::milliseconds(300));
}

}  // namespace zuroru::testsupport
