#include "web/WebViewController.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "account/AuthManager.h"
#include "base/Log.h"
#include "base/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "core/NotificationPermission.h"
#include "fakes/FakeServer.h"
#include "fakes/FakeWebShell.h"
#include "server/ClientIdentity.h"
#include "support/LogCapture.h"
#include "web/Bridge.h"
#include "web/WeakMessageHandler.h"

using namespace zuroru;

namespace {

using nlohmann::json;
using testsupport::LogCapture;

class WebViewControllerTest : public testing::Test {
  protected:
    void SetUp() override { make(); }
    // The controller and what it uses, made from the bundle as it is now.
    void make() {
        controller.reset();
        auth.reset();
        server.emplace(fake);
        identity.emplace(fake.bundle);
        auth = std::make_shared<AuthManager>(
            AuthManager::Services{server->config, server->keychain, *identity, fake.mainQueue,
                                  fake.center, fake.http, shell.dialogs, shell.webAuth},
            [](std::function<void(std::stop_token)> work) { work({}); });
        controller =
            WebViewController::make(page, {server->config, server->keychain, *auth, *identity,
                                           fake.mainQueue, fake.center, fake.clock, notifications});
        controller->onPageNotify = [this](const std::string& t, const std::string& b,
                                          const std::optional<std::string>& s) {
            notified.push_back({t, b, s});
        };
        controller->onBadge = [this](long long n) { badges.push_back(n); };
        controller->onVoiceMode = [this](bool on) { voice.push_back(on); };
    }
    void useBase(const char* base) {
        fake.bundle.values["VeskBaseURL"] = base;
        make();
    }
    std::optional<std::string> storedToken() { return server->keychain.token(); }
    void storeToken(const std::string& t) { server->keychain.setToken(t); }
    // The events sent to the page, in order.
    std::vector<json> events() {
        std::vector<json> out;
        const std::string head = "window.veskNative && window.veskNative._emit(";
        for (const auto& s : page.scripts)
            if (s.rfind(head, 0) == 0)
                out.push_back(json::parse(s.substr(head.size(), s.size() - head.size() - 2)));
        return out;
    }

    struct Notified {
        std::string title, body;
        std::optional<std::string> session;
    };
    fakes::FakePlatform fake;
    fakes::FakeWebShell shell;
    fakes::FakeWebPage page;
    NotificationPermission notifications{fake.preferences, fake.notifier};
    std::optional<fakes::FakeServer> server;
    std::optional<ClientIdentity> identity;
    std::shared_ptr<AuthManager> auth;
    std::shared_ptr<WebViewController> controller;
    std::vector<Notified> notified;
    std::vector<long long> badges;
    std::vector<bool> voice;
};

// Dispatch

TEST_F(WebViewControllerTest, DictationIsAnsweredAsUnsupportedThenEnded) {
    controller->handle({{"type", "dictation.start"}, {"lang", "de"}, {"onDevice", false}});
    auto sent = events();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0],
              (json{{"type", "dictation"}, {"state", "error"}, {"error", "unsupported-on-mac"}}));
    EXPECT_EQ(sent[1], (json{{"type", "dictation"}, {"state", "end"}}));

    page.scripts.clear();
    controller->handle({{"type", "dictation.stop"}});
    controller->handle({{"type", "dictation.cancel"}});
    sent = events();
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& e : sent) EXPECT_EQ(e, (json{{"type", "dictation"}, {"state", "end"}}));
}

TEST_F(WebViewControllerTest, NotifyAndBadgeReachTheHooks) {
    controller->handle(
        {{"type", "notify"}, {"title", "Done"}, {"body", "Your report"}, {"session", "s1"}});
    controller->handle({{"type", "notify"}, {"session", ""}});
    controller->handle({{"type", "notify"}, {"title", 5}, {"body", nullptr}, {"session", 7}});
    ASSERT_EQ(notified.size(), 3u);
    EXPECT_EQ(notified[0].title, "Done");
    EXPECT_EQ(notified[0].body, "Your report");
    EXPECT_EQ(notified[0].session, "s1");
    for (int i : {1, 2}) {
        EXPECT_EQ(notified[i].title, "Vesk AI");
        EXPECT_EQ(notified[i].body, "");
        EXPECT_EQ(notified[i].session, std::nullopt);
    }

    controller->handle({{"type", "badge"}, {"count", 3}});
    controller->handle({{"type", "badge"}, {"count", 2.9}});
    controller->handle({{"type", "badge"}, {"count", "4"}});
    controller->handle({{"type", "badge"}});
    controller->handle({{"type", "badge"}, {"count", 1e300}});
    EXPECT_EQ(badges, (std::vector<long long>{3, 2, 0, 0, 0}));
}

TEST_F(WebViewControllerTest, VoiceModeReachesTheHookAndDismissesToolTipsWhenOn) {
    controller->handle({{"type", "voice.mode"}, {"on", true}});
    controller->handle({{"type", "voice.active"}, {"on", false}});
    controller->handle({{"type", "voice.mode"}, {"on", "yes"}});
    controller->handle({{"type", "voice.mode"}});
    EXPECT_EQ(voice, (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(page.toolTipRemovals, 1);
    fake.mainQueue.runNextDelayed();
    EXPECT_EQ(page.nudges, 1);
    EXPECT_EQ(page.toolTipRemovals, 2);

    page.windowShown = false;
    controller->handle({{"type", "voice.active"}, {"on", true}});
    fake.mainQueue.runNextDelayed();
    EXPECT_EQ(page.nudges, 1) << "no window: nothing to nudge";
}

TEST_F(WebViewControllerTest, OpenExternalHandsOutOnlyOpenableLinks) {
    LogCapture logs;
    controller->handle({{"type", "openExternal"}, {"url", "https://example.org/x"}});
    controller->handle({{"type", "openExternal"}, {"url", "mailto:a@example.org"}});
    controller->handle({{"type", "openExternal"}, {"url", "file:///etc/passwd"}});
    controller->handle({{"type", "openExternal"}, {"url", "https://"}});
    controller->handle({{"type", "openExternal"}, {"url", "not a url"}});
    controller->handle({{"type", "openExternal"}});
    controller->handle({{"type", "openExternal"}, {"url", 42}});
    EXPECT_EQ(page.opened,
              (std::vector<std::string>{"https://example.org/x", "mailto:a@example.org"}));
    EXPECT_EQ(logs.count("ZuroRU: openExternal refused scheme file"), 1u);
    EXPECT_EQ(logs.count("ZuroRU: openExternal refused scheme https"), 1u);
    EXPECT_EQ(logs.lines().size(), 2u);
}

TEST_F(WebViewControllerTest, AccountMessagesReachTheSignInManager) {
    controller->handle({{"type", "signIn"}});
    ASSERT_EQ(shell.webAuth.starts.size(), 1u);
    EXPECT_TRUE(auth->signInInProgress());

    controller->handle({{"type", "setupCode"}});
    ASSERT_EQ(shell.dialogs.open(), 1u);
    EXPECT_EQ(shell.dialogs.last().message, "Connect with a setup code");

    storeToken("tok");
    controller->handle({{"type", "signOut"}});
    EXPECT_EQ(storedToken(), std::nullopt);

    storeToken("tok");
    controller->handle({{"type", "loggedOut"}});
    EXPECT_EQ(storedToken(), "tok") << "the page's sign-out is followed 1.5 s later";
    auto before = fake.clock.now();
    ASSERT_TRUE(fake.mainQueue.runNextDelayed());
    EXPECT_EQ(fake.clock.now() - before, std::chrono::milliseconds(1500));
    EXPECT_EQ(storedToken(), std::nullopt);
}

TEST_F(WebViewControllerTest, NotificationRequestIsRecordedAndAsked) {
    controller->handle({{"type", "notifications.request"}});
    controller->handle({{"type", "notifications.request"}});
    EXPECT_EQ(fake.preferences.boolean("vesk.notificationsAsked"), true);
    EXPECT_EQ(fake.notifier.permissionRequests, 2);
}

TEST_F(WebViewControllerTest, WrongShapesAndUnknownTypesAreIgnored) {
    LogCapture logs;
    const json bodies[] = {nullptr,
                           3,
                           "notify",
                           json::array({"notify"}),
                           json::object(),
                           {{"type", 1}},
                           {{"type", "Notify"}},
                           {{"type", "unknown"}},
                           {{"type", "haptic"}, {"style", "heavy"}}};
    for (const auto& b : bodies) controller->handle(b);
    EXPECT_TRUE(notified.empty());
    EXPECT_TRUE(badges.empty());
    EXPECT_TRUE(page.scripts.empty());
    EXPECT_TRUE(logs.empty());
}

// Message handler

// Both handlers, each message from every kind of frame: only the main frame of a trusted origin
// is obeyed; the rest is refused and logged.
TEST_F(WebViewControllerTest, HandlersObeyOnlyTheMainFrameOfATrustedOrigin) {
    struct Frame {
        bool mainFrame;
        const char *protocol, *host;
        bool obeyed;
    };
    const Frame frames[] = {
        {true, "https", "vesk.ai", true},
        {true, "https", "chat.vesk.ai", true},
        {false, "https", "vesk.ai", false},
        {false, "https", "evil.example", false},
        {true, "https", "evil.example", false},
        {true, "https", "notvesk.ai", false},
        {true, "http", "vesk.ai", false},
        {true, "blob", "", false},
        {true, "", "", false},
    };
    // Each handler with a message whose effect shows: a badge, a sign-out.
    const std::pair<const char*, json> handlers[] = {
        {"vesk", {{"type", "badge"}, {"count", 5}}},
        {"veskAuth", {{"action", "signout"}}},
    };
    for (const auto& [name, body] : handlers) {
        WeakMessageHandler handler(name, controller, server->config);
        for (const auto& f : frames) {
            LogCapture logs;
            badges.clear();
            storeToken("tok");
            handler.receive({body, f.mainFrame, f.protocol, f.host});
            const bool obeyed = !badges.empty() || !storedToken();
            const std::string where =
                std::string(f.mainFrame ? "main " : "sub ") + f.protocol + "://" + f.host;
            EXPECT_EQ(obeyed, f.obeyed) << name << " from " << where;
            EXPECT_EQ(logs.count(std::string("ZuroRU: refused a ") + name + " message from " +
                                 f.protocol + "://" + f.host),
                      f.obeyed ? 0u : 1u)
                << name << " from " << where;
        }
    }
}

TEST_F(WebViewControllerTest, HandlerDropsMessagesOnceTheControllerIsGone) {
    WeakMessageHandler vesk("vesk", controller, server->config);
    controller.reset();
    vesk.receive({{{"type", "badge"}, {"count", 5}}, true, "https", "vesk.ai"});
    EXPECT_TRUE(badges.empty());
}

TEST_F(WebViewControllerTest, AuthHandlerSignsOutOnlyForTheExactAction) {
    EXPECT_EQ(WeakMessageHandler::authMessage({{"action", "signout"}}),
              (json{{"type", "signOut"}}));
    const json signIns[] = {{{"action", "SignOut"}},
                            {{"action", "signin"}},
                            json::object(),
                            {{"action", 1}},
                            "signout",
                            nullptr};
    for (const auto& b : signIns)
        EXPECT_EQ(WeakMessageHandler::authMessage(b), (json{{"type", "signIn"}})) << b.dump();

    storeToken("tok");
    WeakMessageHandler authHandler("veskAuth", controller, server->config);
    authHandler.receive({{{"action", "signout"}}, true, "https", "vesk.ai"});
    EXPECT_EQ(storedToken(), std::nullopt);
    authHandler.receive({json::object(), true, "https", "vesk.ai"});
    EXPECT_EQ(shell.webAuth.starts.size(), 1u);
}

// Cookie and token

TEST_F(WebViewControllerTest, StartWithATokenWritesTheCookieThenLoads) {
    storeToken("tok/1");
    fake.clock.setWallNow(
        std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)));
    controller->start();
    ASSERT_EQ(page.setCookies.size(), 1u);
    EXPECT_TRUE(page.loads.empty()) << "the page loads once the cookie is stored";
    const Cookie& c = page.setCookies[0];
    EXPECT_EQ(c.name, "vesk_session");
    EXPECT_EQ(c.value, "tok/1");
    EXPECT_EQ(c.domain, "vesk.ai");
    EXPECT_EQ(c.path, "/");
    EXPECT_EQ(c.expires, 1'700'000'000.0 + 2592000);
    EXPECT_TRUE(c.secure);
    EXPECT_TRUE(c.httpOnly);
    EXPECT_TRUE(c.sameSiteLax);
    page.complete();
    EXPECT_EQ(page.loads, (std::vector<std::string>{"https://vesk.ai/chat"}));
    EXPECT_EQ(controller->pendingAdopt(), "tok/1");
}

TEST_F(WebViewControllerTest, CookieIsNotSecureUnderPlainHttp) {
    useBase("http://127.0.0.1:8790/");
    controller->setCookie("t", nullptr);
    ASSERT_EQ(page.setCookies.size(), 1u);
    EXPECT_FALSE(page.setCookies[0].secure);
    EXPECT_EQ(page.setCookies[0].domain, "127.0.0.1");
    EXPECT_EQ(server->config.chatURL(), "http://127.0.0.1:8790/chat");
}

// Both places that adopt a page cookie (the start without a token, and every completed load)
// take only a host-only cookie of the base host itself: a domain cookie or a subdomain's could
// have been set by any host under the service's domain.
TEST_F(WebViewControllerTest, OnlyTheBaseHostsOwnCookieIsAdoptedAtStartAndAfterALoad) {
    struct Case {
        std::vector<Cookie> cookies;
        std::optional<std::string> adopted;
    };
    auto cookie = [](std::string domain, std::string value, std::string name = "vesk_session") {
        Cookie c;
        c.name = name;
        c.domain = domain;
        c.value = value;
        return c;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{cookie("vesk.ai", "exact")}, "exact"},
        {{cookie("VESK.ai", "cased")}, "cased"},
        {{cookie(".vesk.ai", "x")}, std::nullopt},  // a domain cookie
        {{cookie("chat.vesk.ai", "x")}, std::nullopt},
        {{cookie(".chat.vesk.ai.", "x")}, std::nullopt},
        {{cookie("vesk.ai.", "x")}, std::nullopt},
        {{cookie("evil.example", "x")}, std::nullopt},
        {{cookie("notvesk.ai", "x")}, std::nullopt},
        {{cookie(".notvesk.ai", "x")}, std::nullopt},
        {{cookie("vesk.ai.evil.example", "x")}, std::nullopt},
        {{cookie("ai", "x")}, std::nullopt},
        {{cookie("", "x")}, std::nullopt},
        {{cookie("vesk.ai", "x", "other")}, std::nullopt},
        {{cookie("vesk.ai", ""), cookie("vesk.ai", "later")}, std::nullopt},  // the first ends it
        {{cookie(".vesk.ai", "x"), cookie("vesk.ai", "second")}, "second"},
    };
    for (const auto& c : cases) {
        const std::string what = c.cookies.empty() ? "(none)" : c.cookies[0].domain;
        server->keychain.setToken(std::nullopt);
        page.cookies = c.cookies;
        page.loads.clear();
        controller->start();
        page.complete();
        EXPECT_EQ(storedToken(), c.adopted) << "at start: " << what;
        EXPECT_EQ(page.loads.size(), 1u);
        EXPECT_EQ(controller->pendingAdopt(), std::nullopt);

        server->keychain.setToken(std::nullopt);
        controller->didFinishLoad();
        page.complete();
        EXPECT_EQ(storedToken(), c.adopted) << "after a load: " << what;
    }
}

TEST_F(WebViewControllerTest, CompletedLoadOffersThePendingTokenAfterTwoSecondsOnce) {
    LogCapture logs;
    storeToken("tok");
    controller->start();
    page.complete();
    page.nextResults.push_back({json("adopted"), std::nullopt});
    controller->didFinishLoad();
    EXPECT_EQ(page.splashHides, (std::vector<bool>{true}));
    EXPECT_EQ(controller->pendingAdopt(), std::nullopt);
    page.complete();
    EXPECT_TRUE(page.scripts.empty()) << "nothing before 2.0 s";

    auto before = fake.clock.now();
    ASSERT_TRUE(fake.mainQueue.runNextDelayed());
    EXPECT_EQ(fake.clock.now() - before, std::chrono::milliseconds(2000));
    ASSERT_EQ(page.scripts.size(), 1u);
    EXPECT_NE(page.scripts[0].find("window.veskSetSession(\"tok\")"), std::string::npos);
    page.complete();
    EXPECT_EQ(logs.count("ZuroRU session hook: adopted"), 1u);

    controller->didFinishLoad();
    page.complete();
    EXPECT_FALSE(fake.mainQueue.runNextDelayed()) << "offered once";
}

TEST_F(WebViewControllerTest, AdoptionResultIsLoggedWhateverItIs) {
    LogCapture logs;
    page.nextResults.push_back({std::nullopt, "ReferenceError"});
    controller->adoptIfGated("a\"b");
    page.complete();
    EXPECT_NE(page.scripts[0].find(R"(veskSetSession("a\"b"))"), std::string::npos);
    EXPECT_EQ(logs.count("ZuroRU session hook: no result"), 1u);
}

// The token goes only to a page at the base origin itself, as `location.origin` spells it.
TEST_F(WebViewControllerTest, TheTokenIsHandedOnlyToAPageAtTheBaseOrigin) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://vesk.ai", "https://vesk.ai"},
        {"https://Vesk.AI:443/app/", "https://vesk.ai"},
        {"http://127.0.0.1:8790/", "http://127.0.0.1:8790"},
        {"http://localhost:80", "http://localhost"},
        {"https://[::1]:8443", "https://[::1]:8443"},
    };
    for (const auto& [base, origin] : cases) {
        useBase(base);
        page.scripts.clear();
        controller->adoptIfGated("tok");
        ASSERT_EQ(page.scripts.size(), 1u) << base;
        const std::string& script = page.scripts[0];
        const std::string check = "location.origin===" + Bridge::jsString(origin) + "&&";
        const size_t at = script.find(check);
        EXPECT_NE(at, std::string::npos) << base << ": " << script;
        EXPECT_LT(at, script.find("window.veskSetSession(")) << base;
    }
}

TEST_F(WebViewControllerTest, ASessionCookieSetByThePageReachesTheTokenStore) {
    int writes = 0;
    auto token = fake.center.observe(veskAuthChanged, [&] { ++writes; });
    Cookie c;
    c.name = "vesk_session";
    c.domain = "vesk.ai";
    c.value = "from-page";
    page.cookies = {c};
    controller->didFinishLoad();
    page.complete();
    EXPECT_EQ(storedToken(), "from-page");
    EXPECT_EQ(writes, 1);
    controller->didFinishLoad();
    page.complete();
    EXPECT_EQ(writes, 1) << "an unchanged value is not written again";
    page.cookies[0].value = "";
    controller->didFinishLoad();
    page.complete();
    EXPECT_EQ(storedToken(), "from-page");
}

// The token is handed to the page a moment after the load, unless the user signed out (or in
// as someone else) within that moment.
TEST_F(WebViewControllerTest, ASignOutBeforeTheHandOverCancelsIt) {
    struct Case {
        std::string what;
        std::optional<std::string> tokenMeanwhile;
        bool handedOver;
    };
    for (const auto& c : std::vector<Case>{{"still signed in", "old", true},
                                           {"signed out", std::nullopt, false},
                                           {"signed in again", "new", false}}) {
        SCOPED_TRACE(c.what);
        make();
        page.scripts.clear();
        storeToken("old");
        controller->sessionChanged();
        page.complete();
        controller->didFinishLoad();
        page.complete();
        server->keychain.setToken(c.tokenMeanwhile);  // within the hand-over delay
        while (fake.mainQueue.runNextDelayed()) {
        }
        const auto handed = std::count_if(
            page.scripts.begin(), page.scripts.end(),
            [](const std::string& s) { return s.find("veskSetSession") != std::string::npos; });
        EXPECT_EQ(handed, c.handedOver ? 1 : 0);
    }
}

TEST_F(WebViewControllerTest, SignOutClearsOnlyCookiesAndReloads) {
    controller->sessionChanged();
    EXPECT_EQ(page.clears, (std::vector<bool>{false}));
    EXPECT_TRUE(page.loads.empty());
    page.complete();
    EXPECT_EQ(page.loads, (std::vector<std::string>{"https://vesk.ai/chat"}));
    EXPECT_EQ(fake.notifier.permissionRequests, 0);
}

TEST_F(WebViewControllerTest, SignInWritesTheCookieReloadsAndAsksForNotificationsOnce) {
    storeToken("new");
    fake.center.post(veskSessionChanged);
    ASSERT_EQ(page.setCookies.size(), 1u);
    EXPECT_EQ(page.setCookies[0].value, "new");
    page.complete();
    EXPECT_EQ(page.loads.size(), 1u);
    EXPECT_EQ(controller->pendingAdopt(), "new");
    EXPECT_EQ(fake.notifier.permissionRequests, 1);
    fake.center.post(veskSessionChanged);
    EXPECT_EQ(fake.notifier.permissionRequests, 1);
}

// Page actions and load failures

TEST_F(WebViewControllerTest, ReloadLoadsTheChatPageWhenNothingIsLoaded) {
    controller->reloadPage();
    EXPECT_EQ(page.loads, (std::vector<std::string>{"https://vesk.ai/chat"}));
    controller->reloadPage();
    EXPECT_EQ(page.reloads, 1);
    fake.center.post(veskReload);
    EXPECT_EQ(page.reloads, 2);
}

TEST_F(WebViewControllerTest, NewChatFallsBackToLoadingTheChatPage) {
    struct Case {
        ScriptResult result;
        bool loads;
    };
    const Case cases[] = {{{json(true), std::nullopt}, false},
                          {{json(false), std::nullopt}, true},
                          {{json("true"), std::nullopt}, true},
                          {{std::nullopt, std::nullopt}, true},
                          {{std::nullopt, "TypeError"}, true}};
    for (const auto& c : cases) {
        page.loads.clear();
        page.focuses = 0;
        page.nextResults.push_back(c.result);
        controller->newChat();
        EXPECT_EQ(page.focuses, 1) << "the composer is focused right away";
        page.complete();
        EXPECT_EQ(page.loads.size(), c.loads ? 1u : 0u);
    }
}

TEST_F(WebViewControllerTest, FailedLoadsShowTheErrorPanelUnlessSilent) {
    controller->didFailLoad("WebKitNetworkError", 302, "Load cancelled");
    controller->didFailLoad("WebKitPolicyError", 102, "Frame load interrupted");
    EXPECT_EQ(page.error, std::nullopt);
    EXPECT_TRUE(page.splashHides.empty());
    controller->didFailLoad("GResolverError", 0, "Host not found");
    EXPECT_EQ(page.error, "Vesk AI can't be reached right now.\nHost not found");
    EXPECT_EQ(page.splashHides, (std::vector<bool>{false}));
    controller->retryTapped();
    EXPECT_EQ(page.error, std::nullopt);
    EXPECT_EQ(page.loads.size(), 1u);
}

TEST_F(WebViewControllerTest, OpenDesktopAppLogsWhenThePageCannot) {
    LogCapture logs;
    page.nextResults = {{json(true), std::nullopt}, {json(false), std::nullopt}};
    controller->openDesktopApp("mac-notes", "Notes");
    controller->openDesktopApp("mac-x", "X");
    page.complete();
    ASSERT_EQ(page.calls.size(), 2u);
    EXPECT_EQ(page.calls[0].second, (json{{"name", "mac-notes"}, {"title", "Notes"}}));
    EXPECT_EQ(logs.count("ZuroRU: the page has no launchApp; could not open mac-x"), 1u);
    EXPECT_EQ(logs.lines().size(), 1u);
}

// Navigation and new windows

TEST_F(WebViewControllerTest, NavigationsCarryOutTheirDecisions) {
    using Answer = WebViewController::Answer;
    using WebPolicy::Frame;
    LogCapture logs;
    EXPECT_EQ(controller->decideNavigation({"https://vesk.ai/chat", false, Frame::unknown}),
              Answer::allow);
    EXPECT_EQ(controller->decideNavigation({"https://elsewhere.example/", false, Frame::unknown}),
              Answer::allow);
    EXPECT_TRUE(page.opened.empty()) << "the frame decides when the response comes";
    EXPECT_EQ(controller->decideResponse("https://elsewhere.example/", true, true), Answer::ignore);
    EXPECT_EQ(page.opened, (std::vector<std::string>{"https://elsewhere.example/"}));
    EXPECT_EQ(controller->decideResponse("https://elsewhere.example/", false, true), Answer::allow);
    EXPECT_EQ(controller->decideResponse("https://vesk.ai/x.zip", true, false), Answer::download);

    EXPECT_EQ(controller->decideResponse("https://vesk.ai/chat?app=mac&state=p", true, true),
              Answer::ignore);
    EXPECT_EQ(shell.webAuth.starts.size(), 1u);

    EXPECT_EQ(
        controller->decideNavigation({"zuroru://auth?token=t&state=s", false, Frame::unknown}),
        Answer::ignore);
    EXPECT_EQ(logs.count("sign-in callback refused (opened URL): state missing or did not match"),
              1u)
        << "the sign-in manager got the link";
    EXPECT_EQ(controller->decideNavigation({"file:///etc/passwd", false, Frame::unknown}),
              Answer::ignore);
    EXPECT_EQ(logs.count("ZuroRU: refused to open a file: link"), 1u);
}

TEST_F(WebViewControllerTest, NewWindowsNeverOpenAsWindows) {
    LogCapture logs;
    controller->newWindowRequested("https://vesk.ai/chat/42");
    controller->newWindowRequested("https://elsewhere.example/");
    controller->newWindowRequested("file:///tmp/x");
    controller->newWindowRequested(std::nullopt);
    controller->newWindowRequested("https://vesk.ai/chat?app=mac");
    EXPECT_EQ(page.loads, (std::vector<std::string>{"https://vesk.ai/chat/42"}));
    EXPECT_EQ(page.opened, (std::vector<std::string>{"https://elsewhere.example/"}));
    EXPECT_EQ(logs.count("ZuroRU: refused to open a file: window"), 1u);
    EXPECT_EQ(shell.webAuth.starts.size(), 1u);
}

TEST_F(WebViewControllerTest, SendRefusesWhatCannotBeWritten) {
    EXPECT_TRUE(controller->send({{"type", "x"}, {"text", "</script>"}}));
    EXPECT_FALSE(controller->send({{"type", "x"}, {"text", "\xC3"}}));
    EXPECT_EQ(page.scripts.size(), 1u);
}

TEST_F(WebViewControllerTest, UserScriptsAreTheBridgeThenTheIntegration) {
    auto scripts = WebViewController::userScripts(*identity);
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_NE(scripts[0].find("window.veskNative = k"), std::string::npos);
    EXPECT_NE(scripts[0].find(R"(version: "1.0")"), std::string::npos);
    EXPECT_NE(scripts[1].find("k.notify"), std::string::npos);
    fake.bundle.values["CFBundleShortVersionString"] = "2.5";
    EXPECT_EQ(WebViewController::userAgentApplicationName(ClientIdentity(fake.bundle)),
              "ZuroRU-Mac/2.5 Safari/605.1.15");
}

}  // namespace
