/*
 * Lays out the whole menu bar as plain data, with titles, action names, accelerators and nesting,
 * and makes no toolkit call. The action names are strings that have to match row names in
 * MainMenuActions::rows() exactly. Nothing here checks that, and MainMenuActions::perform()
 * ignores a name it does not find, so a new item needs a row there as well.
 */
#include "menus/MainMenu.h"

namespace zuroru {

namespace {

// MenuItem::command() takes no accelerator, so the key is set afterwards; an item given none keeps
// an empty key.
MenuItem item(std::string title, std::string action, std::string key = "") {
    MenuItem i = MenuItem::command(std::move(title), std::move(action));
    i.key = std::move(key);
    return i;
}

}  // namespace

std::vector<MainMenu::Menu> MainMenu::build(const std::string& name, bool voiceFullScreen) {
    // The submenu is filled before the list below is written, because the braces copy services
    // into it: an entry pushed later would not show.
    MenuItem services = MenuItem::sub("Services");
    services.submenu.push_back(item("Send Selection to Vesk", "sendToVesk"));
    // The check mark is fixed when the menu is built; a later change needs another build() or an
    // update by the caller.
    MenuItem voice =
        MenuItem::check("Full Screen in Voice Mode", "toggle-voice-full-screen", voiceFullScreen);
    return {
        {name,
         {item("About " + name, "about"), MenuItem::separator(),
          item("Connect with a setup code…", "connect-with-code"),
          item("Settings…", "settings", "<Control>comma"), MenuItem::separator(), services,
          MenuItem::separator(), item("Hide " + name, "hide", "<Control>h"),
          item("Hide Others", "hide-others", "<Alt><Control>h"), item("Show All", "show-all"),
          MenuItem::separator(), item("Quit " + name, "quit", "<Control>q")}},
        {"File",
         {item("New Chat", "new-chat", "<Control>n"), MenuItem::separator(),
          item("Close Window", "close-window", "<Control>w")}},
        {"Edit",
         {item("Undo", "undo", "<Control>z"), item("Redo", "redo", "<Shift><Control>z"),
          MenuItem::separator(), item("Cut", "cut", "<Control>x"),
          item("Copy", "copy", "<Control>c"), item("Paste", "paste", "<Control>v"),
          item("Paste and Match Style", "paste-as-plain-text", "<Alt><Shift><Control>v"),
          item("Delete", "delete"), item("Select All", "select-all", "<Control>a")}},
        {"View",
         {item("Reload", "reload", "<Control>r"), MenuItem::separator(),
          item("Actual Size", "zoom-reset", "<Control>0"),
          item("Zoom In", "zoom-in", "<Control>equal"),
          item("Zoom Out", "zoom-out", "<Control>minus"), MenuItem::separator(),
          item("Enter Full Screen", "toggle-full-screen", "<Super><Control>f"), voice}},
        {"Window",
         {item("Minimize", "minimise", "<Control>m"), item("Zoom", "toggle-maximised"),
          MenuItem::separator(), item(name, "show-main-window", "<Control>1"),
          MenuItem::separator(), item("Bring All to Front", "bring-all-to-front")}},
        {"Help", {item("Vesk AI Website", "help")}},
    };
}

}  // namespace zuroru
