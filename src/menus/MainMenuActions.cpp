/*
 * Connects the main menu's action names to their work through one table shared by all instances.
 * perform() looks a name up and runs its row, handing the row the instance to act on, so the rows
 * themselves hold no instance. Most rows either call one of the application's callbacks or act on
 * the MainMenuWindow; only the row that toggles answers a value.
 */
#include "menus/MainMenuActions.h"

namespace zuroru {

// The row stores a pointer to a member of Actions, not the callback itself. The callback is
// fetched from the instance at the moment of choosing, which lets the table exist before any
// instance does, and call() skips one that is empty.
MainMenuActions::Row MainMenuActions::run(std::string name,
                                          std::function<void()> Actions::*action) {
    return {std::move(name), false, [action](MainMenuActions& m) -> std::optional<bool> {
                call(m.a_.*action);
                return std::nullopt;
            }};
}

MainMenuActions::Row MainMenuActions::edit(std::string name, EditCommand command) {
    return {std::move(name), false, [command](MainMenuActions& m) -> std::optional<bool> {
                m.s_.window.edit(command);
                return std::nullopt;
            }};
}

const std::vector<MainMenuActions::Row>& MainMenuActions::rows() {
    using A = Actions;
    // Takes a plain function pointer, so the lambdas passed in the table may not capture anything;
    // whatever they need has to come from the window.
    auto window = [](std::string name, void (*f)(MainMenuWindow&)) {
        return Row{std::move(name), false, [f](MainMenuActions& m) -> std::optional<bool> {
                       f(m.s_.window);
                       return std::nullopt;
                   }};
    };
    // Built on the first call and never changed afterwards, so the row pointers that find() gives
    // out stay valid.
    static const std::vector<Row> table = {
        {"about", false,
         [](MainMenuActions& m) -> std::optional<bool> {
             m.s_.window.showAbout(m.s_.displayName, m.s_.version);
             return std::nullopt;
         }},
        run("connect-with-code", &A::promptForCode),
        run("settings", &A::showSettings),
        // Also reachable over D-Bus (gapplication action <id> sendToVesk), for a desktop
        // shortcut bound to it: the name stays as shortcuts know it.
        run("sendToVesk", &A::sendSelection),
        // There are no other applications of ours to hide or show: both hide the main window.
        run("hide", &A::hideWindow),
        run("hide-others", &A::hideWindow),
        run("show-all", &A::showWindow),
        run("quit", &A::quit),
        run("new-chat", &A::newChat),
        window("close-window", [](MainMenuWindow& w) { w.close(); }),
        edit("undo", EditCommand::undo),
        edit("redo", EditCommand::redo),
        edit("cut", EditCommand::cut),
        edit("copy", EditCommand::copy),
        edit("paste", EditCommand::paste),
        edit("paste-as-plain-text", EditCommand::pasteAsPlainText),
        edit("delete", EditCommand::remove),
        edit("select-all", EditCommand::selectAll),
        run("reload", &A::reloadPage),
        run("zoom-reset", &A::zoomReset),
        run("zoom-in", &A::zoomIn),
        run("zoom-out", &A::zoomOut),
        window("toggle-full-screen", [](MainMenuWindow& w) { w.setFullScreen(!w.isFullScreen()); }),
        {"toggle-voice-full-screen", true,
         [](MainMenuActions& m) -> std::optional<bool> {
             // An absent answer means there is no new check mark to show, which differs from
             // false, the answer for a mark now cleared.
             if (!m.a_.toggleVoiceFullScreen) return std::nullopt;
             return m.a_.toggleVoiceFullScreen();
         }},
        window("minimise", [](MainMenuWindow& w) { w.minimise(); }),
        window("toggle-maximised", [](MainMenuWindow& w) { w.setMaximised(!w.isMaximised()); }),
        run("show-main-window", &A::showWindow),
        run("bring-all-to-front", &A::showWindow),
        run("help", &A::openHelp),
    };
    return table;
}

// Compares names exactly, including case, and the first match wins: a second row of the same name
// would never run.
const MainMenuActions::Row* MainMenuActions::find(const std::string& name) {
    for (const auto& row : rows())
        if (row.name == name) return &row;
    return nullptr;
}

// An absent result does not tell an unknown name from a row that ran and does not toggle; a caller
// that needs to know has to ask find() first.
std::optional<bool> MainMenuActions::perform(const std::string& name) {
    const Row* row = find(name);
    return row ? row->perform(*this) : std::nullopt;
}

}  // namespace zuroru
