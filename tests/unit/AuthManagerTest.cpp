/*
 * Drives AuthManager through its ways of gaining and losing a session: web sign-in, opened links,
 * setup codes and sign-out. The fixture joins the real manager to fakes for the platform, server,
 * dialogs and web session, so a test starts a flow, plays the site's or the user's part and then
 * reads the token, completions, alerts, requests and log lines. Background work runs at once on
 * the test's thread by default, but its answers wait on the fake main queue, so a test must drain
 * that queue before it looks for their effects. The early tests call the static helpers directly,
 * with no manager involved.
 */
#include "account/AuthManager.h"

#include <gtest/gtest.h>

#include "base/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "fakes/FakeServer.h"
#include "fakes/FakeWebShell.h"
#include "server/ClientIdentity.h"
#include "support/LogCapture.h"

using namespace zuroru;

namespace {

using nlohmann::json;
using testsupport::LogCapture;

// Shared set-up for the tests. The manager is built late, so a test can still change the bundle
// first. The work runner and random source are reached through lambdas that read the members on
// each call, so a test may replace either one even after the manager exists.
class AuthManagerTest : public testing::Test {
  protected:
    // The returned token keeps the observation alive, so it is held in a member. Dropping it here
    // would end the observation and leave the change count at zero.
    void SetUp() override {
        sessionChanges = fake.center.observe(veskSessionChanged, [this] { ++changes; });
    }
    // The manager, made on first use from the bundle as it is then.
    AuthManager& auth() {
        if (!manager) {
            // The server and identity must be filled before the manager is made, because the
            // service list below dereferences both.
            server.emplace(fake);
            identity.emplace(fake.bundle);
            manager = std::make_shared<AuthManager>(
                AuthManager::Services{server->config, server->keychain, *identity, fake.mainQueue,
                                      fake.center, fake.http, shell.dialogs, shell.webAuth},
                [this](std::function<void(std::stop_token)> work) { runner(std::move(work)); },
                [this](unsigned char* bytes, size_t count) { return random(bytes, count); });
        }
        return *manager;
    }
    // Calls auth() first because the server is an empty optional until then, and dereferencing it
    // would be undefined. This also means that merely reading the token builds the manager.
    Keychain& keychain() {
        auth();
        return server->keychain;
    }
    std::optional<std::string> token() { return keychain().token(); }
    // Completion that records what it got.
    AuthManager::Completion record() {
        return [this](const AuthManager::Result& r) { results.push_back(r); };
    }
    // Sets the answer for each later request, not just the next one: in the declined-code test the
    // revoke gets this same status 200. The status and body are captured by value, so they outlive
    // the call.
    void answerRedeem(int status, std::string body) {
        fake.http.handler = [status, body](const platform::HttpRequest&) {
            return platform::HttpResponse{status, {}, body};
        };
    }
    // Gives "(token)" for a success, so a test that expected an error fails with a readable
    // mismatch instead of an exception.
    static std::string errorOf(const AuthManager::Result& r) {
        auto* e = std::get_if<AuthError>(&r);
        return e ? e->what() : "(token)";
    }

    // Members are destroyed in reverse order: the manager goes before the server and identity it
    // was built with, and those before the shell and platform fakes. Keep the fakes declared
    // first.
    fakes::FakePlatform fake;
    fakes::FakeWebShell shell;
    // Requests run at once on the test's thread; their answers wait on the main queue.
    std::function<void(std::function<void(std::stop_token)>)> runner =
        [](std::function<void(std::stop_token)> work) { work({}); };
    AuthManager::RandomSource random = AuthManager::systemRandom;
    std::optional<fakes::FakeServer> server;
    std::optional<ClientIdentity> identity;
    std::shared_ptr<AuthManager> manager;
    base::NotificationCenter::Token sessionChanges;
    int changes = 0;
    std::vector<AuthManager::Result> results;
    // Work held back by a test that replaces the runner, to be run by hand when the test chooses.
    std::vector<std::function<void()>> held;
};

// Values of links

TEST_F(AuthManagerTest, ValueOfALink) {
    struct Case {
        const char* name;
        // When true, only the part after "#" is searched, so a value in the query is ignored.
        bool fragmentOnly;
        const char* link;
        std::optional<std::string> expected;
    };
    // The query is searched before the fragment, and the first non-empty match wins. In
    // "?token=&x=1#token=frag" the query's token is empty, so the search goes on to the fragment
    // and finds "frag". Names must match whole and in case: neither "xstate" nor "Token" finds a
    // value. Empty pairs, as in "&&state=s1", and pairs with no name are passed over. Percent
    // escapes in values are decoded.
    const Case cases[] = {
        {"token", false, "zuroru://auth?token=abc&state=s", "abc"},
        {"token", false, "zuroru://auth?token=a%2Bb%20c", "a+b c"},
        {"token", false, "zuroru://auth?token=&x=1#token=frag", "frag"},  // empty query value
        {"token", false, "zuroru://auth?token=first&token=second", "first"},
        {"token", false, "zuroru://auth?token#token=f", "f"},
        {"token", true, "zuroru://auth?token=query#token=frag", "frag"},
        {"token", true, "zuroru://auth?token=query", std::nullopt},
        {"vesk_token", true, "zuroru://auth#vesk_token=a%2Fb&state=s", "a/b"},
        {"state", false, "zuroru://auth#&&state=s1&state=s2", "s1"},
        {"state", false, "zuroru://auth#state=&state=later", "later"},  // empty side: skipped
        {"state", false, "zuroru://auth#=x&state=ok", "ok"},
        // A stray "%" is escaped when the link is read, so it comes back as written.
        {"state", false, "zuroru://auth#state=%ZZ&state=ok", "%ZZ"},
        {"state", false, "zuroru://auth#state=a=b", "a=b"},  // split at the first "="
        {"state", false, "zuroru://auth#xstate=1", std::nullopt},
        {"Token", false, "zuroru://auth?token=abc", std::nullopt},
        {"code", false, "zuroru://link?code=ab-cd", "ab-cd"},
        {"token", false, "not a link", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AuthManager::value(c.name, c.fragmentOnly, c.link), c.expected) << c.link;
}

TEST_F(AuthManagerTest, NormalizeCode) {
    // Whitespace and hyphens go and letters become capitals, so a code can be typed or pasted in
    // groups. A code made only of separators becomes empty, which redeemLink answers with "Enter
    // the setup code."
    EXPECT_EQ(AuthManager::normalizeCode(" ab-cd 12\tef\n-"), "ABCD12EF");
    EXPECT_EQ(AuthManager::normalizeCode("--  \n"), "");
    EXPECT_EQ(AuthManager::normalizeCode("K7Q2X9MB"), "K7Q2X9MB");
}

TEST_F(AuthManagerTest, StatesAreFreshUrlSafeAnd43Long) {
    auto a = AuthManager::makeState(AuthManager::systemRandom);
    auto b = AuthManager::makeState(AuthManager::systemRandom);
    // Stops the test here if either state is absent, since the lines below dereference both.
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    // 43 characters are 32 random bytes in Base64 without padding: 256 bits at 6 bits a character
    // need 42 full characters and one more for the last 4 bits.
    EXPECT_EQ(a->size(), 43u);
    EXPECT_EQ(
        a->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);

    // A fixed source makes the result exact. With all bits set, the first 42 characters have the
    // value 63, which is "_" in the URL-safe alphabet. The last holds four set bits and two zero
    // bits, 111100 or 60, which is "8".
    auto ones = [](unsigned char* b, size_t n) {
        for (size_t i = 0; i < n; ++i) b[i] = 0xFF;  // "/" in plain Base64
        return true;
    };
    EXPECT_EQ(*AuthManager::makeState(ones), std::string(42, '_') + "8");
    // A random source that fails gives no state at all, rather than one made from unfilled bytes.
    EXPECT_EQ(AuthManager::makeState([](unsigned char*, size_t) { return false; }), std::nullopt);
}

// Web sign-in

TEST_F(AuthManagerTest, WebSignInStoresTheTokenWhenTheStateMatches) {
    LogCapture logs;
    auth().signIn(record());
    // An assertion rather than an expectation, because the lines below index the first start.
    ASSERT_EQ(shell.webAuth.starts.size(), 1u);
    auto state = shell.webAuth.lastState();
    EXPECT_EQ(shell.webAuth.starts[0].first, "https://vesk.ai/chat?app=mac&state=" + state);
    EXPECT_EQ(shell.webAuth.starts[0].second, "zuroru");

    // The second call's completion is dropped, not queued: after the session finishes there is
    // still just one result.
    auth().signIn(record());
    EXPECT_EQ(shell.webAuth.starts.size(), 1u) << "a second sign-in while one runs does nothing";
    EXPECT_TRUE(results.empty());

    // The three values are the callback link, whether the user cancelled, and an error message.
    // The token is percent-encoded here, so "t%2F1" must be stored as "t/1".
    shell.webAuth.finish({"zuroru://auth#vesk_token=t%2F1&state=" + state, false, std::nullopt});
    EXPECT_EQ(token(), "t/1");
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(std::get<std::string>(results[0]), "t/1");
    EXPECT_EQ(logs.count("sign-in succeeded (auth session callback)"), 1u);
    EXPECT_EQ(logs.lines()[0].category, "auth");
    EXPECT_FALSE(auth().signInInProgress());
    // The count matches parts of lines, so this covers the token inside a longer message too.
    EXPECT_EQ(logs.count("t/1"), 0u) << "the token is never logged";
}

TEST_F(AuthManagerTest, WebSignInRefusesAWrongOrMissingState) {
    struct Case {
        // A function rather than a fixed string, because the state is not known until the sign-in
        // has started.
        std::string (*link)(const std::string& state);
    };
    // No state, one of the right length but shifted by a character, one a character too long, and
    // the first 42 of its 43 characters. The last two make sure that neither a prefix nor an
    // extension passes.
    const Case cases[] = {
        {[](const std::string&) { return std::string("zuroru://auth?token=t"); }},
        {[](const std::string& s) { return "zuroru://auth?token=t&state=" + s.substr(1) + "x"; }},
        {[](const std::string& s) { return "zuroru://auth?token=t&state=" + s + "x"; }},
        {[](const std::string& s) { return "zuroru://auth?token=t&state=" + s.substr(0, 42); }},
    };
    for (const auto& c : cases) {
        LogCapture logs;
        results.clear();
        // Each round can start a new sign-in because a refusal from the web session ends the
        // attempt. A refused opened link, by contrast, leaves it pending.
        auth().signIn(record());
        shell.webAuth.finish({c.link(shell.webAuth.lastState()), false, std::nullopt});
        EXPECT_EQ(token(), std::nullopt);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(errorOf(results[0]),
                  "Sign-in could not be verified (state did not match). Please try again.");
        EXPECT_EQ(shell.dialogs.last().message, "Sign-in failed");
        EXPECT_EQ(shell.dialogs.last().informative,
                  "Sign-in could not be verified (state did not match). Please try again.");
        EXPECT_EQ(
            logs.count("sign-in callback refused: state missing or did not match (auth session)"),
            1u);
    }
    EXPECT_EQ(changes, 0);
}

TEST_F(AuthManagerTest, WebSignInStateIsGoodForOneCheck) {
    auth().signIn(record());
    auto state = shell.webAuth.lastState();
    shell.webAuth.finish({"zuroru://auth?token=a&state=" + state, false, std::nullopt});
    EXPECT_EQ(token(), "a");
    LogCapture logs;
    // The same state that was just accepted is presented again with another token. It was used up
    // by the first callback, so the link is refused as having no sign-in to belong to and the
    // first token stays.
    auth().handleOpenURL("zuroru://auth?token=b&state=" + state);
    EXPECT_EQ(token(), "a");
    EXPECT_EQ(logs.count("sign-in callback refused (opened URL): no sign-in in progress"), 1u);
}

TEST_F(AuthManagerTest, WebSignInErrorsCancelsAndEmptyEnds) {
    {
        LogCapture logs;
        auth().signIn(record());
        // The state here is wrong, yet the site's own error is what gets reported: an error
        // callback is handled before the state is checked.
        shell.webAuth.finish({"zuroru://auth?error=access_denied&state=x", false, std::nullopt});
        EXPECT_EQ(errorOf(results.back()), "access_denied");
        EXPECT_EQ(shell.dialogs.last().informative, "access_denied");
        EXPECT_EQ(logs.count("sign-in failed: the site returned an error callback"), 1u);
    }
    {
        LogCapture logs;
        size_t alerts = shell.dialogs.shown.size();
        auth().signIn(record());
        // The cancel flag outweighs the message that comes with it: the text is not shown and the
        // number of alerts stays the same.
        shell.webAuth.finish({std::nullopt, true, "The sign-in window was closed."});
        EXPECT_EQ(shell.dialogs.shown.size(), alerts) << "a cancel is silent";
        EXPECT_EQ(logs.count("sign-in ended without a session (cancelled)"), 1u);
    }
    {
        LogCapture logs;
        auth().signIn(record());
        // With neither token nor state, the report is a missing session and not a state mismatch,
        // so the token is looked for first.
        shell.webAuth.finish({"zuroru://auth?nothing=here", false, std::nullopt});
        EXPECT_EQ(errorOf(results.back()), "Sign-in did not return a session.");
        EXPECT_EQ(shell.dialogs.last().informative, "Sign-in did not return a session.");
        EXPECT_EQ(logs.count("sign-in ended without a session (no token)"), 1u);
    }
    {
        auth().signIn(record());
        // No link and no cancel: the web session's own message is passed on to the user.
        shell.webAuth.finish({std::nullopt, false, "Could not load the page."});
        EXPECT_EQ(shell.dialogs.last().informative, "Could not load the page.");
    }
    // A pending state is gone after each of these: a later token link is refused.
    LogCapture logs;
    auth().handleOpenURL("zuroru://auth?token=x&state=y");
    EXPECT_EQ(logs.count("no sign-in in progress"), 1u);
    EXPECT_EQ(token(), std::nullopt);
    EXPECT_EQ(changes, 0);
}

TEST_F(AuthManagerTest, SignInThatCannotStart) {
    shell.webAuth.startSucceeds = false;
    auth().signIn(record());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(errorOf(results[0]), "Sign-in could not start.");
    EXPECT_FALSE(auth().signInInProgress());

    shell.webAuth.startSucceeds = true;
    // Without random bytes there is no state, so the sign-in ends before the web session is asked
    // to start. The single recorded start is that of the first attempt.
    random = [](unsigned char*, size_t) { return false; };
    auth().signIn(record());
    EXPECT_EQ(errorOf(results.back()), "Sign-in could not start.");
    EXPECT_EQ(shell.webAuth.starts.size(), 1u);
}

// Opened links

TEST_F(AuthManagerTest, OpenedTokenLinks) {
    // The completion is optional. The outcome of this sign-in is seen through the token, the log
    // and the change count.
    auth().signIn();
    auto state = shell.webAuth.lastState();
    LogCapture logs;
    // Links that are not token callbacks are passed over without a log line and do not use up the
    // state, which is why the same state still works below.
    auth().handleOpenURL("https://vesk.ai/auth?token=t&state=" + state);  // another scheme
    auth().handleOpenURL("zuroru://auth?state=" + state);                 // no token
    EXPECT_TRUE(logs.empty());
    // The scheme is matched without regard to case, and the token and state may sit in different
    // parts of the link, here the query and the fragment.
    auth().handleOpenURL("ZURORU://auth?token=q#state=" + state);
    EXPECT_EQ(token(), "q");
    EXPECT_EQ(logs.count("sign-in succeeded (opened URL callback)"), 1u);
    EXPECT_EQ(changes, 1);
}

// Any process can open a link: links with a wrong state or none are refused and leave the
// sign-in pending, so the real callback still signs in.
TEST_F(AuthManagerTest, ATokenLinkWithAnotherStateLeavesTheSignInPending) {
    auth().signIn();
    const auto state = shell.webAuth.lastState();
    const std::string forged[] = {
        "zuroru://auth?token=evil",
        "zuroru://auth?token=evil&state=",
        "zuroru://auth?token=evil&state=" + state.substr(1) + "x",
        "zuroru://auth?token=evil&state=" + state + "x",
    };
    // The same pending sign-in meets each link in turn, so a refusal that cleared its state would
    // make the next round log "no sign-in in progress" instead. The capture is made anew each
    // round so that one refusal counts as one line.
    for (const auto& link : forged) {
        LogCapture logs;
        auth().handleOpenURL(link);
        EXPECT_EQ(token(), std::nullopt) << link;
        EXPECT_EQ(
            logs.count("sign-in callback refused (opened URL): state missing or did not match"), 1u)
            << link;
    }
    auth().handleOpenURL("zuroru://auth?token=real&state=" + state);
    EXPECT_EQ(token(), "real");
    EXPECT_EQ(changes, 1);
}

TEST_F(AuthManagerTest, TokensThatCannotBeACookieAreNotTaken) {
    auth().signIn(record());
    auto state = shell.webAuth.lastState();
    // The state is right, but "%0D%0A" decodes to a line break, which would end a cookie header
    // early. The token is treated as absent, so the message is the one for a missing session.
    shell.webAuth.finish({"zuroru://auth?token=a%0D%0AX:1&state=" + state, false, std::nullopt});
    EXPECT_EQ(token(), std::nullopt);
    EXPECT_EQ(errorOf(results.back()), "Sign-in did not return a session.");
}

TEST_F(AuthManagerTest, SetupLinks) {
    answerRedeem(200, R"({"token":"dev","user":{"email":"me@example.org"}})");
    // The link's "LINK" is matched without regard to case. Its code decodes to "ab-cd 12" and is
    // normalized to "ABCD12" before it is sent.
    auth().handleOpenURL("zuroru://LINK?code=ab-cd%2012");
    ASSERT_EQ(fake.http.recorded().size(), 1u);
    auto sent = json::parse(*fake.http.recorded()[0].body);
    EXPECT_EQ(sent["code"], "ABCD12");

    // The first code's answer still waits on the undrained main queue, so that redeem is not over.
    // A link without a code is reported all the same, as this is checked before whether a redeem
    // is running.
    auth().handleOpenURL("zuroru://link#nothing");
    EXPECT_EQ(shell.dialogs.last().message, "Connect failed");
    EXPECT_EQ(shell.dialogs.last().informative, "This setup link has no code.");
}

// Setup codes

TEST_F(AuthManagerTest, PromptAsksForACodeAndRedeemsIt) {
    answerRedeem(500, "");
    auth().promptForCode();
    const auto& alert = shell.dialogs.last();
    EXPECT_EQ(alert.message, "Connect with a setup code");
    EXPECT_EQ(alert.informative, "Enter the 8-character code from your Vesk setup page.");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Connect", "Cancel"}));
    ASSERT_TRUE(alert.field);
    EXPECT_EQ(alert.field->placeholder.size(), 8u);
    // Answers are button indexes: 0 is Connect and 1 is Cancel. The text typed in the field is
    // ignored on Cancel.
    shell.dialogs.answer(1, "ABCD1234");
    EXPECT_TRUE(fake.http.recorded().empty()) << "Cancel does nothing";

    auth().promptForCode();
    shell.dialogs.answer(0, "abcd-1234");
    ASSERT_EQ(fake.http.recorded().size(), 1u);
}

TEST_F(AuthManagerTest, RedeemRequestFollowsTheServiceConventions) {
    // Must come before the first use of auth(), which builds the client identity from the bundle.
    // These two values become "1.0 (9)" in the request.
    fake.bundle.values = {{"CFBundleShortVersionString", "1.0"}, {"CFBundleVersion", "9"}};
    answerRedeem(200, R"({"token":"tk"})");
    auth().redeemLink(" k7q2-x9mb ");
    auto requests = fake.http.recorded();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.url, "https://vesk.ai/api/vesk?path=%2Fsetup%2Flink%2Fredeem");
    EXPECT_EQ(r.timeoutSeconds, 30);
    EXPECT_EQ(r.headers, (platform::Headers{{"Content-Type", "application/json"},
                                            {"Accept", "application/json"}}));
    auto body = json::parse(*r.body);
    EXPECT_EQ(body["code"], "K7Q2X9MB");
    EXPECT_EQ(body["app"], "mac");
    EXPECT_EQ(body["app_version"], "1.0 (9)");
    EXPECT_TRUE(body["name"].is_string() && !body["name"].get<std::string>().empty());
}

TEST_F(AuthManagerTest, ConfirmedCodeConnects) {
    LogCapture logs;
    answerRedeem(200, R"({"token":"tk","user":{"email":"me@example.org","name":"Me"}})");
    // The request is sent and answered inside this call, but the answer is only posted to the main
    // queue. The manager therefore counts as busy until the queue is drained and the user has
    // answered the question.
    auth().redeemLink("abcd1234", record());
    EXPECT_TRUE(auth().busyWithCode());
    fake.mainQueue.drain();
    const auto& alert = shell.dialogs.last();
    // The account is named by its email when there is one, even if a name came too. The next two
    // tests show the fallbacks: the name, then "this account".
    EXPECT_EQ(alert.message, "Connect Vesk AI to me@example.org's Vesk?");
    EXPECT_EQ(alert.informative, "Only connect if you started this from your own setup page.");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Connect", "Cancel"}));
    EXPECT_TRUE(alert.standalone);

    // A second code is refused at once through its own completion, and the question already open
    // is left alone. The answer below then completes the first call.
    auth().redeemLink("other", record());
    EXPECT_EQ(errorOf(results.back()), "Sign-in could not start.") << "busy while confirming";

    shell.dialogs.answer(0);
    EXPECT_EQ(token(), "tk");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(std::get<std::string>(results.back()), "tk");
    EXPECT_EQ(logs.count("connected with a setup code"), 1u);
    EXPECT_FALSE(auth().busyWithCode());
}

TEST_F(AuthManagerTest, DeclinedCodeIsRevokedAndNotStored) {
    LogCapture logs;
    answerRedeem(200, R"({"token":"tk","user":{"name":"Sam"}})");
    auth().redeemLink("abcd1234", record());
    fake.mainQueue.drain();
    EXPECT_EQ(shell.dialogs.last().message, "Connect Vesk AI to Sam's Vesk?");
    // By now the server has issued a token, so declining must also end it there. The logout
    // request carries the token in its cookie, since it was not put in the keychain.
    shell.dialogs.answer(1);
    EXPECT_EQ(token(), std::nullopt);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(errorOf(results.back()), "Cancelled.");
    auto requests = fake.http.recorded();
    ASSERT_EQ(requests.size(), 2u);
    const auto& revoke = requests[1];
    EXPECT_EQ(revoke.method, "POST");
    EXPECT_EQ(revoke.url, "https://vesk.ai/api/vesk?path=%2Fauth%2Flogout");
    EXPECT_EQ(revoke.timeoutSeconds, 20);
    EXPECT_EQ(revoke.headers, (platform::Headers{{"Cookie", "vesk_session=tk"},
                                                 {"Content-Type", "application/json"}}));
    EXPECT_EQ(revoke.body, "{}");
    EXPECT_EQ(logs.count("setup code connect cancelled; token revoked"), 1u);
    fake.mainQueue.drain();  // the revoke's answer is logged on the main thread
    EXPECT_EQ(logs.count("revoke after cancel: status 200 error false"), 1u);
    EXPECT_EQ(logs.count("tk"), 0u) << "the token is never logged";
}

TEST_F(AuthManagerTest, RevokeFailureIsOnlyLogged) {
    LogCapture logs;
    answerRedeem(200, R"({"token":"tk"})");
    auth().redeemLink("abcd1234");
    fake.mainQueue.drain();
    EXPECT_EQ(shell.dialogs.last().message, "Connect Vesk AI to this account's Vesk?");
    // Cleared only after the redeem has been answered, so that the revoke alone fails. It is then
    // logged with status 0, and no further alert opens.
    fake.http.handler = nullptr;  // no connection
    shell.dialogs.answer(-1);     // closed without a button: the same as Cancel
    fake.mainQueue.drain();
    EXPECT_EQ(logs.count("revoke after cancel: status 0 error true"), 1u);
    EXPECT_EQ(shell.dialogs.open(), 0u);
}

TEST_F(AuthManagerTest, RefusedCodes) {
    struct Case {
        int status;
        std::string body;
        // False means no connection: the handler is cleared and the request ends with status 0
        // instead of an answer.
        bool connects;
        std::string message;
        int loggedStatus;
    };
    // The server's "error" text is shown when it is not empty; otherwise the message is built from
    // the status. Status 200 alone is no success: an empty token, cut-off JSON, an array and a
    // numeric token are all refused. In the raw strings "\r\n" is a JSON escape, so the parsed
    // token holds real line breaks.
    const Case cases[] = {
        {404, R"({"error":"That code has expired."})", true, "That code has expired.", 404},
        {500, "", true, "That setup code did not work (status 500).", 500},
        {400, R"({"error":""})", true, "That setup code did not work (status 400).", 400},
        {200, R"({"token":""})", true, "That setup code did not work (status 200).", 200},
        {200, R"({"tok)", true, "That setup code did not work (status 200).", 200},
        {200, R"(["token"])", true, "That setup code did not work (status 200).", 200},
        {200, R"({"token":42})", true, "That setup code did not work (status 200).", 200},
        // Tokens that a cookie header cannot carry as they are.
        {200, R"({"token":"abc;admin=1"})", true, "That setup code did not work (status 200).",
         200},
        {200, R"({"token":"abc\r\nSet-Cookie: x=1"})", true,
         "That setup code did not work (status 200).", 200},
        {200, R"({"token":"abc\n"})", true, "That setup code did not work (status 200).", 200},
        {0, "", false, "Vesk could not be reached. Check the connection and try again.", 0},
    };
    for (const auto& c : cases) {
        LogCapture logs;
        if (c.connects)
            answerRedeem(c.status, c.body);
        else
            fake.http.handler = nullptr;
        auth().redeemLink("abcd1234", record());
        fake.mainQueue.drain();
        EXPECT_EQ(shell.dialogs.last().message, "Connect failed") << c.body;
        EXPECT_EQ(shell.dialogs.last().informative, c.message) << c.body;
        EXPECT_EQ(errorOf(results.back()), c.message);
        EXPECT_EQ(logs.count("setup code refused (status " + std::to_string(c.loggedStatus) + ")"),
                  1u);
        EXPECT_FALSE(auth().busyWithCode());
    }
    EXPECT_EQ(token(), std::nullopt);
}

TEST_F(AuthManagerTest, EmptyAndBusyCodesOnlyComplete) {
    // Normalizes to nothing, so it completes with an error before any request and without an
    // alert.
    auth().redeemLink(" - ", record());
    EXPECT_EQ(errorOf(results.back()), "Enter the setup code.");
    answerRedeem(500, "");
    // Holding the work back keeps the first redeem unanswered, so the second call meets a busy
    // manager. Only the first call's work is held, and the one alert at the end is its status 500
    // failure.
    runner = [this](std::function<void(std::stop_token)> work) {
        held.push_back([work] { work({}); });
    };
    auth().redeemLink("abcd", record());
    auth().redeemLink("efgh", record());
    EXPECT_EQ(errorOf(results.back()), "Sign-in could not start.");
    EXPECT_TRUE(shell.dialogs.shown.empty());
    held[0]();
    fake.mainQueue.drain();
    EXPECT_EQ(shell.dialogs.shown.size(), 1u);
}

// Sign-out and storing

TEST_F(AuthManagerTest, SignOutForgetsTheTokenAndAnnounces) {
    LogCapture logs;
    // Stored straight in the keychain rather than through a sign-in, so the single change counted
    // below is the sign-out's.
    keychain().setToken("x");
    auth().signOut();
    EXPECT_EQ(token(), std::nullopt);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(logs.count("signed out"), 1u);
}

// The session lasts until quit, and the user is told it will not outlast it.
TEST_F(AuthManagerTest, ATokenThatCouldNotBeKeptIsReported) {
    fake.secrets.available = false;
    auth().signIn();
    shell.webAuth.finish(
        {"zuroru://auth?token=t&state=" + shell.webAuth.lastState(), false, std::nullopt});
    EXPECT_EQ(token(), "t");
    // The order matters: joining makes sure the failed write has finished and posted its report,
    // and the drain then shows it. Draining first could find the queue still empty.
    keychain().threads().join();  // the write behind has failed
    fake.mainQueue.drain();
    EXPECT_EQ(shell.dialogs.last().message, "Sign-in failed");
    EXPECT_NE(shell.dialogs.last().informative.find("no keyring"), std::string::npos);
}

}  // namespace
