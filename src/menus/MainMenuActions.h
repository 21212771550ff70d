#pragma once
// What each item of the main menu does, one row per action. The glue adds every row to the
// application as an action of that name (`app.<name>`) and binds the menu's items to them;
// a row that toggles is a boolean action whose state is the item's check mark.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "menus/MainMenuWindow.h"

namespace zuroru {

class MainMenuActions {
  public:
    // What the application does for the menu; each may be empty.
    struct Actions {
        std::function<void()> hideWindow, showWindow, quit, newChat, reloadPage, zoomReset, zoomIn,
            zoomOut, openHelp, showSettings, promptForCode, sendSelection;
        std::function<bool()> toggleVoiceFullScreen;  // answers the new value
    };
    struct Services {
        MainMenuWindow& window;
        std::string displayName, version;  // for the About box
    };

    struct Row {
        std::string name;  // the action's name, without the "app." of the application's group
        bool toggles = false;
        // Answers the new check mark of a toggling row, nothing otherwise.
        std::function<std::optional<bool>(MainMenuActions&)> perform;
    };
    static const std::vector<Row>& rows();
    static const Row* find(const std::string& name);

    MainMenuActions(Services services, Actions actions)
        : s_(std::move(services)), a_(std::move(actions)) {}

    // Carries out the named action; an unknown name does nothing.
    std::optional<bool> perform(const std::string& name);

  private:
    static Row run(std::string name, std::function<void()> Actions::*action);
    static Row edit(std::string name, EditCommand command);
    static void call(const std::function<void()>& f) {
        if (f) f();
    }

    Services s_;
    Actions a_;
};

}  // namespace zuroru
