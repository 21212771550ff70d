// The stand-in's device, account and app-list areas over real loopback HTTP.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "support/DevService.h"

using namespace zuroru;

namespace {

using nlohmann::json;
using testsupport::DevService;

// GoogleTest builds a new fixture for each test, so every test has its own service with no
// leftovers. The service is declared first because the token is made by it.
class DevServiceAreasTest : public ::testing::Test {
  protected:
    DevService service;
    std::string token = service.newToken();
};

TEST_F(DevServiceAreasTest, CommandPollWakesWhenACommandIsQueuedForItsDevice) {
    // Hold polls longer than the test could wait, so only the queued command can end it.
    service.control("POST", "/_dev/device/config", json{{"hold_ms", 30000}});
    // The launch policy matters: a deferred call would not send the poll until get, and the wait
    // for it below would be in vain.
    auto poll = std::async(std::launch::async, [&] {
        return service.relay("GET", "/device/commands?device=mac-1&wait=25", token);
    });
    // Once the poll is in the request log it is already under way, so the commands queued next
    // have to wake it.
    ASSERT_TRUE(service.waitForRequest("route=/device/commands").is_object());
    // A command for another device does not answer this poll.
    service.control("POST", "/_dev/device/commands",
                    json{{"device", "mac-2"}, {"kind", "frontmost"}});
    // Commands may be given plain or wrapped in "command"; the poll delivers both unwrapped, with
    // ids kept as the string or number they were.
    service.control(
        "POST", "/_dev/device/commands",
        json{
            {"device", "mac-1"},
            {"commands", json::array({{{"id", "a"}, {"kind", "notify"}, {"args", {{"title", "T"}}}},
                                      {{"command", {{"id", 7}, {"kind", "ask"}}}}})}});
    const auto answer = poll.get();
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(
        answer.json["commands"],
        json::parse(R"([{"id":"a","kind":"notify","args":{"title":"T"}},{"id":7,"kind":"ask"}])"));
    // The other device's command is still queued.
    const auto pending = service.control("GET", "/_dev/device/commands")["commands"];
    // The answered poll took the two commands for mac-1 off the queue, and mac-2's stays until its
    // own device asks.
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0]["device"], "mac-2");
    EXPECT_EQ(pending[0]["command"]["kind"], "frontmost");
}

TEST_F(DevServiceAreasTest, EmptyPollAnswersAfterTheHoldAndNeedsTheDevice) {
    // With a hold of zero the poll has nothing to wait for and answers with an empty list,
    // although the query asks for a wait of 25.
    service.control("POST", "/_dev/device/config", json{{"hold_ms", 0}});
    const auto empty = service.relay("GET", "/device/commands?device=mac-1&wait=25", token);
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.json["commands"], json::array());
    // A known session without a device is a bad request, while a missing session is refused as
    // such even when the device is named.
    EXPECT_EQ(service.relay("GET", "/device/commands?wait=25", token).status, 400);
    EXPECT_EQ(service.relay("GET", "/device/commands?device=mac-1", "").status, 401);
}

TEST_F(DevServiceAreasTest, RegistrationsAndResultsAreKeptForTests) {
    const json registration = {{"device_id", "mac-1"},
                               {"kind", "mac"},
                               {"name", "Test machine"},
                               {"capabilities", json::array({"notify", "ask"})},
                               {"app_version", "1.0.0 (1)"}};
    EXPECT_EQ(service.relay("POST", "/device/register", token, registration).status, 200);
    // There is no device_id here. The refused registration must not be kept either, which the
    // count of one below confirms.
    EXPECT_EQ(service.relay("POST", "/device/register", token, json{{"kind", "mac"}}).status, 400);

    // Nothing makes this wait start before the results are posted, so the control call has to
    // count results already there as well as later ones.
    auto waited = std::async(std::launch::async, [&] {
        return service.control("GET", "/_dev/device/results?count=2&wait_ms=30000")["results"];
    });
    const json result = {{"id", "a"}, {"ok", true}, {"output", "done"}};
    EXPECT_EQ(service.relay("POST", "/device/result", token, result).status, 200);
    // The same result sent twice is kept twice; this second copy is what brings the count to the
    // two awaited.
    EXPECT_EQ(service.relay("POST", "/device/result", token, result).status, 200);
    const json results = waited.get();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0]["output"], "done");

    const auto regs = service.control("GET", "/_dev/device/registrations")["registrations"];
    ASSERT_EQ(regs.size(), 1u);
    EXPECT_EQ(regs[0]["name"], "Test machine");
    EXPECT_EQ(regs[0]["token"], token);
}

TEST_F(DevServiceAreasTest, SetupCodeBuysOneSessionOnce) {
    service.control("POST", "/_dev/setup-codes",
                    json{{"code", "ABCD2345"}, {"user", {{"email", "a@example.org"}}}});
    // A code can be issued with a null user; redeeming it below still succeeds, but the answer
    // then has no "user" field at all.
    service.control("POST", "/_dev/setup-codes", json{{"code", "NOUSER23"}, {"user", nullptr}});
    const json request = {
        {"code", "ABCD2345"}, {"app", "mac"}, {"name", "m"}, {"app_version", "1"}};

    // Redeeming needs no session cookie.
    const auto first = service.relay("POST", "/setup/link/redeem", "", request);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.json["user"]["email"], "a@example.org");
    // The token handed out is a working session, which the jobs call proves.
    const std::string bought = first.json["token"].get<std::string>();
    EXPECT_EQ(service.relay("GET", "/jobs", bought).status, 200);

    // Each refusal has its own status, so a client can tell a spent code from an unknown one and
    // from a request that lacks the code.
    struct Case {
        json body;
        int status;
    } cases[] = {
        {request, 410},                 // used already
        {{{"code", "ZZZZ9999"}}, 404},  // never issued
        {{{"app", "mac"}}, 400},        // no code
    };
    for (const auto& c : cases) {
        const auto r = service.relay("POST", "/setup/link/redeem", "", c.body);
        EXPECT_EQ(r.status, c.status) << c.body.dump();
        EXPECT_TRUE(r.json["error"].is_string()) << c.body.dump();
    }

    const auto noUser = service.relay("POST", "/setup/link/redeem", "", json{{"code", "NOUSER23"}});
    EXPECT_EQ(noUser.status, 200);
    EXPECT_FALSE(noUser.json.contains("user"));

    const auto codes = service.control("GET", "/_dev/setup-codes")["codes"];
    // Codes are listed in the order they were issued, and the redeeming request is kept whole.
    EXPECT_EQ(codes[0]["redeemed"], true);
    EXPECT_EQ(codes[0]["request"], request);
}

TEST_F(DevServiceAreasTest, LogoutRevokesTheCookiesSession) {
    const auto out = service.relay("POST", "/auth/logout", token, json::object());
    EXPECT_EQ(out.status, 200);
    EXPECT_EQ(out.json["revoked"], true);
    EXPECT_EQ(service.relay("GET", "/jobs", token).status, 401);
    // A second logout with the same (now unknown) session is answered but revokes nothing.
    EXPECT_EQ(service.relay("POST", "/auth/logout", token, json::object()).json["revoked"], false);
    const auto logouts = service.control("GET", "/_dev/logouts")["logouts"];
    // Both calls are logged, including the one that revoked nothing.
    ASSERT_EQ(logouts.size(), 2u);
    EXPECT_EQ(logouts[0]["token"], token);
}

TEST_F(DevServiceAreasTest, AppListIsServedAndSetThroughControl) {
    const auto list = service.relay("GET", "/macapps?do=list", token);
    ASSERT_EQ(list.status, 200);
    ASSERT_TRUE(list.json["vesk"].is_array());
    EXPECT_FALSE(list.json["vesk"].empty());

    // The control call stores the value as given without checking its type, so a test can serve a
    // malformed list to a client.
    service.control("POST", "/_dev/macapps", json{{"vesk", "not a list"}});
    EXPECT_EQ(service.relay("GET", "/macapps?do=list", token).json["vesk"], "not a list");
    EXPECT_EQ(service.relay("GET", "/macapps?do=other", token).status, 400);
}

}  // namespace
