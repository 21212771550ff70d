#include "app/DesktopActions.h"

#include "menus/HotKeyCenter.h"
#include "menus/LoginItem.h"
#include "platform/Dialogs.h"

namespace zuroru {

DesktopActions::DesktopActions(HotKeyCenter& hotKeys, LoginItem& loginItem,
                               platform::Dialogs& dialogs)
    : hotKeys_(hotKeys), loginItem_(loginItem), dialogs_(dialogs) {}

void DesktopActions::pickHotKey(const std::string& presetID) {
    auto note = hotKeys_.choose(presetID);
    if (!note || !*note) return;  // unknown id, or registered as asked
    platform::Alert alert;
    alert.message = "Hotkey";
    alert.informative = **note;
    alert.activate = true;
    dialogs_.show(alert, [](const platform::AlertAnswer&) {});
}

void DesktopActions::toggleLaunchAtLogin() {
    auto result = loginItem_.toggle();
    if (!result) return;
    platform::Alert alert;
    alert.message = "Launch at Login";
    alert.informative = result->text;
    if (result->offerSettings) alert.buttons.push_back("Open Login Items");
    alert.activate = true;
    LoginItem* item = &loginItem_;
    bool offer = result->offerSettings;
    dialogs_.show(alert, [item, offer](const platform::AlertAnswer& answer) {
        if (offer && answer.button == 1) item->openSettings();
    });
}

}  // namespace zuroru
