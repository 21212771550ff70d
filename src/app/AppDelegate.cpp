#include "app/AppDelegate.h"

#include <algorithm>
#include <cmath>

#include "base/Uuid.h"
#include "core/AppConfig.h"
#include "core/VeskState.h"
#include "core/NotificationPermission.h"
#include "platform/Notifier.h"
#include "platform/Preferences.h"
#include "server/Keychain.h"
#include "watcher/SessionWatcher.h"

namespace zuroru {

namespace {

// Page zoom steps of 0.1 accumulate binary error; keep one decimal.
double roundZoom(double zoom) {
    return std::round(zoom * 10.0) / 10.0;
}

}  // namespace

std::optional<WindowFrame> AppDelegate::savedFrame() const {
    auto dict = services_.preferences.dictionary(frameAutosaveName);
    if (!dict) return std::nullopt;
    const auto& o = dict->object;
    for (const char* k : {"x", "y", "width", "height"})
        if (!o.contains(k) || !o[k].is_number()) return std::nullopt;
    WindowFrame f{o["x"].get<double>(), o["y"].get<double>(), o["width"].get<double>(),
                  o["height"].get<double>()};
    if (!(f.width >= AppDelegate::minWidth && f.height >= AppDelegate::minHeight) ||
        !std::isfinite(f.x) || !std::isfinite(f.y) || f.width > 100000 || f.height > 100000)
        return std::nullopt;
    return f;
}

AppDelegate::AppDelegate(AppShell& shell, Services services)
    : shell_(shell), services_(std::move(services)), notifications_(services_.preferences) {}

void AppDelegate::applicationDidFinishLaunching() {
    buildWindow();
    services_.state.settleAllowDefault();
    if (services_.startDeviceAgent) services_.startDeviceAgent();

    std::weak_ptr<AppDelegate> weak = weak_from_this();
    services_.notifier.setClickHandler([weak](const auto& userInfo) {
        if (auto self = weak.lock()) self->notificationClicked(userInfo);
    });
    requestNotificationPermissionOnce();

    services_.watcher->isWindowFront = [weak] {
        auto self = weak.lock();
        return self && self->isWindowFront();
    };
    services_.watcher->onNotified = [weak](int64_t count) {
        auto self = weak.lock();
        if (self && count > 0) self->setBadgeCount(self->unseen_ + count);
    };
    services_.watcher->start();

    sessionObserver_ =
        base::NotificationCenter::defaultCenter().observe(base::veskSessionChanged, [weak] {
            if (auto self = weak.lock()) self->sessionChanged();
        });
    showWindow();
}

void AppDelegate::requestNotificationPermissionOnce() {
    if (services_.keychain.token()) services_.notifications.requestOnce();
}

void AppDelegate::buildWindow() {
    AppShell::WindowSpec spec{
        services_.config.displayName(),          defaultWidth, defaultHeight, minWidth, minHeight,
        {7 / 255.0, 8 / 255.0, 11 / 255.0}};
    window_ = &shell_.buildMainWindow(spec);
    web_ = &shell_.chatView();
    restoreFrame();
    frameAutosave_ = true;
    attachPageHooks();
}

void AppDelegate::restoreFrame() {
    if (auto frame = savedFrame())
        window_->setFrame(*frame);
    else
        window_->setContentSizeCentered(defaultWidth, defaultHeight);
}

void AppDelegate::attachPageHooks() {
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    web_->onPageNotify = [weak](const std::string& title, const std::string& body,
                                const std::optional<std::string>& session) {
        if (auto self = weak.lock()) self->pageNotify(title, body, session);
    };
    web_->onBadge = [badge = &services_.badge](long long n) {
        badge->setBadge(n >= 1 ? std::optional(std::to_string(n)) : std::nullopt);
    };
    web_->onVoiceMode = [weak](bool on) {
        if (auto self = weak.lock()) self->voiceMode(on);
    };
}

void AppDelegate::showWindow() {
    if (!window_) return;
    if (shell_.isHidden()) shell_.unhideApplication();
    shell_.activate();
    window_->present();
    setBadgeCount(0);
    web_->focusComposer();
}

void AppDelegate::toggleWindow() {
    if (window_ && shell_.isActive() && window_->isVisible() && window_->isKey() &&
        !window_->isMiniaturized())
        shell_.hideApplication();
    else
        showWindow();
}

void AppDelegate::toggleWindowFromMenuBar() {
    if (!window_) return;
    if (!shell_.isHidden() && window_->isVisible() && !window_->isMiniaturized() &&
        window_->isOnScreen()) {
        window_->orderOut();
        if (shell_.isActive()) shell_.hideApplication();
    } else {
        showWindow();
    }
}

bool AppDelegate::isWindowFront() const {
    return window_ && shell_.isActive() && window_->isVisible() && window_->isKey() &&
           !window_->isMiniaturized();
}

bool AppDelegate::windowShouldClose() {
    if (window_) window_->orderOut();
    return false;
}

bool AppDelegate::applicationShouldHandleReopen() {
    showWindow();
    return true;
}

void AppDelegate::applicationDidBecomeActive() {
    if (window_ && window_->isVisible()) setBadgeCount(0);
}

void AppDelegate::windowFrameChanged(const WindowFrame& frame) {
    if (!frameAutosave_) return;
    nlohmann::json o = {
        {"x", frame.x}, {"y", frame.y}, {"width", frame.width}, {"height", frame.height}};
    services_.preferences.set(frameAutosaveName, platform::Dictionary{o});
}

void AppDelegate::notificationClicked(const std::map<std::string, std::string>&) {
    // The session in the user information does not pick a chat: the page decides on reload.
    showWindow();
    base::NotificationCenter::defaultCenter().post(base::veskReload);
}

void AppDelegate::setBadgeCount(int64_t count) {
    unseen_ = count;
    services_.badge.setBadge(count > 0 ? std::optional(std::to_string(count))
                                                   : std::nullopt);
}

void AppDelegate::pageNotify(const std::string& title, const std::string& body,
                             const std::optional<std::string>& session) {
    if (isWindowFront()) return;
    if (notifications_.enabled()) {
        platform::UserNotification n;
        n.identifier = base::newUuid();
        n.title = title;
        n.body = body;
        n.sound = true;
        if (session && !session->empty()) {
            n.userInfo["session"] = *session;
            n.threadID = *session;
        }
        services_.notifier.deliver(n);
    }
    setBadgeCount(unseen_ + 1);
}

bool AppDelegate::voiceFullScreenEnabled() const {
    return services_.preferences.boolean(voiceFullScreenKey).value_or(true);
}

void AppDelegate::voiceMode(bool on) {
    if (on == voiceOn_ || !window_) return;
    voiceOn_ = on;
    if (!on) return unfill();
    if (!voiceFullScreenEnabled() || fill_ || window_->isNativeFullScreen() ||
        !window_->isVisible())
        return;
    auto screen = window_->screenFrame();
    if (!screen) return;
    fill_ = Fill{window_->frame(), window_->chromeHidden()};
    frameAutosave_ = false;  // the stretched frame is not saved
    window_->setChromeHidden(true);
    window_->setFrame(*screen);
}

void AppDelegate::unfill() {
    if (!fill_ || !window_) return;
    Fill saved = *fill_;
    fill_.reset();
    window_->setChromeHidden(saved.chromeHidden);
    window_->setFrame(saved.frame);
    frameAutosave_ = true;
}

void AppDelegate::windowWillEnterFullScreen() {
    unfill();
}

void AppDelegate::sessionChanged() {
    services_.preferences.remove(SessionWatcher::marksKey);
    services_.preferences.remove(SessionWatcher::lastIDKey);
    showWindow();
}

void AppDelegate::reloadPage() {
    if (web_) web_->reloadPage();
}

void AppDelegate::newChat() {
    showWindow();
    if (web_) web_->newChat();
}

void AppDelegate::zoomIn() {
    if (web_) web_->setZoom(std::min(maxZoom, roundZoom(web_->zoom() + zoomStep)));
}

void AppDelegate::zoomOut() {
    if (web_) web_->setZoom(std::max(minZoom, roundZoom(web_->zoom() - zoomStep)));
}

void AppDelegate::zoomReset() {
    if (web_) web_->setZoom(1.0);
}

bool AppDelegate::toggleVoiceFullScreen() {
    bool next = !voiceFullScreenEnabled();
    services_.preferences.set(voiceFullScreenKey, next);
    return next;
}

void AppDelegate::openHelp() {
    shell_.openURL(services_.config.baseURL().str());
}

}  // namespace zuroru
