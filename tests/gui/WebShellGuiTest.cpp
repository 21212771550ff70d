// The web shell and the account with the real application, real WebKitGTK and the stand-in: the
// page's bridge reaches the application both ways, foreign frames reach nothing, the cookie and
// the token store follow each other, sign-in, setup codes, sign-out and downloads. The page is
// driven through the stand-in's page driver (POST /_dev/page/commands), and what the page sees
// comes back as its reports to /page/event.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "linux/adapters/gtk/GtkKeyGuard.h"
#include "support/AppUnderTest.h"
#include "support/Artifacts.h"
#include "support/DevService.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/ScopedEnv.h"
#include "support/Tool.h"
#include "support/WaitFor.h"

using namespace zuroru;

using namespace testsupport;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// One application against one stand-in, with a browser stand-in that writes down what the
// application hands to the user's default handler.
class Harness {
  public:
    Harness() : app(service) {
        const std::string apps = app.home() / ".local/share/applications";
        std::filesystem::create_directories(apps);
        std::ofstream(apps + "/zuroru-test-browser.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test browser\nNoDisplay=true\n"
               "Exec=sh -c 'echo \"$1\" >> \"$HOME/opened.txt\"' sh %u\n"
               "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n";
        std::ofstream(app.home() / ".config/mimeapps.list")
            << "[Default Applications]\n"
               "x-scheme-handler/http=zuroru-test-browser.desktop\n"
               "x-scheme-handler/https=zuroru-test-browser.desktop\n"
               "x-scheme-handler/mailto=zuroru-test-browser.desktop\n";
    }

    // Starts the application and waits until its chat page is up and driven.
    json start() {
        app.start();
        return waitEvent("driver-ready");
    }

    // The page's reports named `name` after `since` (a request sequence number).
    std::vector<json> events(const std::string& name, uint64_t since = 0) {
        std::vector<json> out;
        for (const auto& r : service.requests("route=/page/event&since=" + std::to_string(since))) {
            auto body = json::parse(r["body"].get<std::string>(), nullptr, false);
            if (body.is_object() && body.value("event", "") == name) out.push_back(body);
            lastSeq = std::max<uint64_t>(lastSeq, r["seq"].get<uint64_t>());
        }
        return out;
    }
    // Waits for the next report named `name` that comes after the ones already waited for.
    json waitEvent(const std::string& name, const std::function<bool(const json&)>& match = nullptr,
                   std::chrono::milliseconds deadline = 60s) {
        json found;
        uint64_t since = seen[name];
        bool ok = waitFor(
            [&] {
                for (const auto& r :
                     service.requests("route=/page/event&since=" + std::to_string(since))) {
                    auto body = json::parse(r["body"].get<std::string>(), nullptr, false);
                    since = r["seq"].get<uint64_t>();
                    if (body.is_object() && body.value("event", "") == name &&
                        (!match || match(body))) {
                        found = body;
                        seen[name] = since;
                        return true;
                    }
                }
                return false;
            },
            deadline, 50ms);
        EXPECT_TRUE(ok) << "the page never reported " << name << "\n"
                        << app.process().output() << "\n"
                        << service.requests("prefix=/page/").dump(1);
        return found;
    }

    // Has the page carry out a command and returns its result.
    json command(json cmd) {
        auto id = service.control("POST", "/_dev/page/commands", cmd)["id"];
        auto done = waitEvent("command-done", [&](const json& b) { return b["id"] == id; });
        return done.value("result", json());
    }
    json call(const std::string& method, json args = json::array()) {
        return command({{"action", "call"}, {"method", method}, {"args", args}});
    }
    // A command that replaces the page (signing out reloads it, the sign-in gate navigates):
    // the page may be gone before it reports the command done, so only the command is queued.
    void commandReplacingThePage(json cmd) { service.control("POST", "/_dev/page/commands", cmd); }
    void callReloading(const std::string& method) {
        commandReplacingThePage({{"action", "call"}, {"method", method}, {"args", json::array()}});
    }

    std::optional<std::string> storedToken() {
        return commandQuery({"secret-tool", "lookup", "service", app.appID() + ".app.session",
                             "account", "vesk_session"});
    }
    void storeToken(const std::string& token) { ASSERT_EQ(app.storeToken(token), ""); }

    // Puts a session cookie into the web view's cookie store (libsoup's table), as an earlier
    // visit to `domain` would have left it. Call before start().
    void seedSessionCookie(const std::string& domain, const std::string& value) {
        const std::string folder = app.home() / (".local/share/" + app.appID() + "/website-data");
        std::filesystem::create_directories(folder);
        const std::string sql =
            "CREATE TABLE IF NOT EXISTS moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value "
            "TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER, isSecure INTEGER, "
            "isHttpOnly INTEGER, sameSite INTEGER); INSERT INTO moz_cookies (name, value, host, "
            "path, expiry, lastAccessed, isSecure, isHttpOnly, sameSite) VALUES ('vesk_session', "
            "'" +
            value + "', '" + domain + "', '/', 4102444800, 0, 0, 1, 0);";
        ChildProcess child(ChildSpec{{"sqlite3", folder + "/cookies.sqlite", sql}, {}, "", ""});
        ASSERT_EQ(child.waitExit(30s), 0) << child.output();
    }

    size_t logged(const std::string& text) {
        const std::string out = app.process().output();
        size_t n = 0;
        for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
        return n;
    }
    bool waitLogged(const std::string& text, size_t times = 1,
                    std::chrono::milliseconds deadline = 30s) {
        bool ok = waitFor([&] { return logged(text) >= times; }, deadline);
        EXPECT_TRUE(ok) << "never logged: " << text << "\n" << app.process().output();
        return ok;
    }

    // A visible window of the application titled exactly `title`. (A name search also lists
    // windows whose title differs, so each is checked.)
    std::string window(const std::string& title) {
        std::string pattern = "^";
        for (char c : title) {
            if (std::string_view(".?*+()[]{}|^$\\").find(c) != std::string_view::npos)
                pattern += '\\';
            pattern += c;
        }
        for (const auto& id :
             searchWindows({"--onlyvisible", "--pid", std::to_string(app.process().pid()), "--name",
                            pattern + "$"}))
            if (windowName(id) == title) return id;  // absent: it closed meanwhile
        return "";
    }
    std::string waitWindow(const std::string& title, std::chrono::milliseconds deadline = 30s) {
        std::string id;
        bool ok = waitFor([&] { return !(id = window(title)).empty(); }, deadline, 50ms);
        EXPECT_TRUE(ok) << "no window titled " << title << "\n" << app.process().output();
        if (ok) seenAt.emplace(id, std::chrono::steady_clock::now());
        return id;
    }
    // Real key presses (through the X server) into the window. A dialog drops Return and space
    // in its first half second (typing meant for another window), so like a person, this first
    // reads it that long; it was up before it was seen.
    void keys(const std::string& id, const std::vector<std::string>& keys) {
        if (auto it = seenAt.find(id); it != seenAt.end())
            std::this_thread::sleep_until(it->second + adapters::keyGuardSpan);
        std::vector<std::string> argv = {"xdotool", "windowactivate",  "--sync", id,
                                         "key",     "--clearmodifiers"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        commandOutput(argv);
    }
    void type(const std::string& id, const std::string& text) {
        commandOutput({"xdotool", "windowactivate", "--sync", id, "type", "--delay", "30", text});
    }

    std::vector<std::string> opened() {
        std::vector<std::string> lines;
        std::istringstream in(readFile(app.home() / "opened.txt"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    DevService service;
    AppUnderTest app;
    std::map<std::string, uint64_t> seen;
    uint64_t lastSeq = 0;
    std::map<std::string, std::chrono::steady_clock::time_point> seenAt;  // windows, when found
};

class WebShellGuiTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "needs the headless session of scripts/test";
        // The bridge's debug lines show which page messages reached the application.
        debugLines.emplace("G_MESSAGES_DEBUG", ZURORU_DEFAULT_APP_ID);
    }
    std::optional<ScopedEnv> debugLines;
};

TEST_F(WebShellGuiTest, PageGetsTheBridgeAndEachMessageReachesTheApplication) {
    Harness h;
    h.storeToken(h.service.newToken());  // the signed-in page has the voice overlay
    auto ready = h.start();
    EXPECT_TRUE(ready["native"].get<bool>());
    EXPECT_TRUE(ready["signedIn"].get<bool>());

    auto native = h.command({{"action", "native"}});
    ASSERT_TRUE(native["present"].get<bool>()) << native.dump();
    EXPECT_EQ(native["platform"], "mac");
    EXPECT_EQ(native["version"], "1.0.0");
    // The bridge's own record, extended by the desktop-app script that follows it.
    EXPECT_EQ(native["capabilities"], (json{{"dictation", false},
                                            {"voice", true},
                                            {"notifications", true},
                                            {"signIn", true},
                                            {"macAppsLocal", true}}));
    for (const char* member : {"startDictation", "stopDictation", "cancelDictation", "signIn",
                               "setupCode", "signOut", "haptic", "requestNotifications",
                               "voiceActive", "openExternal", "on", "_emit", "notify", "setBadge"})
        EXPECT_EQ(native["members"][member], "function") << member;
    EXPECT_NE(native["classes"].get<std::string>().find("vesk-mac-app"), std::string::npos);
    EXPECT_TRUE(native["style"].get<bool>());

    // Dictation: the page hears that it is unsupported, then that it ended.
    h.call("startDictation");
    auto first = h.waitEvent("driver-event");
    auto second = h.waitEvent("driver-event");
    EXPECT_EQ(first["detail"],
              (json{{"type", "dictation"}, {"state", "error"}, {"error", "unsupported-on-mac"}}));
    EXPECT_EQ(second["detail"], (json{{"type", "dictation"}, {"state", "end"}}));
    h.call("stopDictation");
    EXPECT_EQ(h.waitEvent("driver-event")["detail"]["state"], "end");
    h.call("cancelDictation");
    EXPECT_EQ(h.waitEvent("driver-event")["detail"]["state"], "end");

    // Messages whose effect stays inside the application.
    h.call("notify", {"Stand-in", "A note", {{"session", "s1"}}});
    h.waitLogged("ZuroRU: page message vesk notify");
    h.call("setBadge", {"3"});
    h.waitLogged("ZuroRU: page message vesk badge");
    h.call("haptic");
    h.waitLogged("ZuroRU: page message vesk haptic");
    h.call("voiceActive", {false});
    h.waitLogged("ZuroRU: page message vesk voice.active");
    size_t voiceReports = h.logged("ZuroRU: page message vesk voice.mode");
    EXPECT_GE(voiceReports, 1u) << "the overlay watch reports once at load";
    h.command({{"action", "voice"}, {"on", true}});
    h.waitLogged("ZuroRU: page message vesk voice.mode", voiceReports + 1);
    h.command({{"action", "voice"}, {"on", false}});
    h.waitLogged("ZuroRU: page message vesk voice.mode", voiceReports + 2);

    h.call("requestNotifications");
    h.waitLogged("ZuroRU: page message vesk notifications.request");
    EXPECT_TRUE(waitFor([&] {
        auto prefs = h.app.preferences();
        return prefs.is_object() &&
               prefs.dump().find("vesk.notificationsAsked") != std::string::npos;
    }));

    // Links outside go to the user's default handler; other schemes are refused.
    h.call("openExternal", {"https://example.org/from-page"});
    EXPECT_TRUE(waitFor([&] { return !h.opened().empty(); }))
        << "the default handler never got the link\n"
        << h.app.process().output();
    EXPECT_EQ(h.opened(), (std::vector<std::string>{"https://example.org/from-page"}));
    h.call("openExternal", {"file:///etc/passwd"});
    h.waitLogged("ZuroRU: openExternal refused scheme file");

    // Bodies of the wrong shape reach the application and change nothing.
    h.command({{"action", "post"}, {"handler", "vesk"}, {"body", "just text"}});
    h.command({{"action", "post"}, {"handler", "vesk"}, {"body", {{"type", 5}}}});
    h.command(
        {{"action", "post"}, {"handler", "vesk"}, {"body", {{"type", "badge"}, {"count", "x"}}}});
    h.waitLogged("ZuroRU: page message vesk badge", 2);

    // The account messages open their windows.
    h.call("setupCode");
    auto prompt = h.waitWindow("Connect with a setup code");
    h.keys(prompt, {"Escape"});
    EXPECT_TRUE(waitFor([&] { return h.window("Connect with a setup code").empty(); }));
    h.command({{"action", "post"}, {"handler", "veskAuth"}, {"body", {{"action", "SignOut"}}}});
    auto signIn = h.waitWindow("Sign in to Vesk AI");
    h.app.closeWindow(signIn);
    h.waitLogged("sign-in ended without a session (cancelled)");
    screenshot("web-shell-bridge");
    EXPECT_TRUE(h.app.process().running());
}

// Can bwrap make the namespaces the engine's sandbox needs on this machine? (It cannot in a
// container that refuses user namespaces.)
bool bwrapWorksHere() {
    ChildProcess trial(
        ChildSpec{{"bwrap", "--unshare-all", "--ro-bind", "/", "/", "true"}, {}, "", ""});
    return trial.waitExit(30s) == 0;
}

// The page's processes run inside the engine's sandbox, in a PID namespace of their own under
// bwrap, whenever bwrap works here; with the engine's switch off (or no working bwrap) they run
// as plain children and the application says so. The page and its bridge work either way.
TEST_F(WebShellGuiTest, PageProcessesRunInTheSandboxWheneverBwrapWorks) {
    const bool works = bwrapWorksHere();
    struct Case {
        std::optional<std::string> engineSwitch;  // WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS
        bool sandboxed;
        const char* said;
    };
    const Case cases[] = {
        {std::nullopt, works,
         works ? "the web sandbox is on" : "the web sandbox is off: bwrap cannot create"},
        {"1", false, "the web sandbox is off: WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engineSwitch.value_or("(switch unset)"));
        Harness h;
        h.app.start({{"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", c.engineSwitch}});
        EXPECT_TRUE(h.waitEvent("driver-ready")["native"].get<bool>());
        h.call("setBadge", {4});
        h.waitLogged("ZuroRU: page message vesk badge");
        h.waitLogged(c.said);

        const pid_t app = h.app.process().pid();
        size_t pageProcesses = 0;
        for (pid_t pid : descendants(app)) {
            auto place = placeOf(pid);
            if (!place || place->name != "WebKitWebProces") continue;  // /proc cuts names at 15
            ++pageProcesses;
            if (c.sandboxed) {
                EXPECT_EQ(place->parentName, "bwrap");
                EXPECT_GE(place->pidNamespaces, 2u) << "a PID namespace of its own";
            } else {
                EXPECT_EQ(place->parentName, "zuroru");
                EXPECT_EQ(place->pidNamespaces, 1u);
            }
        }
        EXPECT_GE(pageProcesses, 1u) << h.app.process().output();
    }
}

TEST_F(WebShellGuiTest, ForeignFramesReachNothing) {
    Harness h;
    h.start();
    const std::string foreign = "http://localhost:" + std::to_string(h.service.port()) + "/frame";
    h.command({{"action", "frames"}, {"urls", {foreign}}});
    auto probe = h.waitEvent("frame-probe");
    EXPECT_EQ(probe["origin"], "http://localhost:" + std::to_string(h.service.port()));
    EXPECT_EQ(probe["webkit"], "undefined") << probe.dump();
    EXPECT_EQ(probe["native"], "undefined");
    EXPECT_FALSE(probe["posted"].get<bool>());
    EXPECT_FALSE(probe["parentPosted"].get<bool>());

    // The main frame still reaches the application: its message comes after the frame's try,
    // so had the frame's reached it, it would show first.
    h.call("setBadge", {2});
    h.waitLogged("ZuroRU: page message vesk badge");
    EXPECT_EQ(h.logged("ZuroRU: page message vesk dictation"), 0u) << h.app.process().output();
    EXPECT_TRUE(h.events("driver-event").empty());
}

// A document of no trusted origin in the main frame navigates towards the trusted chat page
// and keeps posting until it is replaced. While that navigation is pending the page's address
// already names the chat page; the messages are still the untrusted document's, and none may
// pass, on either handler.
TEST_F(WebShellGuiTest, AReplacedDocumentNeverPostsAsThePageThatReplacesIt) {
    Harness h;
    h.start();
    // The chat page answers late, so the old document posts for a while after the
    // navigation started.
    h.service.addFault({{"path", "/chat"}, {"where", "http"}, {"delay_ms", 3000}, {"times", 1}});
    h.command({{"action", "replace"},
               {"url", h.service.baseURL() + "/chat"},
               {"posts",
                {{{"handler", "vesk"}, {"body", {{"type", "badge"}, {"count", 41}}}},
                 {{"handler", "veskAuth"}, {"body", {{"action", "signin"}}}}}}});
    auto ready = h.waitEvent("driver-ready");
    EXPECT_TRUE(ready["native"].get<bool>()) << "the chat page that replaced it has the bridge";
    // Each posted every 5 ms through a 3-second navigation: far more often than the once
    // before the navigation began.
    const std::pair<const char*, const char*> handlers[] = {{"vesk", "vesk badge"},
                                                            {"veskAuth", "veskAuth"}};
    for (const auto& [handler, heard] : handlers) {
        EXPECT_GT(h.logged(std::string("ZuroRU: refused a ") + handler + " message from blob://"),
                  20u)
            << handler;
        EXPECT_EQ(h.logged(std::string("ZuroRU: page message ") + heard), 0u)
            << handler << "\n"
            << h.app.process().output();
    }
    EXPECT_TRUE(h.window("Sign in to Vesk AI").empty());

    // The chat page itself is heard.
    h.call("setBadge", {2});
    h.waitLogged("ZuroRU: page message vesk badge");
}

TEST_F(WebShellGuiTest, CookieFollowsTheTokenBothWaysAndSignOutClearsOnlyCookies) {
    Harness h;
    const std::string token = h.service.newToken();
    h.storeToken(token);
    auto ready = h.start();
    EXPECT_TRUE(ready["signedIn"].get<bool>()) << "the cookie was written from the token store";
    h.waitLogged("ZuroRU session hook: signed-in", 1, 30s);
    EXPECT_EQ(h.logged(token), 0u) << "the token is never logged";

    h.command({{"action", "store"}, {"value", "kept"}});
    h.callReloading("signOut");
    auto gated = h.waitEvent("driver-ready");
    EXPECT_FALSE(gated["signedIn"].get<bool>());
    EXPECT_EQ(gated["stored"], "kept") << "only cookies are cleared";
    EXPECT_TRUE(waitFor([&] { return !h.storedToken(); })) << "the keyring forgets it behind";

    // Signing in inside the page: its new session cookie reaches the token store.
    h.commandReplacingThePage({{"action", "click"}, {"element", "gate-here"}});
    EXPECT_TRUE(h.waitEvent("driver-ready")["signedIn"].get<bool>());
    std::optional<std::string> adopted;
    EXPECT_TRUE(waitFor([&] { return (adopted = h.storedToken()).has_value(); }));
    auto tokens = h.service.control("GET", "/_dev/tokens")["tokens"];
    EXPECT_NE(std::find(tokens.begin(), tokens.end(), adopted.value_or("")), tokens.end());
    EXPECT_NE(adopted, token);

    // The page's own sign-out revokes the session and the application forgets the token.
    h.commandReplacingThePage({{"action", "click"}, {"element", "signOut"}});
    EXPECT_TRUE(waitFor([&] { return !h.storedToken(); }, 30s));
    auto logouts = h.service.control("GET", "/_dev/logouts")["logouts"];
    ASSERT_FALSE(logouts.empty());
    EXPECT_EQ(logouts.back()["token"], adopted.value_or(""));
    EXPECT_TRUE(logouts.back()["revoked"].get<bool>());
    EXPECT_FALSE(h.waitEvent("driver-ready")["signedIn"].get<bool>());
}

// A session cookie of another site in the web view's store, under a host whose name merely
// ends with the service's, is never taken for ours; the page's own still is.
TEST_F(WebShellGuiTest, OnlyTheServiceSessionCookieIsAdopted) {
    Harness h;
    h.seedSessionCookie("x127.0.0.1", "foreign");
    EXPECT_FALSE(h.start()["signedIn"].get<bool>());
    EXPECT_EQ(h.storedToken(), std::nullopt) << "adopted at start without a token";

    h.commandReplacingThePage({{"action", "click"}, {"element", "gate-here"}});
    EXPECT_TRUE(h.waitEvent("driver-ready")["signedIn"].get<bool>());
    std::optional<std::string> adopted;
    EXPECT_TRUE(waitFor([&] { return (adopted = h.storedToken()).has_value(); }));
    auto tokens = h.service.control("GET", "/_dev/tokens")["tokens"];
    EXPECT_NE(std::find(tokens.begin(), tokens.end(), adopted.value_or("")), tokens.end())
        << "adopted " << adopted.value_or("(none)");
}

TEST_F(WebShellGuiTest, WebSignInSucceedsRefusesAWrongStateAndAClosedWindowIsSilent) {
    Harness h;
    EXPECT_FALSE(h.start()["signedIn"].get<bool>());

    h.service.control("POST", "/_dev/signin-mode", json{{"follow", "ok"}});
    h.command({{"action", "click"}, {"element", "gate-signin"}});
    h.waitLogged("sign-in succeeded (auth session callback)");
    EXPECT_TRUE(
        h.waitEvent("driver-ready", [](const json& b) { return b["signedIn"] == true; })["signedIn"]
            .get<bool>());
    std::optional<std::string> token;
    ASSERT_TRUE(waitFor([&] { return (token = h.storedToken()).has_value(); }));
    EXPECT_EQ(h.logged(*token), 0u) << "the token is never logged";
    screenshot("web-shell-signed-in");

    h.callReloading("signOut");
    EXPECT_TRUE(waitFor([&] { return !h.storedToken(); }));
    h.waitEvent("driver-ready", [](const json& b) { return b["signedIn"] == false; });

    h.service.control("POST", "/_dev/signin-mode", json{{"follow", "wrong-state"}});
    h.call("signIn");
    auto alert = h.waitWindow("Sign-in failed");
    h.waitLogged("sign-in callback refused: state missing or did not match (auth session)");
    EXPECT_EQ(h.storedToken(), std::nullopt);
    screenshot("web-shell-sign-in-refused");
    h.keys(alert, {"Return"});
    EXPECT_TRUE(waitFor([&] { return h.window("Sign-in failed").empty(); }));

    h.service.control("POST", "/_dev/signin-mode", json{{"follow", "none"}});
    h.call("signIn");
    auto signIn = h.waitWindow("Sign in to Vesk AI");
    h.app.closeWindow(signIn);
    h.waitLogged("sign-in ended without a session (cancelled)");
    // A later alert shows; a "Sign-in failed" alert of the cancel would have come first.
    h.call("setupCode");
    auto prompt = h.waitWindow("Connect with a setup code");
    EXPECT_TRUE(h.window("Sign-in failed").empty()) << "a closed sign-in window is silent";
    h.keys(prompt, {"Escape"});
    EXPECT_EQ(h.storedToken(), std::nullopt);
}

TEST_F(WebShellGuiTest, SetupCodeConnectsAfterConfirmationAndACancelRevokes) {
    Harness h;
    h.start();

    // A setup link from a later launch, its code written in lower case with a dash.
    auto issued = h.service.control("POST", "/_dev/setup-codes", json{{"code", "ABCD2345"}});
    auto run = h.app.runCommand({"zuroru://link?code=abcd-2345"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    auto confirm = h.waitWindow("Connect Vesk AI to someone@example.org's Vesk?");
    screenshot("web-shell-setup-confirm");
    h.keys(confirm, {"Return"});
    h.waitLogged("connected with a setup code");
    auto codes = h.service.control("GET", "/_dev/setup-codes")["codes"];
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0]["request"]["code"], "ABCD2345");
    EXPECT_EQ(codes[0]["request"]["app"], "mac");
    const std::string connected = codes[0]["token"];
    EXPECT_TRUE(waitFor([&] { return h.storedToken() == connected; }));
    h.waitEvent("driver-ready", [](const json& b) { return b["signedIn"] == true; });

    // A code typed into the prompt, then declined: the new session is revoked at the service.
    h.service.control("POST", "/_dev/setup-codes", json{{"code", "WXYZ6789"}});
    h.call("setupCode");
    auto prompt = h.waitWindow("Connect with a setup code");
    h.type(prompt, "wxyz 6789");
    h.keys(prompt, {"Return"});
    auto second = h.waitWindow("Connect Vesk AI to someone@example.org's Vesk?");
    h.keys(second, {"Escape"});
    h.waitLogged("setup code connect cancelled; token revoked");
    h.waitLogged("revoke after cancel: status 200 error false");
    auto logouts = h.service.control("GET", "/_dev/logouts")["logouts"];
    ASSERT_EQ(logouts.size(), 1u);
    codes = h.service.control("GET", "/_dev/setup-codes")["codes"];
    EXPECT_EQ(logouts[0]["token"], codes[1]["token"]);
    EXPECT_TRUE(logouts[0]["revoked"].get<bool>());
    EXPECT_EQ(h.storedToken(), connected) << "the declined session is not stored";

    // A used code is refused with the service's words.
    h.app.runCommand({"zuroru://link?code=ABCD2345"});
    auto refused = h.waitWindow("Connect failed");
    h.waitLogged("setup code refused (status 410)");
    h.keys(refused, {"Return"});
}

// A file the user picks in the chooser reaches the page, which reads it in its own process
// (inside the sandbox, where the user's folders are not mounted).
TEST_F(WebShellGuiTest, AFilePickedInTheChooserIsReadByThePage) {
    Harness h;
    h.start();
    const std::string folder = h.app.home() / "Documents";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/picked.txt") << "chosen by the user";

    h.command({{"action", "pickFile"}});
    const std::string main = h.waitWindow("Vesk AI");
    // A real click (the engine opens the chooser only on a user's gesture) on the page's input.
    commandOutput({"xdotool", "windowactivate", "--sync", main, "mousemove", "--window", main,
                   "300", "300", "click", "1"});
    // The chooser is modal and takes the focus: the keys go to the active window as they come.
    std::string chooser;
    ASSERT_TRUE(
        waitFor([&] { return (chooser = activeWindow()) != main && !chooser.empty(); }, 30s))
        << "the chooser never opened\n"
        << h.app.process().output();
    commandOutput({"xdotool", "key", "--clearmodifiers", "ctrl+l"});
    commandOutput({"xdotool", "type", "--delay", "30", folder + "/picked.txt"});
    screenshot("web-shell-file-chooser");
    // The chooser takes Return only once it has looked the typed path up (its Open button
    // turns active); until then Return is dropped, so it is pressed again until the chooser
    // has closed.
    auto closed = [&] { return h.app.visibleWindow("zuroru").empty(); };  // titled by GTK
    EXPECT_TRUE(waitFor(
        [&] {
            if (activeWindow() == chooser)
                commandOutput({"xdotool", "key", "--clearmodifiers", "Return"});
            return waitFor(closed, 2s, 100ms);
        },
        60s, 0ms))
        << "the chooser never took the path";
    auto read = h.waitEvent("file-read");
    EXPECT_EQ(read["name"], "picked.txt") << read.dump();
    EXPECT_EQ(read["text"], "chosen by the user") << read.dump();
}

TEST_F(WebShellGuiTest, DownloadsTakeTheNextFreeNameAndDialogsAnswerThePage) {
    Harness h;
    h.start();
    const std::string downloads = h.app.home() / "Downloads";
    std::ofstream(downloads + "/report.txt") << "mine";

    // One download at a time: a navigation issued before the previous one has its answer
    // cancels it in the engine, before it can become a download.
    for (const char* name : {"report 2.txt", "report 3.txt"}) {
        h.command({{"action", "navigate"}, {"url", "/page/download?name=report.txt&size=2048"}});
        const std::string path = downloads + "/" + name;
        EXPECT_TRUE(waitFor([&] {
            std::error_code ec;
            return std::filesystem::file_size(path, ec) == 2048;
        })) << name
            << "\n"
            << h.app.process().output();
    }
    EXPECT_EQ(readFile(downloads + "/report.txt"), "mine");
    h.command(
        {{"action", "navigate"}, {"url", "/page/download?name=..%2F..%2Fescape.txt&size=10"}});
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(downloads + "/escape.txt"); }));
    EXPECT_FALSE(std::filesystem::exists(h.app.home() / "escape.txt"));

    // Outside links in the main frame open in the default handler; the page stays.
    const std::string outside =
        "http://localhost:" + std::to_string(h.service.port()) + "/elsewhere";
    h.command({{"action", "navigate"}, {"url", outside}});
    EXPECT_TRUE(waitFor([&] { return !h.opened().empty(); })) << h.app.process().output();
    EXPECT_EQ(h.opened(), (std::vector<std::string>{outside}));
    h.command({{"action", "open"}, {"url", "file:///etc/passwd"}});
    h.waitLogged("ZuroRU: refused to open a file: window");

    // A destructive confirm: its first button is "Delete" and answers true.
    h.service.control(
        "POST", "/_dev/page/commands",
        json{{"action", "dialog"}, {"kind", "confirm"}, {"message", "Delete this chat?"}});
    auto confirm = h.waitWindow("Delete this chat?");
    screenshot("web-shell-confirm");
    h.keys(confirm, {"Return"});
    auto answered =
        h.waitEvent("command-done", [](const json& b) { return b["action"] == "dialog"; });
    EXPECT_EQ(answered["result"]["answer"], true);

    h.service.control(
        "POST", "/_dev/page/commands",
        json{{"action", "dialog"}, {"kind", "prompt"}, {"message", "Name?"}, {"text", "x"}});
    auto prompt = h.waitWindow("Name?");
    h.keys(prompt, {"Escape"});
    answered = h.waitEvent("command-done", [](const json& b) { return b["action"] == "dialog"; });
    EXPECT_TRUE(answered["result"]["answer"].is_null()) << "Cancel answers nothing";
}

}  // namespace
