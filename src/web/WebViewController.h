#pragma once
// The controller of the chat page in the main window: it loads the service's chat page, keeps
// the page's session cookie and the token store in step both ways, decides where navigations
// go, shows the error panel, carries out the page actions the menus and links call, and
// handles the page's bridge messages. The web engine and the view are behind WebPage (the
// WebKitGTK glue); everything here is plain logic on the main thread.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Anchor.h"
#include "base/NotificationCenter.h"
#include "core/MainWindow.h"
#include "web/WebPage.h"
#include "web/WebPolicy.h"

namespace zuroru {

namespace base {
class Clock;
class MainQueue;
}  // namespace base
class AppConfig;
class AuthManager;
class ClientIdentity;
class Keychain;
class NotificationPermission;

class WebViewController : public ChatView {
  public:
    static constexpr const char* cookieName = "vesk_session";
    static constexpr double cookieLifetimeSeconds = 2592000;  // 30 days
    static constexpr std::chrono::milliseconds adoptionDelay{2000};
    static constexpr std::chrono::milliseconds toolTipDelay{200};
    static constexpr std::chrono::milliseconds signOutDelay{1500};
    static constexpr double background[3] = {7 / 255.0, 8 / 255.0, 11 / 255.0};
    static constexpr double gold[3] = {0.83, 0.64, 0.29};

    struct Services {
        const AppConfig& config;
        Keychain& keychain;
        AuthManager& auth;
        const ClientIdentity& identity;
        base::MainQueue& mainQueue;
        base::NotificationCenter& center;  // where changes are announced and heard
        base::Clock& clock;
        NotificationPermission& notifications;
    };

    // What the web engine appends to its user agent.
    static std::string userAgentApplicationName(const ClientIdentity& identity);
    // The scripts injected at document start into the main frame, in order.
    static std::vector<std::string> userScripts(const ClientIdentity& identity);
    // Where the Mac-app probe writes its files.
    static std::string probeFolder();

    // Observes the session and reload notifications; call start() once the page can load.
    static std::shared_ptr<WebViewController> make(WebPage& page, const Services& services);

    void start();
    void setCookie(const std::string& token, WebPage::Done done);
    void clearCookie(bool all, WebPage::Done done);
    void sessionChanged();
    void loadChatPage();
    void retryTapped() { loadChatPage(); }

    // Events of the web engine.
    void didFinishLoad();
    void didFailLoad(const std::string& domain, int code, const std::string& description);
    void webContentProcessTerminated();

    // ChatView.
    double zoom() const override;
    void setZoom(double zoom) override;
    void reloadPage() override;
    void newChat() override;
    void focusComposer() override;

    void openDesktopApp(const std::string& name, const std::string& title);
    void probeMacApp(const std::string& app);
    void dismissToolTip();
    void adoptIfGated(const std::string& token);

    // Decisions, with their side effects carried out (sign-in, links outside, log lines). The
    // answer tells the web engine what to do with the navigation itself.
    enum class Answer { allow, ignore, download };
    Answer decideNavigation(const WebPolicy::Navigation& action);
    Answer decideResponse(const std::string& url, bool isMainFrame, bool canShowMimeType);
    // A request for a new window (never opened as one).
    void newWindowRequested(const std::optional<std::string>& url);
    // Whether the page may use the camera and microphone (WebPolicy::mediaPermission).
    WebPolicy::MediaAnswer mediaPermission(std::string_view mainDocument) const;
    static void downloadFailed(const std::string& description);

    // The bridge: a page message already accepted by its handler, and an event for the page.
    void handle(const nlohmann::json& message);
    bool send(const nlohmann::json& event);

    const std::optional<std::string>& pendingAdopt() const { return pendingAdopt_; }

    // The Mac app host's status record, stored with the probe's result; absent: none.
    std::function<nlohmann::json()> macAppStatus;

  private:
    // One page message type the controller obeys: its name and its work.
    struct PageMessage {
        const char* type;
        void (*handle)(WebViewController& controller, const nlohmann::json& message);
    };
    static const std::vector<PageMessage>& pageMessages();

    WebViewController(WebPage& page, const Services& services);
    void observe();
    void startWithToken();  // once the token has been read
    void writeProbe(const std::string& app, const ScriptResult& result);

    WebPage& page_;
    const AppConfig& config_;
    Keychain& keychain_;
    AuthManager& auth_;
    base::MainQueue& mainQueue_;
    base::NotificationCenter& center_;
    base::Clock& clock_;
    NotificationPermission& notifications_;
    std::optional<std::string> pendingAdopt_;
    base::NotificationCenter::Token sessionObserver_, reloadObserver_;
    base::Anchor<WebViewController> anchor_{this};  // last: gone before the rest
};

}  // namespace zuroru
