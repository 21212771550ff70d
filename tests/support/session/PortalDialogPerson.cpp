// The person at the desktop's share dialogs, a process of its own (tests/support/PortalDialogs.h
// starts it): answers GNOME's "Screen Share" and "Remote desktop" dialogs over the
// accessibility bus as a person would. Apart from the test's process, whose main loop may
// update its own accessibility cache from events at the same time: the library is not made
// for two threads.
//   zuroru-portal-dialog share ITEM SECONDS
//   zuroru-portal-dialog remote ITEM allow|deny SECONDS
//   zuroru-portal-dialog cancel-share SECONDS | cancel-remote SECONDS
//   zuroru-portal-dialog showing    (exit code 0 when a dialog shows, 1 when none)
//   zuroru-portal-dialog windows    (prints how many windows the backend has)
// Exit code 0 when done; otherwise 1, with what it found instead on standard output.
#include <atspi/atspi.h>

#include <algorithm>
#include <cstdio>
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

std::string nameOf(AtspiAccessible* node) {
    return adapters::GChars{atspi_accessible_get_name(node, nullptr)}.str();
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

// The backend's applications on the bus, read afresh: the library keeps what it read of an
// application and updates it from events only while a main loop runs, which this process has
// none of. A backend that ended may still be listed beside the one started after it.
std::vector<Node> backends() {
    atspi_init();
    Node desktop{atspi_get_desktop(0)};
    atspi_accessible_clear_cache(desktop.get());
    std::vector<Node> found;
    int apps = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (int i = 0; i < apps; ++i) {
        Node app{atspi_accessible_get_child_at_index(desktop.get(), i, nullptr)};
        if (!app || nameOf(app.get()) != kBackend) continue;
        atspi_accessible_set_cache_mask(app.get(), ATSPI_CACHE_NONE);
        found.push_back(std::move(app));
    }
    return found;
}

// The windows `app` has, counted afresh without a look into any: what the library keeps of a
// GTK 4 window being unmade may hold a loop, which clearing it follows without end.
int windowsOf(AtspiAccessible* app) {
    return app ? std::max(0, atspi_accessible_get_child_count(app, nullptr)) : 0;
}

// The backend's frame titled `title`.
Node dialog(const char* title) {
    for (const Node& app : backends()) {
        for (int w = 0, windows = windowsOf(app.get()); w < windows; ++w) {
            Node frame{atspi_accessible_get_child_at_index(app.get(), w, nullptr)};
            if (frame && nameOf(frame.get()) == title && hasState(frame.get(), ATSPI_STATE_VISIBLE))
                return frame;
        }
    }
    return {};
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

bool waitDialog(const char* title, std::chrono::seconds deadline, Node& frame, std::string* why) {
    if (waitFor([&] { return bool(frame = dialog(title)); }, deadline)) return true;
    say(why,
        std::string("no \"") + title + "\" dialog of " + kBackend + " on the accessibility bus");
    return false;
}

// Waits until the dialog's application has fewer windows than the `before` it had.
bool waitClosed(const char* title, AtspiAccessible* app, int before, std::chrono::seconds deadline,
                std::string* why) {
    if (waitFor([&] { return windowsOf(app) < before; }, deadline)) return true;
    say(why, std::string("the \"") + title + "\" dialog stayed open after its button was pressed");
    return false;
}

// Selects the list item named `itemName` through its list's selection, as a click on the row
// does.
bool selectItem(AtspiAccessible* frame, const std::string& itemName, std::chrono::seconds deadline,
                std::string* why) {
    auto isItem = [&](AtspiAccessible* n) {
        return atspi_accessible_get_role(n, nullptr) == ATSPI_ROLE_LIST_ITEM &&
               nameOf(n) == itemName;
    };
    Node item;
    if (!waitFor([&] { return bool(item = find(frame, isItem)); }, deadline)) {
        std::vector<std::string> items;
        collect(frame, role(ATSPI_ROLE_LIST_ITEM), items);
        std::string listed;
        for (const auto& name : items) listed += (listed.empty() ? "" : ", ") + ('"' + name + '"');
        say(why, "the dialog lists no item named \"" + itemName + "\" (it lists " +
                     (listed.empty() ? "none" : listed) + ")");
        return false;
    }
    Node list{atspi_accessible_get_parent(item.get(), nullptr)};
    GRef<AtspiSelection> selection{list ? atspi_accessible_get_selection_iface(list.get())
                                        : nullptr};
    int index = atspi_accessible_get_index_in_parent(item.get(), nullptr);
    if (!selection || index < 0 || !atspi_selection_select_child(selection.get(), index, nullptr)) {
        say(why, "the list of \"" + itemName + "\" did not take the selection");
        return false;
    }
    return true;
}

bool pressWhenEnabled(AtspiAccessible* frame, const std::string& label,
                      std::chrono::seconds deadline, std::string* why) {
    Node found;
    bool enabled = waitFor(
        [&] {
            found = button(frame, label);
            return found && hasState(found.get(), ATSPI_STATE_SENSITIVE);
        },
        deadline);
    if (!enabled) {
        say(why, found ? "the \"" + label + "\" button stayed disabled"
                       : "the dialog has no \"" + label + "\" button");
        return false;
    }
    if (!press(found.get())) {
        say(why, "the \"" + label + "\" button did not take the press");
        return false;
    }
    return true;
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
    auto isSet = [&] { return hasState(box.get(), ATSPI_STATE_CHECKED) == on; };
    if (isSet()) return true;
    if (!press(box.get()) || !waitFor(isSet, deadline)) {
        say(why, "the check box \"" + label + "\" did not change");
        return false;
    }
    return true;
}

bool answer(const char* title, const std::string& itemName, const bool* allowInput,
            std::chrono::seconds deadline, std::string* why) {
    Node frame;
    if (!waitDialog(title, deadline, frame, why)) return false;
    Node app{atspi_accessible_get_application(frame.get(), nullptr)};
    const int before = windowsOf(app.get());
    return selectItem(frame.get(), itemName, deadline, why) &&
           (!allowInput || setCheckBox(frame.get(), kAllowInput, *allowInput, deadline, why)) &&
           pressWhenEnabled(frame.get(), "Share", deadline, why) &&
           waitClosed(title, app.get(), before, deadline, why);
}

bool cancel(const char* title, std::chrono::seconds deadline, std::string* why) {
    Node frame;
    if (!waitDialog(title, deadline, frame, why)) return false;
    Node app{atspi_accessible_get_application(frame.get(), nullptr)};
    const int before = windowsOf(app.get());
    return pressWhenEnabled(frame.get(), "Cancel", deadline, why) &&
           waitClosed(title, app.get(), before, deadline, why);
}

}  // namespace

}  // namespace zuroru::testsupport

int main(int argc, char** argv) {
    using namespace zuroru::testsupport;
    const std::vector<std::string> a(argv + 1, argv + argc);
    auto seconds = [&](size_t i) {
        return std::chrono::seconds(i < a.size() ? std::stoi(a[i]) : 60);
    };
    std::string why;
    bool done = false;
    if (a.size() >= 3 && a[0] == "share") {
        done = answer(kShareTitle, a[1], nullptr, seconds(2), &why);
    } else if (a.size() >= 4 && a[0] == "remote") {
        const bool allow = a[2] == "allow";
        done = answer(kRemoteTitle, a[1], &allow, seconds(3), &why);
    } else if (a.size() >= 2 && a[0] == "cancel-share") {
        done = cancel(kShareTitle, seconds(1), &why);
    } else if (a.size() >= 2 && a[0] == "cancel-remote") {
        done = cancel(kRemoteTitle, seconds(1), &why);
    } else if (a.size() == 1 && a[0] == "showing") {
        return dialog(kShareTitle) || dialog(kRemoteTitle) ? 0 : 1;
    } else if (a.size() == 1 && a[0] == "windows") {
        int windows = 0;
        for (const Node& app : backends()) windows += windowsOf(app.get());
        std::printf("%d\n", windows);
        return 0;
    } else {
        std::fprintf(stderr, "zuroru-portal-dialog: unknown request\n");
        return 2;
    }
    if (!done) std::printf("%s\n", why.c_str());
    return done ? 0 : 1;
}
