#include "support/PortalDialogs.h"

#include <atspi/atspi.h>

#include <functional>
#include <vector>

#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"
#include "support/WaitFor.h"

namespace zuroru::testsupport {

namespace {

using adapters::GRef;
using Node = GRef<AtspiAccessible>;
using Predicate = std::function<bool(AtspiAccessible*)>;

constexpr const char* kBackend = "xdg-desktop-portal-gnome";
constexpr const char* kShareTitle = "Screen Share";
constexpr const char* kRemoteTitle = "Remote desktop";
constexpr const char* kAllowInput = "Allow remote interaction";
// The backend's toolkit answers some questions about a window it is making or unmaking with a
// crash, so the dialog is asked no more often than a person would look.
constexpr std::chrono::milliseconds kPoll{250};
// How long a dialog that shows is given to take the focus.
constexpr std::chrono::seconds kFocusDeadline{5};

std::string nameOf(AtspiAccessible* node) {
    return adapters::GChars{atspi_accessible_get_name(node, nullptr)}.str();
}

// The states a person would see of an element, for the reasons given on failure.
std::string statesOf(AtspiAccessible* node) {
    GRef<AtspiStateSet> states{atspi_accessible_get_state_set(node)};
    std::string names;
    for (auto [state, name] : {std::pair{ATSPI_STATE_SENSITIVE, "sensitive"},
                               {ATSPI_STATE_VISIBLE, "visible"},
                               {ATSPI_STATE_ACTIVE, "active"},
                               {ATSPI_STATE_SHOWING, "showing"},
                               {ATSPI_STATE_CHECKED, "checked"},
                               {ATSPI_STATE_SELECTED, "selected"},
                               {ATSPI_STATE_FOCUSED, "focused"}})
        if (states && atspi_state_set_contains(states.get(), state))
            names += std::string(names.empty() ? "" : ", ") + name;
    return "(" + (names.empty() ? std::string("no state") : names) + ")";
}

bool hasState(AtspiAccessible* node, AtspiStateType state) {
    GRef<AtspiStateSet> states{atspi_accessible_get_state_set(node)};
    return states && atspi_state_set_contains(states.get(), state);
}

// The first element under `node` (depth first, itself included) that `match` accepts.
Node find(AtspiAccessible* node, const Predicate& match, int depth = 0) {
    if (!node || depth > 40) return {};
    if (match(node)) return Node::retain(node);
    int count = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < count && i < 500; ++i) {
        Node child{atspi_accessible_get_child_at_index(node, i, nullptr)};
        if (Node found = find(child.get(), match, depth + 1)) return found;
    }
    return {};
}

void collect(AtspiAccessible* node, const Predicate& match, std::vector<std::string>& names,
             int depth = 0) {
    if (!node || depth > 40) return;
    if (match(node)) names.push_back(nameOf(node));
    int count = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < count && i < 500; ++i) {
        Node child{atspi_accessible_get_child_at_index(node, i, nullptr)};
        collect(child.get(), match, names, depth + 1);
    }
}

Predicate role(AtspiRole wanted) {
    return [wanted](AtspiAccessible* n) { return atspi_accessible_get_role(n, nullptr) == wanted; };
}

// The backend application, read afresh: the library keeps what it read of an application and
// updates it from events only while a main loop runs, which these calls do not need.
Node backend() {
    atspi_init();
    Node desktop{atspi_get_desktop(0)};
    atspi_accessible_clear_cache(desktop.get());
    int apps = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (int i = 0; i < apps; ++i) {
        Node app{atspi_accessible_get_child_at_index(desktop.get(), i, nullptr)};
        if (!app || nameOf(app.get()) != kBackend) continue;
        atspi_accessible_set_cache_mask(app.get(), ATSPI_CACHE_NONE);
        return app;
    }
    return {};
}

// The backend's frame titled `title`.
Node dialog(const char* title) {
    Node app = backend();
    int windows = app ? atspi_accessible_get_child_count(app.get(), nullptr) : 0;
    for (int w = 0; w < windows; ++w) {
        Node frame{atspi_accessible_get_child_at_index(app.get(), w, nullptr)};
        if (frame && nameOf(frame.get()) == title && hasState(frame.get(), ATSPI_STATE_VISIBLE))
            return frame;
    }
    return {};
}

// How many windows the backend has: counted without describing them, which is safe while one
// is being unmade.
int backendWindows() {
    Node app = backend();
    return app ? atspi_accessible_get_child_count(app.get(), nullptr) : 0;
}

// A button as a person reads it: GTK names it by its mnemonic and its label ("_Share Share"),
// its label child by the text alone.
Node button(AtspiAccessible* frame, const std::string& label) {
    return find(frame, [&](AtspiAccessible* n) {
        if (atspi_accessible_get_role(n, nullptr) != ATSPI_ROLE_PUSH_BUTTON) return false;
        if (nameOf(n) == label) return true;
        Node text{atspi_accessible_get_child_at_index(n, 0, nullptr)};
        return text && nameOf(text.get()) == label;
    });
}

bool press(AtspiAccessible* node) {
    GRef<AtspiAction> action{atspi_accessible_get_action_iface(node)};
    return action && atspi_action_get_n_actions(action.get(), nullptr) > 0 &&
           atspi_action_do_action(action.get(), 0, nullptr);
}

void say(std::string* why, const std::string& text) {
    if (why) *why = text;
}

// Waits for the dialog to open, then a moment for it to take the focus, as a person waits for
// it before clicking: a dialog without it may miss a press (its check box does).
bool waitDialog(const char* title, std::chrono::seconds deadline, Node& frame, std::string* why) {
    if (!waitFor([&] { return bool(frame = dialog(title)); }, deadline, kPoll)) {
        say(why, std::string("no \"") + title + "\" dialog of " + kBackend +
                     " on the accessibility bus");
        return false;
    }
    waitFor([&] { return hasState(frame.get(), ATSPI_STATE_ACTIVE); }, kFocusDeadline, kPoll);
    return true;
}

// Does `act` until `done` holds, again each few seconds while it does not, as a person clicks
// again when a click did not take (a dialog that has just opened may miss the first).
bool retrying(const std::function<bool()>& act, const std::function<bool()>& done,
              std::chrono::seconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        if (act() && waitFor(done, std::chrono::seconds(3), kPoll)) return true;
    }
    return done();
}

Node listItem(AtspiAccessible* frame, const std::string& itemName) {
    return find(frame, [&](AtspiAccessible* n) {
        return atspi_accessible_get_role(n, nullptr) == ATSPI_ROLE_LIST_ITEM &&
               nameOf(n) == itemName;
    });
}

std::string listedItems(AtspiAccessible* frame) {
    std::vector<std::string> items;
    collect(frame, role(ATSPI_ROLE_LIST_ITEM), items);
    std::string listed;
    for (const auto& name : items) listed += (listed.empty() ? "" : ", ") + ('"' + name + '"');
    return listed.empty() ? "none" : listed;
}

// Selects the item through its list's selection, as a click on the row does.
bool select(AtspiAccessible* item) {
    Node list{atspi_accessible_get_parent(item, nullptr)};
    GRef<AtspiSelection> selection{list ? atspi_accessible_get_selection_iface(list.get())
                                        : nullptr};
    int index = atspi_accessible_get_index_in_parent(item, nullptr);
    return selection && index >= 0 && atspi_selection_select_child(selection.get(), index, nullptr);
}

bool enabled(AtspiAccessible* node) {
    return hasState(node, ATSPI_STATE_SENSITIVE);
}

bool setCheckBox(AtspiAccessible* frame, const std::string& label, bool on,
                 std::chrono::seconds deadline, std::string* why) {
    Node box = find(frame, [&](AtspiAccessible* n) {
        return atspi_accessible_get_role(n, nullptr) == ATSPI_ROLE_CHECK_BOX && nameOf(n) == label;
    });
    if (!box) {
        say(why, "the dialog has no check box \"" + label + "\"");
        return false;
    }
    if (retrying([&] { return press(box.get()); },
                 [&] { return hasState(box.get(), ATSPI_STATE_CHECKED) == on; }, deadline))
        return true;
    say(why, "the check box \"" + label + "\" did not change " + statesOf(box.get()));
    return false;
}

// Presses the dialog's button once it is enabled (after `prepare`, again while it is not:
// the selection that enables Share), until the dialog has closed.
bool pressUntilClosed(const char* title, AtspiAccessible* frame, const std::string& label,
                      const std::function<bool()>& prepare, std::chrono::seconds deadline,
                      std::string* why) {
    Node found = button(frame, label);
    if (!found) {
        say(why, "the dialog has no \"" + label + "\" button");
        return false;
    }
    if (!retrying(
            prepare, [&] { return enabled(found.get()); }, deadline)) {
        say(why, "the \"" + label + "\" button stayed disabled");
        return false;
    }
    // Closed once the backend has one window fewer; the closing one is not looked at again.
    const int before = backendWindows();
    if (press(found.get()) && waitFor([&] { return backendWindows() < before; }, deadline, kPoll))
        return true;
    say(why, std::string("the \"") + title + "\" dialog stayed open after its button was pressed");
    return false;
}

bool answer(const char* title, const std::string& itemName, const bool* allowInput,
            std::chrono::seconds deadline, std::string* why) {
    Node frame, item;
    if (!waitDialog(title, deadline, frame, why)) return false;
    if (!waitFor([&] { return bool(item = listItem(frame.get(), itemName)); }, deadline, kPoll)) {
        say(why, "the dialog lists no item named \"" + itemName + "\" (it lists " +
                     listedItems(frame.get()) + ")");
        return false;
    }
    // The window first: the check box takes no press while no window is selected.
    if (!retrying([&] { return select(item.get()); },
                  [&] { return hasState(item.get(), ATSPI_STATE_SELECTED); }, deadline)) {
        say(why, "the list of \"" + itemName + "\" did not take the selection");
        return false;
    }
    if (allowInput && !setCheckBox(frame.get(), kAllowInput, *allowInput, deadline, why))
        return false;
    return pressUntilClosed(
        title, frame.get(), "Share", [&] { return select(item.get()); }, deadline, why);
}

bool cancel(const char* title, std::chrono::seconds deadline, std::string* why) {
    Node frame;
    return waitDialog(title, deadline, frame, why) &&
           pressUntilClosed(
               title, frame.get(), "Cancel", [] { return true; }, deadline, why);
}

}  // namespace

bool answerShareDialog(const std::string& itemName, std::chrono::seconds deadline,
                       std::string* why) {
    return answer(kShareTitle, itemName, nullptr, deadline, why);
}

bool cancelShareDialog(std::chrono::seconds deadline, std::string* why) {
    return cancel(kShareTitle, deadline, why);
}

bool answerRemoteDesktopDialog(const std::string& itemName, bool allowInput,
                               std::chrono::seconds deadline, std::string* why) {
    return answer(kRemoteTitle, itemName, &allowInput, deadline, why);
}

bool cancelRemoteDesktopDialog(std::chrono::seconds deadline, std::string* why) {
    return cancel(kRemoteTitle, deadline, why);
}

bool shareDialogShowing() {
    return dialog(kShareTitle) || dialog(kRemoteTitle);
}

int portalDialogWindows() {
    return backendWindows();
}

}  // namespace zuroru::testsupport
