#include "app/AppDelegate.h"

#include <algorithm>
#include <cmath>

#include "base/MainThread.h"
#include "base/TaskGroup.h"
#include "base/Uuid.h"
#include "core/AppConfig.h"
#include "core/VeskState.h"
#include "platform/Platform.h"
#include "server/Keychain.h"
#include "watcher/MacNotifier.h"
#include "watcher/SessionWatcher.h"

namespace zuroru {

namespace {

// Page zoom steps of 0.1 accumulate binary error; keep one decimal.
double roundZoom(double zoom) {
    return std::round(zoom * 10.0) / 10.0;
}

std::optional<WindowFrame> savedFrame() {
    auto dict = platform::preferences().dictionary(AppDelegate::frameAutosaveName);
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

}  // namespace

namespace {

SessionWatcher::Runner runnerOn(base::TaskGroup* threads) {
    if (!threads) return nullptr;
    return [threads](std::function<void(std::stop_token)> work) { threads->run(std::move(work)); };
}

}  // namespace

AppDelegate::AppDelegate(AppShell& shell, base::TaskGroup* watcherThreads,
                         std::function<void()> startDeviceAgent)
    : shell_(shell),
      watcher_(std::make_shared<SessionWatcher>(runnerOn(watcherThreads))),
      startDeviceAgent_(std::move(startDeviceAgent)) {}

void AppDelegate::applicationDidFinishLaunching() {
    base::assertMainThread(platform::services().mainQueue);
    buildWindow();
    VeskState::shared().settleAllowDefault();
    if (startDeviceAgent_) startDeviceAgent_();

    std::weak_ptr<AppDelegate> weak = weak_from_this();
    platform::services().notifier->setClickHandler([weak](const auto& userInfo) {
        if (auto self = weak.lock()) self->notificationClicked(userInfo);
    });
    requestNotificationPermissionOnce();

    watcher_->isWindowFront = [weak] {
        auto self = weak.lock();
        return self && self->isWindowFront();
    };
    watcher_->onNotified = [weak](int64_t count) {
        auto self = weak.lock();
        if (self && count > 0) self->setBadgeCount(self->unseen_ + count);
    };
    watcher_->start();

    sessionObserver_ =
        base::NotificationCenter::defaultCenter().observe(base::veskSessionChanged, [weak] {
            if (auto self = weak.lock()) self->sessionChanged();
        });
    showWindow();
}

void AppDelegate::requestNotificationPermissionOnce() {
    auto& prefs = platform::preferences();
    if (!Keychain::shared().token() || prefs.boolean(notificationsAskedKey).value_or(false)) return;
    prefs.set(notificationsAskedKey, true);
    platform::services().notifier->requestPermission();
}

void AppDelegate::buildWindow() {
    AppShell::WindowSpec spec{
        AppConfig::shared().displayName(), defaultWidth, defaultHeight, minWidth, minHeight,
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
    web_->onBadge = [](long long n) {
        platform::services().badge->setBadge(n >= 1 ? std::optional(std::to_string(n))
                                                    : std::nullopt);
    };
    web_->onVoiceMode = [weak](bool on) {
        if (auto self = weak.lock()) self->voiceMode(on);
    };
}

void AppDelegate::showWindow() {
    base::assertMainThread(platform::services().mainQueue);
    if (!window_) return;
    if (shell_.isHidden()) shell_.unhideApplication();
    shell_.activate();
    window_->present();
    setBadgeCount(0);
    web_->focusComposer();
}

void AppDelegate::toggleWindow() {
    base::assertMainThread(platform::services().mainQueue);
    if (window_ && shell_.isActive() && window_->isVisible() && window_->isKey() &&
        !window_->isMiniaturized())
        shell_.hideApplication();
    else
        showWindow();
}

void AppDelegate::toggleWindowFromMenuBar() {
    base::assertMainThread(platform::services().mainQueue);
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
    base::assertMainThread(platform::services().mainQueue);
    return window_ && shell_.isActive() && window_->isVisible() && window_->isKey() &&
           !window_->isMiniaturized();
}

bool AppDelegate::windowShouldClose() {
    base::assertMainThread(platform::services().mainQueue);
    if (window_) window_->orderOut();
    return false;
}

bool AppDelegate::applicationShouldHandleReopen() {
    base::assertMainThread(platform::services().mainQueue);
    showWindow();
    return true;
}

void AppDelegate::applicationDidBecomeActive() {
    base::assertMainThread(platform::services().mainQueue);
    if (window_ && window_->isVisible()) setBadgeCount(0);
}

void AppDelegate::windowFrameChanged(const WindowFrame& frame) {
    base::assertMainThread(platform::services().mainQueue);
    if (!frameAutosave_) return;
    nlohmann::json o = {
        {"x", frame.x}, {"y", frame.y}, {"width", frame.width}, {"height", frame.height}};
    platform::preferences().set(frameAutosaveName, platform::Dictionary{o});
}

void AppDelegate::notificationClicked(const std::map<std::string, std::string>&) {
    base::assertMainThread(platform::services().mainQueue);
    // The session in the user information does not pick a chat: the page decides on reload.
    showWindow();
    base::NotificationCenter::defaultCenter().post(base::veskReload);
}

void AppDelegate::setBadgeCount(int64_t count) {
    unseen_ = count;
    platform::services().badge->setBadge(count > 0 ? std::optional(std::to_string(count))
                                                   : std::nullopt);
}

void AppDelegate::pageNotify(const std::string& title, const std::string& body,
                             const std::optional<std::string>& session) {
    base::assertMainThread(platform::services().mainQueue);
    if (isWindowFront()) return;
    if (MacNotifier::enabled()) {
        platform::UserNotification n;
        n.identifier = base::newUuid();
        n.title = title;
        n.body = body;
        n.sound = true;
        if (session && !session->empty()) {
            n.userInfo["session"] = *session;
            n.threadID = *session;
        }
        platform::services().notifier->deliver(n);
    }
    setBadgeCount(unseen_ + 1);
}

bool AppDelegate::voiceFullScreenEnabled() {
    return platform::preferences().boolean(voiceFullScreenKey).value_or(true);
}

void AppDelegate::voiceMode(bool on) {
    base::assertMainThread(platform::services().mainQueue);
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
    base::assertMainThread(platform::services().mainQueue);
    unfill();
}

void AppDelegate::sessionChanged() {
    base::assertMainThread(platform::services().mainQueue);
    platform::preferences().remove(SessionWatcher::marksKey);
    platform::preferences().remove(SessionWatcher::lastIDKey);
    showWindow();
}

void AppDelegate::reloadPage() {
    base::assertMainThread(platform::services().mainQueue);
    if (web_) web_->reloadPage();
}

void AppDelegate::newChat() {
    base::assertMainThread(platform::services().mainQueue);
    showWindow();
    if (web_) web_->newChat();
}

void AppDelegate::zoomIn() {
    base::assertMainThread(platform::services().mainQueue);
    if (web_) web_->setZoom(std::min(maxZoom, roundZoom(web_->zoom() + zoomStep)));
}

void AppDelegate::zoomOut() {
    base::assertMainThread(platform::services().mainQueue);
    if (web_) web_->setZoom(std::max(minZoom, roundZoom(web_->zoom() - zoomStep)));
}

void AppDelegate::zoomReset() {
    base::assertMainThread(platform::services().mainQueue);
    if (web_) web_->setZoom(1.0);
}

bool AppDelegate::toggleVoiceFullScreen() {
    base::assertMainThread(platform::services().mainQueue);
    bool next = !voiceFullScreenEnabled();
    platform::preferences().set(voiceFullScreenKey, next);
    return next;
}

void AppDelegate::openHelp() {
    base::assertMainThread(platform::services().mainQueue);
    shell_.openURL(AppConfig::shared().baseURL().str());
}

}  // namespace zuroru
