#pragma once
// The root object of the running application: wires the subsystems together at start-up, owns
// the main window (which hides instead of closing), shows and hides it, stretches it for the
// page's voice mode, turns page events into notifications and a badge, and carries the menu
// actions. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/Anchor.h"
#include "base/NotificationCenter.h"
#include "core/MainWindow.h"

namespace zuroru {

namespace base {
class MainQueue;
}
namespace platform {
class DockBadge;
class Notifier;
class Preferences;
}  // namespace platform
class AppConfig;
class Keychain;
class NotificationPermission;
class SessionWatcher;
class VeskState;

class AppDelegate {
  public:
    static constexpr const char* voiceFullScreenKey = "vesk.mac.voiceFullScreen";
    static constexpr const char* frameAutosaveName = "VeskMainWindow";
    static constexpr double defaultWidth = 1100, defaultHeight = 760;
    static constexpr double minWidth = 420, minHeight = 480;
    static constexpr double minZoom = 0.5, maxZoom = 3.0, zoomStep = 0.1;

    // Saved window state while the window is stretched for voice mode.
    struct Fill {
        WindowFrame frame;
        bool chromeHidden = false;
    };

    struct Services {
        const AppConfig& config;
        const Keychain& keychain;
        VeskState& state;
        base::MainQueue& mainQueue;
        base::NotificationCenter& center;  // where changes are announced and heard
        platform::Preferences& preferences;
        platform::Notifier& notifier;
        platform::DockBadge& badge;
        NotificationPermission& notifications;
    };

    // `watcher` starts once launching is done; `startDeviceAgent` starts the device agent then
    // (absent: no agent).
    AppDelegate(AppShell& shell, const Services& services, std::shared_ptr<SessionWatcher> watcher,
                std::function<void()> startDeviceAgent = {});

    void startUp();

    void showWindow();
    void toggleWindow();
    void toggleWindowFromMenuBar();
    bool isWindowFront() const;

    // Window-system events, forwarded by the toolkit glue.
    bool windowShouldClose();  // false: the main window hides instead
    bool activatedAgain();
    void becameActive();
    void enteringFullScreen();
    void windowFrameChanged(const WindowFrame& frame);
    void notificationClicked(const std::map<std::string, std::string>& userInfo);

    void pageNotify(const std::string& title, const std::string& body,
                    const std::optional<std::string>& session);
    void voiceMode(bool on);
    void sessionChanged();

    // Menu actions.
    void openVesk() { showWindow(); }
    void reloadPage();
    void newChat();
    void zoomIn();
    void zoomOut();
    void zoomReset();
    bool toggleVoiceFullScreen();  // returns the new value for the menu's check mark
    void openHelp();

    int64_t unseen() const { return unseen_; }
    SessionWatcher& watcher() { return *watcher_; }
    bool voiceOn() const { return voiceOn_; }
    const std::optional<Fill>& fill() const { return fill_; }

  private:
    void buildWindow();
    void attachPageHooks();
    void restoreFrame();
    void unfill();
    void setBadgeCount(int64_t count);
    bool voiceFullScreenEnabled() const;

    AppShell& shell_;
    const AppConfig& config_;
    const Keychain& keychain_;
    VeskState& state_;
    base::MainQueue& mainQueue_;
    base::NotificationCenter& center_;
    platform::Preferences& preferences_;
    platform::Notifier& notifier_;
    platform::DockBadge& badge_;
    NotificationPermission& notifications_;
    MainWindow* window_ = nullptr;
    ChatView* web_ = nullptr;
    std::shared_ptr<SessionWatcher> watcher_;
    std::function<void()> startDeviceAgent_;
    int64_t unseen_ = 0;
    std::optional<Fill> fill_;
    bool voiceOn_ = false;
    bool frameAutosave_ = false;
    base::NotificationCenter::Token sessionObserver_;
    base::Anchor<AppDelegate> anchor_{this};  // last: gone before the rest
};

}  // namespace zuroru
