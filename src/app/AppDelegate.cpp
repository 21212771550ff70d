/*
 * Builds the main window and its chat page, then ties them to the menu actions, the badge,
 * notifications and the session watcher. startUp runs first: it makes the window, installs the
 * callbacks and ends by showing the window, while the watcher starts once the keychain has loaded.
 * Callbacks that reach the delegate go through a weak reference from its anchor, so a late one
 * does nothing. Two pieces of state are shared by many paths: the unseen count behind the badge,
 * and the flag that decides whether window frames are saved, which is off while voice mode
 * stretches the window.
 */
#include "app/AppDelegate.h"
#include "core/NotificationNames.h"

#include <algorithm>
#include <cmath>

#include "base/MainThread.h"
#include "base/Uuid.h"
#include "core/AppConfig.h"
#include "core/NotificationPermission.h"
#include "core/VeskState.h"
#include "platform/Notifier.h"
#include "platform/Preferences.h"
#include "server/Keychain.h"
#include "watcher/AnswerNotifications.h"
#include "watcher/SessionWatcher.h"

namespace zuroru {

namespace {

// Page zoom steps of 0.1 accumulate binary error; keep one decimal.
double roundZoom(double zoom) {
    // For example, 0.7 + 0.1 gives 0.7999999999999999; times ten it rounds to 8, and the result is
    // 0.8.
    return std::round(zoom * 10.0) / 10.0;
}

// Returns nothing when the stored dictionary is absent, incomplete or out of range, and
// restoreFrame then falls back to the centred default size.
std::optional<WindowFrame> savedFrame(const platform::Preferences& preferences) {
    auto dict = preferences.dictionary(AppDelegate::frameAutosaveName);
    if (!dict) return std::nullopt;
    const auto& o = dict->object;
    // Checked before the reads below: indexing a const JSON object with a missing key is
    // undefined, and get<double>() throws on a string.
    for (const char* k : {"x", "y", "width", "height"})
        if (!o.contains(k) || !o[k].is_number()) return std::nullopt;
    WindowFrame f{o["x"].get<double>(), o["y"].get<double>(), o["width"].get<double>(),
                  o["height"].get<double>()};
    // The size test is written as a negated >= so that a NaN width or height fails it too. The
    // upper bound also rejects infinity. Positions need only be finite, so negative coordinates
    // pass.
    if (!(f.width >= AppDelegate::minWidth && f.height >= AppDelegate::minHeight) ||
        !std::isfinite(f.x) || !std::isfinite(f.y) || f.width > 100000 || f.height > 100000)
        return std::nullopt;
    return f;
}

}  // namespace

AppDelegate::AppDelegate(AppShell& shell, const Services& services,
                         std::shared_ptr<SessionWatcher> watcher,
                         std::function<void()> startDeviceAgent)
    : shell_(shell),
      config_(services.config),
      keychain_(services.keychain),
      state_(services.state),
      mainQueue_(services.mainQueue),
      center_(services.center),
      preferences_(services.preferences),
      notifier_(services.notifier),
      badge_(services.badge),
      notifications_(services.notifications),
      watcher_(std::move(watcher)),
      startDeviceAgent_(std::move(startDeviceAgent)) {}

// The window comes first because showWindow returns early without one. The watcher's two callbacks
// are assigned before whenLoaded is given the function that starts it.
void AppDelegate::startUp() {
    base::assertMainThread(&mainQueue_);
    buildWindow();
    state_.settleAllowDefault();
    if (startDeviceAgent_) startDeviceAgent_();

    auto weak = anchor_.weak();
    notifier_.setClickHandler([weak](const auto& userInfo) {
        if (auto* self = weak.get()) self->notificationClicked(userInfo);
    });

    // Answers false once the delegate is gone, the same as a window that is not in front.
    watcher_->isWindowFront = [weak] {
        auto* self = weak.get();
        return self && self->isWindowFront();
    };
    // The watcher reports an increment while setBadgeCount takes a total, so 2 unseen plus a count
    // of 3 sets 5.
    watcher_->onNotified = [weak](int64_t count) {
        auto* self = weak.get();
        if (self && count > 0) self->setBadgeCount(self->unseen_ + count);
    };
    // Once the token has been read (off the main thread): asked once signed in, a later
    // sign-in asks through the chat view; the watcher polls only with a token.
    keychain_.whenLoaded([weak] {
        auto* self = weak.get();
        if (!self) return;
        if (self->keychain_.token()) self->notifications_.requestOnce();
        self->watcher_->start();
    });

    sessionObserver_ = center_.observe(veskSessionChanged, [weak] {
        if (auto* self = weak.get()) self->sessionChanged();
    });
    showWindow();
}

void AppDelegate::buildWindow() {
    AppShell::WindowSpec spec{config_.displayName(),
                              defaultWidth,
                              defaultHeight,
                              minWidth,
                              minHeight,
                              {7 / 255.0, 8 / 255.0, 11 / 255.0}};
    window_ = &shell_.buildMainWindow(spec);
    web_ = &shell_.chatView();
    // Saving is switched on only after the frame has been restored, as windowFrameChanged drops
    // whatever is reported while the flag is off.
    restoreFrame();
    frameAutosave_ = true;
    attachPageHooks();
}

void AppDelegate::restoreFrame() {
    if (auto frame = savedFrame(preferences_))
        window_->setFrame(*frame);
    else
        window_->setContentSizeCentered(defaultWidth, defaultHeight);
}

void AppDelegate::attachPageHooks() {
    auto weak = anchor_.weak();
    web_->onPageNotify = [weak](const std::string& title, const std::string& body,
                                const std::optional<std::string>& session) {
        if (auto* self = weak.get()) self->pageNotify(title, body, session);
    };
    // Captures the badge itself rather than the delegate and leaves unseen_ as it was. A count
    // below 1 clears the badge.
    web_->onBadge = [&badge = badge_](long long n) {
        badge.setBadge(n >= 1 ? std::optional(std::to_string(n)) : std::nullopt);
    };
    web_->onVoiceMode = [weak](bool on) {
        if (auto* self = weak.get()) self->voiceMode(on);
    };
}

// The common way to the front for the menu, hot key, notification and session paths. It also
// resets the unseen count, since showing the window counts as having seen what arrived.
void AppDelegate::showWindow() {
    base::assertMainThread(&mainQueue_);
    if (!window_) return;
    if (shell_.isHidden()) shell_.unhideApplication();
    shell_.activate();
    window_->present();
    setBadgeCount(0);
    web_->focusComposer();
}

// Hides only when the window is really in front; one that is visible behind another application is
// brought forward instead.
void AppDelegate::toggleWindow() {
    base::assertMainThread(&mainQueue_);
    if (window_ && shell_.isActive() && window_->isVisible() && window_->isKey() &&
        !window_->isMiniaturized())
        shell_.hideApplication();
    else
        showWindow();
}

// Unlike toggleWindow, this does not ask for the window to be key or the application active, so a
// window on screen is put away even while another application has the focus.
void AppDelegate::toggleWindowFromMenuBar() {
    base::assertMainThread(&mainQueue_);
    if (!window_) return;
    if (!shell_.isHidden() && window_->isVisible() && !window_->isMiniaturized() &&
        window_->isOnScreen()) {
        window_->orderOut();
        if (shell_.isActive()) shell_.hideApplication();
    } else {
        showWindow();
    }
}

// Both the watcher and pageNotify use this to decide whether the user is already looking at the
// chat.
bool AppDelegate::isWindowFront() const {
    base::assertMainThread(&mainQueue_);
    return window_ && shell_.isActive() && window_->isVisible() && window_->isKey() &&
           !window_->isMiniaturized();
}

// Returning false refuses the close. The window is only taken off screen, so window_ stays usable
// and showWindow can present it again.
bool AppDelegate::windowShouldClose() {
    base::assertMainThread(&mainQueue_);
    if (window_) window_->orderOut();
    return false;
}

bool AppDelegate::activatedAgain() {
    base::assertMainThread(&mainQueue_);
    showWindow();
    return true;
}

// With the window ordered out, activation alone leaves the count standing, because nothing has
// been seen yet.
void AppDelegate::becameActive() {
    base::assertMainThread(&mainQueue_);
    if (window_ && window_->isVisible()) setBadgeCount(0);
}

// The four keys must match those savedFrame reads, or the next start falls back to the default
// size.
void AppDelegate::windowFrameChanged(const WindowFrame& frame) {
    base::assertMainThread(&mainQueue_);
    if (!frameAutosave_) return;
    nlohmann::json o = {
        {"x", frame.x}, {"y", frame.y}, {"width", frame.width}, {"height", frame.height}};
    preferences_.set(frameAutosaveName, platform::Dictionary{o});
}

void AppDelegate::notificationClicked(const std::map<std::string, std::string>&) {
    base::assertMainThread(&mainQueue_);
    // The session in the user information does not pick a chat: the page decides on reload.
    showWindow();
    center_.post(veskReload);
}

// Keeps unseen_ and the badge in step: 3 shows as "3", while zero or less removes the badge.
void AppDelegate::setBadgeCount(int64_t count) {
    unseen_ = count;
    badge_.setBadge(count > 0 ? std::optional(std::to_string(count)) : std::nullopt);
}

// With the window in front nothing happens at all. Otherwise the message is counted on the badge
// even if the preference suppresses the notification itself.
void AppDelegate::pageNotify(const std::string& title, const std::string& body,
                             const std::optional<std::string>& session) {
    base::assertMainThread(&mainQueue_);
    if (isWindowFront()) return;
    if (AnswerNotifications::enabled(preferences_)) {
        platform::UserNotification n;
        n.identifier = base::newUuid();
        n.title = title;
        n.body = body;
        n.sound = true;
        // An empty session is treated like none, so the notification gets neither a thread nor a
        // session entry.
        if (session && !session->empty()) {
            n.userInfo["session"] = *session;
            n.threadID = *session;
        }
        notifier_.deliver(n);
    }
    setBadgeCount(unseen_ + 1);
}

bool AppDelegate::voiceFullScreenEnabled() const {
    return preferences_.boolean(voiceFullScreenKey).value_or(true);
}

// Repeated reports of the same state are ignored. The preference is read only at the moment voice
// mode turns on, so changing it midway does not stretch or restore the window.
void AppDelegate::voiceMode(bool on) {
    base::assertMainThread(&mainQueue_);
    if (on == voiceOn_ || !window_) return;
    voiceOn_ = on;
    if (!on) return unfill();
    if (!voiceFullScreenEnabled() || fill_ || window_->isNativeFullScreen() ||
        !window_->isVisible())
        return;
    auto screen = window_->screenFrame();
    if (!screen) return;
    // Taken before the chrome and frame change below, as unfill needs the values from before the
    // stretch.
    fill_ = Fill{window_->frame(), window_->chromeHidden()};
    frameAutosave_ = false;  // the stretched frame is not saved
    window_->setChromeHidden(true);
    window_->setFrame(*screen);
}

// Does nothing unless the window is filled, so callers need not check.
void AppDelegate::unfill() {
    if (!fill_ || !window_) return;
    Fill saved = *fill_;
    // Cleared before the window is touched, so a nested call to unfill returns at once. Saving
    // comes back on last, which leaves frame reports during the two calls below ignored.
    fill_.reset();
    window_->setChromeHidden(saved.chromeHidden);
    window_->setFrame(saved.frame);
    frameAutosave_ = true;
}

// Gives the window its own frame and chrome back before native full screen takes over. voiceOn_
// stays set, and the later switch-off finds nothing to undo.
void AppDelegate::enteringFullScreen() {
    base::assertMainThread(&mainQueue_);
    unfill();
}

// Drops the watcher's stored marks and last ID so that they do not carry over into the new
// session.
void AppDelegate::sessionChanged() {
    base::assertMainThread(&mainQueue_);
    preferences_.remove(SessionWatcher::marksKey);
    preferences_.remove(SessionWatcher::lastIDKey);
    showWindow();
}

void AppDelegate::reloadPage() {
    base::assertMainThread(&mainQueue_);
    if (web_) web_->reloadPage();
}

void AppDelegate::newChat() {
    base::assertMainThread(&mainQueue_);
    showWindow();
    if (web_) web_->newChat();
}

// The sum is rounded before it is limited, so the result cannot pass maxZoom; zoomOut mirrors this
// with minZoom.
void AppDelegate::zoomIn() {
    base::assertMainThread(&mainQueue_);
    if (web_) web_->setZoom(std::min(maxZoom, roundZoom(web_->zoom() + zoomStep)));
}

void AppDelegate::zoomOut() {
    base::assertMainThread(&mainQueue_);
    if (web_) web_->setZoom(std::max(minZoom, roundZoom(web_->zoom() - zoomStep)));
}

void AppDelegate::zoomReset() {
    base::assertMainThread(&mainQueue_);
    if (web_) web_->setZoom(1.0);
}

// Returns the new setting. A preference that was never stored counts as on, so the first call
// stores and returns false.
bool AppDelegate::toggleVoiceFullScreen() {
    base::assertMainThread(&mainQueue_);
    bool next = !voiceFullScreenEnabled();
    preferences_.set(voiceFullScreenKey, next);
    return next;
}

void AppDelegate::openHelp() {
    base::assertMainThread(&mainQueue_);
    shell_.openURL(config_.baseURL().str());
}

}  // namespace zuroru
