#include "menubar/MainMenu.h"

namespace zuroru {

namespace {

MenuItem item(std::string title, std::string action, std::string key = "") {
    MenuItem i = MenuItem::command(std::move(title), std::move(action));
    i.key = std::move(key);
    return i;
}

}  // namespace

std::vector<MainMenu::Menu> MainMenu::build(const std::string& name, bool voiceFullScreen) {
    MenuItem services = MenuItem::sub("Services");
    services.submenu.push_back(item("Send Selection to Vesk", "sendToVesk"));
    MenuItem voice =
        MenuItem::check("Full Screen in Voice Mode", "toggleVoiceFullScreen", voiceFullScreen);
    return {
        {name,
         {item("About " + name, "showAbout"), MenuItem::separator(),
          item("Connect with a setup code…", "connectWithCode"),
          item("Settings…", "showSettings", "<Control>comma"), MenuItem::separator(), services,
          MenuItem::separator(), item("Hide " + name, "hide", "<Control>h"),
          item("Hide Others", "hideOtherApplications", "<Alt><Control>h"),
          item("Show All", "unhideAllApplications"), MenuItem::separator(),
          item("Quit " + name, "terminate", "<Control>q")}},
        {"File",
         {item("New Chat", "newChat", "<Control>n"), MenuItem::separator(),
          item("Close Window", "performClose", "<Control>w")}},
        {"Edit",
         {item("Undo", "undo", "<Control>z"), item("Redo", "redo", "<Shift><Control>z"),
          MenuItem::separator(), item("Cut", "cut", "<Control>x"),
          item("Copy", "copy", "<Control>c"), item("Paste", "paste", "<Control>v"),
          item("Paste and Match Style", "pasteAsPlainText", "<Alt><Shift><Control>v"),
          item("Delete", "delete"), item("Select All", "selectAll", "<Control>a")}},
        {"View",
         {item("Reload", "reloadPage", "<Control>r"), MenuItem::separator(),
          item("Actual Size", "zoomReset", "<Control>0"),
          item("Zoom In", "zoomIn", "<Control>equal"),
          item("Zoom Out", "zoomOut", "<Control>minus"), MenuItem::separator(),
          item("Enter Full Screen", "toggleFullScreen", "<Super><Control>f"), voice}},
        {"Window",
         {item("Minimize", "performMiniaturize", "<Control>m"), item("Zoom", "performZoom"),
          MenuItem::separator(), item(name, "openVesk", "<Control>1"), MenuItem::separator(),
          item("Bring All to Front", "arrangeInFront")}},
        {"Help", {item("Vesk AI Website", "openHelp")}},
    };
}

}  // namespace zuroru
