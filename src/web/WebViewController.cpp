/*
 * Drives the chat page: puts the session token into the page's cookies, loads the page, carries
 * out the policy's decisions and exchanges JSON messages with the page's script. The stored token
 * and the session cookie are kept in step both ways: the token is set as a cookie before a load,
 * and a cookie found after a finished load is written back to the keychain. Session changes and
 * reload requests come through the notification center, page messages through one table of
 * handlers. Page work belongs on the main thread, and callbacks that need the controller later
 * hold it weakly.
 */
#include "web/WebViewController.h"
#include "core/NotificationNames.h"

#include <glib.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "account/AuthManager.h"
#include "base/Base64.h"
#include "base/Clock.h"
#include "base/Log.h"
#include "base/MainQueue.h"
#include "base/MainThread.h"
#include "core/AppConfig.h"
#include "core/NotificationPermission.h"
#include "server/ClientIdentity.h"
#include "server/Keychain.h"
#include "web/Bridge.h"

namespace zuroru {

using nlohmann::json;

namespace {

// Clicks the page's own button; false when it is absent makes newChat load the chat page instead.
constexpr const char* kNewChatScript =
    "(function(){var b=document.getElementById('newChat');"
    "if(b){b.click();return true;}return false;})()";

constexpr const char* kFocusScript =
    "(function(){var t=document.getElementById('say')||document.querySelector('textarea');"
    "if(t){t.focus();}})()";

// A function body, not an expression: name and title arrive as arguments of callAsync, so neither
// has to be quoted into the script.
constexpr const char* kLaunchAppBody =
    "if (typeof window.launchApp === 'function') { window.launchApp(name, title); return true; }"
    " return false;";

// Runs inside the page, so the request goes out with the page's own session. The whole inner path
// is encoded as one value, which keeps its ? and & from being read as part of the outer query. A
// reply that is no JSON object becomes {}, so status and timing are still reported; ms includes
// reading the body.
constexpr const char* kProbeBody = R"JS(
const started = performance.now();
const r = await fetch('/api/vesk?path=' + encodeURIComponent('/macapp?do=frame&app=' + app));
let j = {};
try { j = await r.json(); } catch (e) {}
if (!j || typeof j !== 'object') j = {};
return { status: r.status, local_header: r.headers.get('x-vesk-local'),
         ms: Math.round(performance.now() - started), state: j.state, ok: j.ok, via: j.via,
         via_local: !!j.via_local, w: j.w, h: j.h, window: j.window, message: j.message,
         jpeg: j.jpeg || '', bridge: !!(window.veskNative && window.veskNative.macApps),
         launchApp: typeof window.launchApp === 'function', page: location.pathname };
)JS";

// A missing value or anything but a boolean counts as false, so the caller's fallback runs unless
// the script clearly answered true.
bool isTrue(const ScriptResult& r) {
    return r.value && r.value->is_boolean() && r.value->get<bool>();
}

// Empty text gives no value, so a probe without a picture writes no empty picture file.
std::optional<std::string> decodeBase64(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return base::base64Decode(text);
}

// The probe's record holds another app's frame: only the user may read it. The folder and
// files are made private even when an older, more open copy is already there.
void makePrivateFolder(const std::string& folder) {
    // The error can be ignored here: if the folder is missing, opening the file in it fails and
    // that is logged.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    ::chmod(folder.c_str(), 0700);
}

void writePrivateFile(const std::string& path, const std::string& bytes) {
    // O_NOFOLLOW makes the open fail when the file name is a symbolic link, so the frame is not
    // written to wherever it points. The mode 0600 counts only for a file created here; the fchmod
    // below covers one that already exists.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        base::log("could not write " + path);
        return;
    }
    ::fchmod(fd, 0600);
    // A write may take fewer bytes than asked: of 10 bytes with 6 taken, the next round starts at
    // byte 6 and asks for 4. A call interrupted by a signal is repeated; another failure ends the
    // loop and leaves the file incomplete.
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            base::log("could not write " + path);
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

// The base URL's origin as a page's `location.origin` spells it: the scheme, the host in lower
// case (an IPv6 address in brackets) and the port unless it is the scheme's default.
std::string baseOrigin(const base::Url& url) {
    const std::string host = base::asciiLower(url.host);
    std::string origin =
        url.scheme + "://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host);
    const bool defaultPort =
        (url.scheme == "https" && url.port == 443) || (url.scheme == "http" && url.port == 80);
    if (url.port >= 0 && !defaultPort) origin += ":" + std::to_string(url.port);
    return origin;
}

}  // namespace

// Fixed values

std::string WebViewController::userAgentApplicationName(const ClientIdentity& identity) {
    return "ZuroRU-Mac/" + identity.shortVersion() + " Safari/605.1.15";
}

std::vector<std::string> WebViewController::userScripts(const ClientIdentity& identity) {
    return {Bridge::script(identity.shortVersion(), Bridge::platform, Bridge::capabilities),
            Bridge::integrationScript()};
}

std::string WebViewController::probeFolder() {
    return std::string(g_get_user_state_dir()) + "/ZuroRU";
}

WebViewController::WebViewController(WebPage& page, const Services& services)
    : page_(page),
      config_(services.config),
      keychain_(services.keychain),
      auth_(services.auth),
      mainQueue_(services.mainQueue),
      center_(services.center),
      clock_(services.clock),
      notifications_(services.notifications) {}

std::shared_ptr<WebViewController> WebViewController::make(WebPage& page,
                                                           const Services& services) {
    // The constructor only stores what it is given; observing starts when the object is complete
    // and owned, so no notification meets a half-built controller.
    std::shared_ptr<WebViewController> controller(new WebViewController(page, services));
    controller->observe();
    return controller;
}

void WebViewController::observe() {
    // The handlers capture a weak pointer instead of this, so a notification that arrives after
    // the controller is gone does nothing.
    auto weak = anchor_.weak();
    auto& center = center_;
    sessionObserver_ = center.observe(veskSessionChanged, [weak] {
        if (auto* self = weak.get()) self->sessionChanged();
    });
    reloadObserver_ = center.observe(veskReload, [weak] {
        if (auto* self = weak.get()) self->reloadPage();
    });
}

// Session cookie and token

void WebViewController::start() {
    base::assertMainThread(&mainQueue_);
    // The splash stays while the token is read off the main thread (a locked keyring can take
    // seconds); the page then loads signed in or not, never signed out by the wait.
    auto weak = anchor_.weak();
    keychain_.whenLoaded([weak] {
        if (auto* self = weak.get()) self->startWithToken();
    });
}

// The keychain's token wins over a cookie. With a token, the page loads only in setCookie's
// callback, so its first request is already signed in. Without one, a session cookie still held by
// the page is taken into the keychain, and the page loads whether or not there was one.
void WebViewController::startWithToken() {
    base::assertMainThread(&mainQueue_);
    auto weak = anchor_.weak();
    if (auto token = keychain_.token()) {
        // Kept for the next finished load, where didFinishLoad offers it to the page in case the
        // cookie alone did not sign it in.
        pendingAdopt_ = token;
        setCookie(*token, [weak] {
            if (auto* self = weak.get()) self->loadChatPage();
        });
        return;
    }
    page_.allCookies([weak](std::vector<Cookie> cookies) {
        auto* self = weak.get();
        if (!self) return;
        // The first cookie with the right name and exactly the base host settles it: the search
        // ends there even when its value is empty.
        for (const auto& c : cookies) {
            if (c.name != cookieName || !WebPolicy::isBaseHostCookie(self->config_, c.domain))
                continue;
            if (!c.value.empty()) self->keychain_.setToken(c.value);
            break;
        }
        self->loadChatPage();
    });
}

void WebViewController::setCookie(const std::string& token, WebPage::Done done) {
    base::assertMainThread(&mainQueue_);
    Cookie cookie;
    cookie.name = cookieName;
    cookie.value = token;
    // The bare host, without a leading dot, is the form isBaseHostCookie accepts when the cookies
    // are read back.
    cookie.domain = config_.baseHost();
    cookie.path = "/";
    const auto now = clock_.wallNow();
    // The cookie wants a point in time, not a duration: the current wall time in seconds since the
    // epoch plus the lifetime.
    cookie.expires =
        std::chrono::duration<double>(now.time_since_epoch()).count() + cookieLifetimeSeconds;
    // Browsers generally do not send a Secure cookie over plain http, so with an http base URL the
    // flag must stay off or the page would load signed out.
    cookie.secure = base::asciiLower(config_.baseURL().scheme) == "https";
    cookie.httpOnly = true;
    cookie.sameSiteLax = true;
    page_.setCookie(cookie, std::move(done));
}

void WebViewController::clearCookie(bool all, WebPage::Done done) {
    base::assertMainThread(&mainQueue_);
    page_.clearWebsiteData(all, std::move(done));
}

// The notification brings no token, so the keychain is read afresh: no token means a sign-out, a
// token means a sign-in or a new session. Both ways end in a fresh load of the chat page.
void WebViewController::sessionChanged() {
    base::assertMainThread(&mainQueue_);
    auto weak = anchor_.weak();
    auto load = [weak] {
        if (auto* self = weak.get()) self->loadChatPage();
    };
    auto token = keychain_.token();
    if (!token) {
        // The load waits for the clearing to finish; started earlier, it could still send the old
        // session cookie.
        clearCookie(false, load);
        return;
    }
    pendingAdopt_ = token;
    setCookie(*token, load);
    // Asked here, after a sign-in, and not in startWithToken, so merely starting the application
    // does not raise the question.
    notifications_.requestOnce();
}

void WebViewController::didFinishLoad() {
    base::assertMainThread(&mainQueue_);
    page_.hideSplash(true);
    auto weak = anchor_.weak();
    if (pendingAdopt_) {
        // Taken out before the delay, so a second finished load in the meantime does not start
        // another hand-over of the same token.
        std::string token = std::move(*pendingAdopt_);
        pendingAdopt_.reset();
        mainQueue_.postDelayed(adoptionDelay, [weak, token] {
            auto* self = weak.get();
            // A sign-out (or another sign-in) meanwhile makes this hand-over stale: handing the
            // old token to the page would sign the user back in.
            if (!self || self->keychain_.token() != token) return;
            self->adoptIfGated(token);
        });
    }
    // This brings a session that was started or renewed inside the page into the keychain. A
    // missing or empty cookie leaves the stored token alone, so a sign-out is never concluded from
    // here.
    page_.allCookies([weak](std::vector<Cookie> cookies) {
        auto* self = weak.get();
        if (!self) return;
        for (const auto& c : cookies) {
            if (c.name != cookieName || !WebPolicy::isBaseHostCookie(self->config_, c.domain))
                continue;
            // Stored only when it differs, so ordinary page loads do not write the same token
            // again.
            if (!c.value.empty() && self->keychain_.token() != c.value)
                self->keychain_.setToken(c.value);
            break;
        }
    });
}

// Hands the token to the page's veskSetSession only when the gate test passes, the hook exists and
// the page's origin equals the base URL's. The origin is checked inside the script because another
// page may be loaded by the time it runs, and that page must not receive the token. The answer
// 'gated-no-hook' therefore also covers a gated page of a different origin.
void WebViewController::adoptIfGated(const std::string& token) {
    base::assertMainThread(&mainQueue_);
    const std::string script =
        "(function(){var g=document.getElementById('gate');"
        "var gated=!!(g&&g.offsetParent!==null&&getComputedStyle(g).display!=='none');"
        "if(gated&&location.origin===" +
        Bridge::jsString(baseOrigin(config_.baseURL())) +
        "&&typeof window.veskSetSession==='function'){window.veskSetSession(" +
        Bridge::jsString(token) +
        ");return 'adopted';}"
        "return gated?'gated-no-hook':'signed-in';})()";
    // The script answers with fixed words only, so logging its result does not put the token in
    // the log.
    page_.evaluate(script, [](const ScriptResult& r) {
        std::string text = !r.value               ? "no result"
                           : r.value->is_string() ? r.value->get<std::string>()
                                                  : r.value->dump();
        base::logAsWritten(base::LogLevel::Default, "", "ZuroRU session hook: " + text);
    });
}

// Loading and failures

void WebViewController::loadChatPage() {
    base::assertMainThread(&mainQueue_);
    // An error from an earlier attempt is taken away first, or it would stay over a page that now
    // loads well.
    page_.hideError();
    page_.load(config_.chatURL());
}

void WebViewController::reloadPage() {
    base::assertMainThread(&mainQueue_);
    // Without a current address there is nothing to reload, so the chat page is loaded from its
    // configured URL.
    if (page_.currentURL())
        page_.reload();
    else
        loadChatPage();
}

void WebViewController::didFailLoad(const std::string& domain, int code,
                                    const std::string& description) {
    base::assertMainThread(&mainQueue_);
    // A navigation that the policy stopped or turned into a download also ends as a load failure.
    // For example, WebKitPolicyError with code 102 returns here, and the page the user is looking
    // at stays without an error over it.
    if (WebPolicy::isSilentLoadError(domain, code)) return;
    page_.hideSplash(false);
    page_.showError(WebPolicy::loadErrorText(config_.displayName(), description));
}

void WebViewController::webContentProcessTerminated() {
    base::assertMainThread(&mainQueue_);
    // The view still knows its address after the page's process has ended, so a reload brings the
    // same page back in a new process.
    page_.reload();
}

// Page actions

double WebViewController::zoom() const {
    return page_.zoom();
}
void WebViewController::setZoom(double zoom) {
    base::assertMainThread(&mainQueue_);
    page_.setZoom(zoom);
}

void WebViewController::newChat() {
    base::assertMainThread(&mainQueue_);
    auto weak = anchor_.weak();
    page_.evaluate(kNewChatScript, [weak](const ScriptResult& r) {
        auto* self = weak.get();
        // A script that failed to run is treated like a missing button: loading the chat page is
        // the way to a new chat that needs nothing from the current page.
        if (self && !isTrue(r)) self->loadChatPage();
    });
    focusComposer();
}

void WebViewController::focusComposer() {
    base::assertMainThread(&mainQueue_);
    // The script can only move the focus within the page; the view itself must have the keyboard
    // focus for typing to arrive there.
    page_.focus();
    page_.evaluate(kFocusScript, nullptr);
}

void WebViewController::openDesktopApp(const std::string& name, const std::string& title) {
    base::assertMainThread(&mainQueue_);
    // The name is copied into the callback because the answer comes after this call has returned
    // and its references may be gone. A script error and a page without launchApp end in the same
    // log line.
    page_.callAsync(kLaunchAppBody, json{{"name", name}, {"title", title}},
                    [name](const ScriptResult& r) {
                        if (!isTrue(r))
                            base::log("the page has no launchApp; could not open " + name);
                    });
}

void WebViewController::probeMacApp(const std::string& app) {
    base::assertMainThread(&mainQueue_);
    auto weak = anchor_.weak();
    page_.callAsync(kProbeBody, json{{"app", app}}, [weak, app](const ScriptResult& r) {
        if (auto* self = weak.get()) self->writeProbe(app, r);
    });
}

// Writes the outcome under fixed names, so each probe replaces the last record. A probe that
// brings no picture leaves an earlier macapp-probe.jpg in place: look for jpeg_bytes in the JSON
// to see whether this probe delivered one.
void WebViewController::writeProbe(const std::string& app, const ScriptResult& outcome) {
    const auto now = clock_.wallNow();
    json record = {{"at", std::chrono::duration<double>(now.time_since_epoch()).count()},
                   {"app", app}};
    const std::string folder = probeFolder();
    makePrivateFolder(folder);
    if (outcome.error) {
        record["error"] = *outcome.error;
    } else {
        // Anything but an object is replaced by an empty one, so that the look-up and the erase
        // below have an object to work on.
        json result = outcome.value && outcome.value->is_object() ? *outcome.value : json::object();
        auto jpeg = result.find("jpeg");
        if (jpeg != result.end()) {
            std::optional<std::string> bytes;
            if (jpeg->is_string()) bytes = decodeBase64(jpeg->get<std::string>());
            // The Base64 text leaves the record whether or not it could be decoded, and only the
            // decoded size goes back in: "AAAA" is recorded as jpeg_bytes 3. Decoding comes first
            // because erasing invalidates the iterator.
            result.erase(jpeg);
            if (bytes) {
                writePrivateFile(folder + "/macapp-probe.jpg", *bytes);
                result["jpeg_bytes"] = bytes->size();
            }
        }
        record["result"] = result;
    }
    if (macAppStatus) record["host"] = macAppStatus();
    // Text from the page or the host may not be valid UTF-8. The replace handler substitutes such
    // bytes; the default one would throw and the record would be lost.
    writePrivateFile(folder + "/macapp-probe.json",
                     record.dump(2, ' ', false, json::error_handler_t::replace) + "\n");
}

// Tooltips are removed twice, since one may still appear after the first call: at once, and again
// after the delay, when the pointer has been nudged.
void WebViewController::dismissToolTip() {
    base::assertMainThread(&mainQueue_);
    page_.removeToolTips();
    auto weak = anchor_.weak();
    mainQueue_.postDelayed(toolTipDelay, [weak] {
        auto* self = weak.get();
        // Both the controller and its window can be gone by the time the delay has passed.
        if (!self || !self->page_.hasWindow()) return;
        self->page_.nudgePointer();
        self->page_.removeToolTips();
    });
}

// Navigation, new windows, downloads

WebViewController::Answer WebViewController::decideNavigation(const WebPolicy::Navigation& action) {
    base::assertMainThread(&mainQueue_);
    using Kind = WebPolicy::Decision::Kind;
    auto decision = WebPolicy::navigation(config_, action);
    if (!decision.logLine.empty()) base::log(decision.logLine);
    switch (decision.kind) {
        case Kind::allow:
        // The frame is not known yet. Letting the load go on leads to decideResponse, which judges
        // it again with the frame.
        case Kind::decideWithResponse:
            return Answer::allow;
        case Kind::download:
            return Answer::download;
        case Kind::cancel:
            // Here the load simply ends; the cases below also answer ignore, because the sign-in
            // manager or the system's handler takes over from the page.
            return Answer::ignore;
        case Kind::handToSignInManager:
            // The URL is present here and in the external case: the policy cancels a request
            // without one before it considers any other answer.
            auth_.handleOpenURL(*action.url);
            return Answer::ignore;
        case Kind::startSignIn:
            auth_.signIn();
            return Answer::ignore;
        case Kind::openExternally:
            page_.openExternally(*action.url);
            return Answer::ignore;
    }
    // A value outside the listed kinds is refused, not let through.
    return Answer::ignore;
}

WebViewController::Answer WebViewController::decideResponse(const std::string& url,
                                                            bool isMainFrame,
                                                            bool canShowMimeType) {
    base::assertMainThread(&mainQueue_);
    using Kind = WebPolicy::Decision::Kind;
    auto decision = WebPolicy::response(config_, url, isMainFrame, canShowMimeType);
    switch (decision.kind) {
        case Kind::allow:
            return Answer::allow;
        case Kind::download:
            return Answer::download;
        default:
            // Only a main-frame response gets here, when its URL belongs elsewhere or is refused.
            // The policy runs again through decideNavigation, which has the side effects and the
            // logging; nothing was logged above, so a refusal appears once. An outside https page,
            // for example, is first allowed with the frame unknown; its response then yields
            // openExternally, the system's handler opens it and the answer is ignore.
            return decideNavigation({url, false, WebPolicy::Frame::main});
    }
}

void WebViewController::newWindowRequested(const std::optional<std::string>& url) {
    base::assertMainThread(&mainQueue_);
    using Kind = WebPolicy::NewWindow::Kind;
    auto decision = WebPolicy::newWindow(config_, url);
    // A request without a URL comes back as nothing with an empty log line, so the cases that use
    // *url have one, and such a request ends without a trace in the log.
    switch (decision.kind) {
        case Kind::startSignIn:
            auth_.signIn();
            break;
        case Kind::loadHere:
            page_.load(*url);
            break;
        case Kind::openExternally:
            page_.openExternally(*url);
            break;
        case Kind::nothing:
            if (!decision.logLine.empty()) base::log(decision.logLine);
            break;
    }
}

WebPolicy::MediaAnswer WebViewController::mediaPermission(std::string_view mainDocument) const {
    return WebPolicy::mediaPermission(config_, mainDocument);
}

void WebViewController::downloadFailed(const std::string& description) {
    base::logAsWritten(base::LogLevel::Default, "", "ZuroRU download failed: " + description);
}

// Bridge

bool WebViewController::send(const json& event) {
    base::assertMainThread(&mainQueue_);
    std::string text;
    try {
        // dump throws when a string is not valid UTF-8. The event is then dropped as a whole, and
        // false tells the caller so.
        text = event.dump();
    } catch (const json::exception&) {
        return false;
    }
    // JSON text is also a JavaScript expression, so it can stand as the argument without further
    // quoting. The guard makes this a no-op on a page without the bridge; true means the script
    // was handed over, not that the page acted on it.
    page_.evaluate("window.veskNative && window.veskNative._emit(" + text + ");", nullptr);
    return true;
}

namespace {

// The page decides what it sends, so a value of the wrong type is treated as absent: a title of 5
// leads to the same default as no title.
std::optional<std::string> text(const json& message, const char* key) {
    auto it = message.find(key);
    if (it == message.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Only the boolean true turns something on; a missing value, 1 or "true" counts as off.
bool isOn(const json& message) {
    auto it = message.find("on");
    return it != message.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// The table is built on the first call and shared by all controllers. That works because the
// handlers capture no controller and get it as an argument instead. A new message type needs only
// a new row.
const std::vector<WebViewController::PageMessage>& WebViewController::pageMessages() {
    using C = WebViewController;
    // Dictation never starts here, but a page that stops or cancels it still gets the closing
    // event it may be waiting for.
    auto endDictation = [](C& c, const json&) {
        c.send({{"type", "dictation"}, {"state", "end"}});
    };
    auto voice = [](C& c, const json& m) {
        const bool on = isOn(m);
        if (c.onVoiceMode) c.onVoiceMode(on);
        if (on) c.dismissToolTip();
    };
    static const std::vector<PageMessage> table = {
        {"dictation.start",
         [](C& c, const json&) {
             // The error goes out before the end, so the page learns the reason while the
             // dictation is still open for it.
             c.send({{"type", "dictation"}, {"state", "error"}, {"error", "unsupported-on-mac"}});
             c.send({{"type", "dictation"}, {"state", "end"}});
         }},
        {"dictation.stop", endDictation},
        {"dictation.cancel", endDictation},
        {"signIn", [](C& c, const json&) { c.auth_.signIn(); }},
        {"setupCode", [](C& c, const json&) { c.auth_.promptForCode(); }},
        {"signOut", [](C& c, const json&) { c.auth_.signOut(); }},
        {"loggedOut",
         [](C& c, const json&) {
             // Captures the sign-in manager instead of the controller, so the sign-out still
             // happens if the controller goes away during the delay. The manager has to outlive
             // the posted task.
             c.mainQueue_.postDelayed(signOutDelay, [auth = &c.auth_] { auth->signOut(); });
         }},
        // No haptic feedback device on this desktop: nothing to play.
        {"haptic", [](C&, const json&) {}},
        {"notifications.request", [](C& c, const json&) { c.notifications_.request(); }},
        {"voice.active", voice},
        {"voice.mode", voice},
        {"openExternal",
         [](C& c, const json& m) {
             auto link = text(m, "url");
             auto url = link ? base::Url::parse(*link) : std::nullopt;
             // A missing or unparsable link is dropped without a log line; a link that parses but
             // may not be opened is logged by its scheme alone, so the rest of the address stays
             // out of the log.
             if (!url) return;
             if (AppConfig::isOpenableExternally(*url, true))
                 c.page_.openExternally(*link);
             else
                 base::log("openExternal refused scheme " +
                           (url->scheme.empty() ? std::string("?") : url->scheme));
         }},
        {"notify",
         [](C& c, const json& m) {
             auto session = text(m, "session");
             // An empty session is turned into none, so the receiver has a single form of "no
             // session" to check.
             if (session && session->empty()) session.reset();
             if (c.onPageNotify)
                 c.onPageNotify(text(m, "title").value_or(c.config_.displayName()),
                                text(m, "body").value_or(""), session);
         }},
        {"badge",
         [](C& c, const json& m) {
             auto it = m.find("count");
             long long count = 0;
             if (it != m.end() && it->is_number()) {
                 double d = it->get<double>();
                 // Converting a double that does not fit is undefined behaviour in C++, so the
                 // bounds stay just inside the range of long long, about 9.22e18. A count of 3.7
                 // becomes 3 and -2 stays -2, while 1e19, a string or a missing count gives 0.
                 if (std::isfinite(d) && d > -9.2e18 && d < 9.2e18)
                     count = static_cast<long long>(d);
             }
             if (c.onBadge) c.onBadge(count);
         }},
    };
    return table;
}

// Entry point for messages from the page. One that is no object, has no text as its type or names
// a type without a row is dropped silently, so a page that knows more messages than this table
// does no harm.
void WebViewController::handle(const json& message) {
    base::assertMainThread(&mainQueue_);
    if (!message.is_object()) return;
    auto type = text(message, "type");
    if (!type) return;
    for (const auto& row : pageMessages())
        if (*type == row.type) return row.handle(*this, message);
}

}  // namespace zuroru
