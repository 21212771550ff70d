#pragma once
// The application's answers to the tray and main-menu items that talk back to the user: a
// hot key chosen from the menu (with the "Hotkey" alert when it could not be honoured) and the
// launch-at-login switch (with the "Launch at Login" alert). Main thread only.
#include <string>

namespace zuroru {

class HotKeyCenter;
class LoginItem;
namespace platform {
class Dialogs;
}

class DesktopActions {
  public:
    DesktopActions(HotKeyCenter& hotKeys, LoginItem& loginItem, platform::Dialogs& dialogs);

    void pickHotKey(const std::string& presetID);
    void toggleLaunchAtLogin();

  private:
    HotKeyCenter& hotKeys_;
    LoginItem& loginItem_;
    platform::Dialogs& dialogs_;
};

}  // namespace zuroru
