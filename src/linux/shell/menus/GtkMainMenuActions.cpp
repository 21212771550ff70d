/*
 * Registers an action for each menu row and sends them all to one static handler, which hands the
 * action's name to MainMenuActions and writes the answer back as the action's state.
 */
#include "linux/shell/menus/GtkMainMenuActions.h"

#include <string>
#include <vector>

namespace zuroru::shell {

GtkMainMenuActions::GtkMainMenuActions(GtkApplication* app, MainMenuActions& actions,
                                       const std::function<bool(const std::string&)>& checked)
    : app_(app), actions_(actions) {
    const auto& rows = MainMenuActions::rows();
    std::vector<std::string> states;  // the entries point into these
    // Short strings keep their characters inside the object, so a reallocation would leave the
    // c_str() pointers in entries dangling.
    states.reserve(rows.size());
    std::vector<GActionEntry> entries;
    for (const auto& row : rows) {
        states.push_back(row.toggles ? (checked(row.name) ? "true" : "false") : "");
        entries.push_back({row.name.c_str(),
                           &GtkMainMenuActions::activate,
                           nullptr,
                           row.toggles ? states.back().c_str() : nullptr,
                           nullptr,
                           {}});
    }
    // The actions are created during this call, so both vectors may go afterwards; `this` stays
    // with them until the destructor removes them.
    g_action_map_add_action_entries(G_ACTION_MAP(app_), entries.data(), int(entries.size()), this);
}

GtkMainMenuActions::~GtkMainMenuActions() {
    for (const auto& row : MainMenuActions::rows())
        g_action_map_remove_action(G_ACTION_MAP(app_), row.name.c_str());
}

void GtkMainMenuActions::activate(GSimpleAction* action, GVariant*, gpointer self) {
    auto* me = static_cast<GtkMainMenuActions*>(self);
    // An empty answer leaves the action's state as it was.
    if (auto on = me->actions_.perform(g_action_get_name(G_ACTION(action))))
        g_simple_action_set_state(action, g_variant_new_boolean(*on));
}

}  // namespace zuroru::shell
