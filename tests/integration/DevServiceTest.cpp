// The local stand-in service over real loopback HTTP: sessions, the relay, the job lifecycle,
// injected faults, the request log and the chat page.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <regex>
#include <string>
#include <vector>

#include "support/DevService.h"
#include "support/WaitFor.h"

using namespace zuroru;

namespace {

using nlohmann::json;
using testsupport::DevService;
using testsupport::waitFor;

// Builds a chat request that asks for a job, whose id comes back as "job". The question returns in
// the default reply, and "via" shows up in the control API's list. The array is spelled out
// because nlohmann's brace rules could otherwise read a nested list as an object.
json chatBody(const std::string& question) {
    return {{"messages", json::array({{{"role", "user"}, {"content", question}}})},
            {"want_job", true},
            {"via", "test"}};
}

// Each test gets a fresh service. Sessions are left to the tests, since some need none and others
// two.
class DevServiceTest : public ::testing::Test {
  protected:
    DevService service;
};

TEST_F(DevServiceTest, RelayNeedsAKnownSessionCookie) {
    const std::string token = service.newToken();
    struct Case {
        const char* name;
        std::string token;
        int status;
    } cases[] = {
        {"no cookie", "", 401},
        {"unknown token", "standin-0-not-made-here", 401},
        {"token from the control API", token, 200},
    };
    for (const auto& c : cases) {
        const auto r = service.relay("GET", "/jobs", c.token);
        EXPECT_EQ(r.status, c.status) << c.name;
        ASSERT_TRUE(r.json.is_object()) << c.name << ": " << r.body;
        EXPECT_EQ(r.json["stand_in"], true) << c.name;
        EXPECT_EQ(r.header("X-Vesk-Stand-In"), "1") << c.name;
        if (c.status == 401) {
            EXPECT_TRUE(r.json["error"].is_string()) << c.name;
        } else {
            EXPECT_EQ(r.json["jobs"], json::array()) << c.name;
        }
    }

    // A reset forgets every session.
    service.reset();
    EXPECT_EQ(service.relay("GET", "/jobs", token).status, 401);
}

// The phases move by the control API (a delay long enough that time never moves them here),
// and by the configured delay alone.
TEST_F(DevServiceTest, JobWalksQueuedRunningDone) {
    const std::string token = service.newToken();
    // Ten minutes, far beyond the test's length. The nulls leave reply and failure unset, so
    // finishing the job gives the default reply that repeats the question.
    service.configureJobs({{"delay_ms", 600000}, {"reply", nullptr}, {"fail", nullptr}});
    const auto start = service.relay("POST", "/chat", token, chatBody("What is 2+2?"));
    ASSERT_EQ(start.status, 200) << start.body;
    const std::string id = start.json["job"].get<std::string>();
    ASSERT_FALSE(id.empty());
    // Asks anew on each call, as the owning session, so every check sees the phase of that moment.
    auto status = [&] { return service.relay("GET", "/chat/job/" + id, token).json["status"]; };

    EXPECT_EQ(status(), "queued");
    EXPECT_EQ(service.control("POST", "/_dev/jobs/" + id + "/run")["status"], "running");
    EXPECT_EQ(status(), "running");
    // An empty object adds no outcome of its own, so the job ends as configured.
    service.control("POST", "/_dev/jobs/" + id + "/finish", json::object());
    const auto last = service.relay("GET", "/chat/job/" + id, token).json;
    EXPECT_EQ(last["status"], "done");
    EXPECT_EQ(last["reply"], "Stand-in reply to: What is 2+2?");
    EXPECT_EQ(service.request("POST", "/_dev/jobs/job-999/run").status, 404);

    // Without the control API, the delay ends the job by itself.
    service.configureJobs({{"delay_ms", 200}});
    const std::string soon =
        service.relay("POST", "/chat", token, chatBody("Soon?")).json["job"].get<std::string>();
    // Polls until the job is done instead of sleeping for a fixed time, so a slow machine does not
    // fail the test.
    EXPECT_TRUE(waitFor(
        [&] { return service.relay("GET", "/chat/job/" + soon, token).json["status"] == "done"; }));
    // Removes the second job so that the lists checked below hold the first one alone.
    service.control("DELETE", "/_dev/jobs/" + soon);

    const auto jobs = service.relay("GET", "/jobs", token).json["jobs"];
    // The list gives just id and status; the reply has to be fetched through the job's own path.
    EXPECT_EQ(jobs, json::array({{{"id", id}, {"status", "done"}}}));
    // Another session sees neither the job nor it in its list.
    const std::string other = service.newToken();
    EXPECT_EQ(service.relay("GET", "/chat/job/" + id, other).status, 404);
    EXPECT_EQ(service.relay("GET", "/jobs", other).json["jobs"], json::array());
    // The control API shows what was asked and how.
    const auto all = service.control("GET", "/_dev/jobs")["jobs"];
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]["question"], "What is 2+2?");
    EXPECT_EQ(all[0]["via"], "test");
}

// With a delay of zero a job has ended by the first poll, so each row needs one request to start
// it and one to read the outcome.
TEST_F(DevServiceTest, JobOutcomesFromTheControlAPI) {
    const std::string token = service.newToken();
    struct Case {
        const char* name;
        json config;
        json expected;
    } cases[] = {
        {"set reply",
         {{"delay_ms", 0}, {"reply", "Fixed answer"}, {"fail", nullptr}},
         {{"status", "done"}, {"reply", "Fixed answer"}}},
        {"failure",
         {{"delay_ms", 0}, {"reply", nullptr}, {"fail", "The model is down"}},
         {{"status", "failed"}, {"error", "The model is down"}}},
    };
    for (const auto& c : cases) {
        // Each row names all three settings, so neither the reply nor the failure of one row
        // carries over to the next.
        service.configureJobs(c.config);
        const std::string id =
            service.relay("POST", "/chat", token, chatBody("q")).json["job"].get<std::string>();
        json answer = service.relay("GET", "/chat/job/" + id, token).json;
        // The id varies and the mark is in every answer. With both removed the rest is compared
        // whole, so an unexpected extra field fails too.
        answer.erase("id");
        answer.erase("stand_in");
        EXPECT_EQ(answer, c.expected) << c.name;
    }

    const auto unknown = service.relay("GET", "/chat/job/job-999", token);
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.json["error"], "no such job");

    // A chat request without messages is refused before any job is made.
    const auto bad = service.relay("POST", "/chat", token, json{{"want_job", true}});
    EXPECT_EQ(bad.status, 400);
    EXPECT_TRUE(bad.json["error"].is_string());
}

TEST_F(DevServiceTest, FaultAnswersTheGivenNumberOfTimesThenStops) {
    const std::string token = service.newToken();
    service.configureJobs({{"delay_ms", 0}});
    const std::string id =
        service.relay("POST", "/chat", token, chatBody("q")).json["job"].get<std::string>();
    const std::string html = "<html><body>Bad gateway</body></html>";
    // The prefix match covers any job id under this path, and the count of two lets the third poll
    // through.
    service.addFault({{"path", "/chat/job/"},
                      {"match", "prefix"},
                      {"status", 502},
                      {"body", html},
                      {"content_type", "text/html"},
                      {"times", 2}});

    for (int i = 0; i < 2; ++i) {
        const auto r = service.relay("GET", "/chat/job/" + id, token);
        EXPECT_EQ(r.status, 502);
        EXPECT_EQ(r.body, html);
        // A search limited to position 0 tests how the text starts, so a charset after the type is
        // allowed.
        EXPECT_EQ(r.header("Content-Type").rfind("text/html", 0), 0u);
    }
    // Other paths were never affected, and the third poll is answered normally.
    EXPECT_EQ(service.relay("GET", "/jobs", token).status, 200);
    const auto third = service.relay("GET", "/chat/job/" + id, token);
    EXPECT_EQ(third.status, 200);
    EXPECT_EQ(third.json["status"], "done");
    // A fault whose count is used up leaves the list by itself.
    EXPECT_EQ(service.control("GET", "/_dev/faults")["faults"], json::array());
}

TEST_F(DevServiceTest, FaultMatchingDropAndDelay) {
    const std::string token = service.newToken();
    // An exact fault hits its path only; a fault with a query matches the full server path.
    service.addFault({{"path", "/jobs"}, {"status", 500}, {"body", "{\"error\":\"down\"}"}});
    service.addFault({{"path", "/chat/job/x?a=1"}, {"status", 418}});
    EXPECT_EQ(service.relay("GET", "/jobs", token).json["error"], "down");
    EXPECT_EQ(service.relay("GET", "/jobsX", token).status, 404);
    EXPECT_EQ(service.relay("GET", "/chat/job/x?a=1", token).status, 418);
    EXPECT_EQ(service.relay("GET", "/chat/job/x?a=2", token).status, 404);
    // The faults above have no count and would go on answering, so they must go before /jobs is
    // used again.
    service.clearFaults();

    // A dropped connection gives the client no answer at all.
    service.addFault({{"path", "/jobs"}, {"drop", true}, {"times", 1}});
    const auto dropped = service.relay("GET", "/jobs", token);
    // Status 0 together with an error text is how the test client reports that no HTTP answer
    // came.
    EXPECT_EQ(dropped.status, 0);
    EXPECT_FALSE(dropped.error.empty());
    EXPECT_EQ(service.relay("GET", "/jobs", token).status, 200);

    // A delay holds the answer at least that long (a lower bound only, never a speed check).
    service.addFault({{"path", "/jobs"}, {"delay_ms", 300}, {"times", 1}});
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(service.relay("GET", "/jobs", token).status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(300));

    // A fault on a plain site path ("where": "http") hits the page, not the relay.
    service.addFault({{"path", "/chat"}, {"where", "http"}, {"status", 503}, {"times", 1}});
    EXPECT_EQ(service.request("GET", "/chat").status, 503);
    EXPECT_EQ(service.request("GET", "/chat").status, 200);
}

TEST_F(DevServiceTest, TheRecordOfARequestNamesTheFaultItMetWhileItIsStillHeld) {
    const std::string token = service.newToken();
    service.addFault({{"path", "/jobs"}, {"drop", true}, {"times", 1}});
    // Both faults match the same path. The first is spent by the first request, so the second is
    // left for the next one, which it holds for two minutes.
    service.addFault({{"path", "/jobs"}, {"delay_ms", 120000}, {"status", 504}, {"times", 1}});
    EXPECT_EQ(service.relay("GET", "/jobs", token).status, 0);
    // The held request's client gives up long before the service would answer.
    auto held = std::async(std::launch::async, [&] {
        return service.request("GET", DevService::relayTarget("/jobs"), std::nullopt,
                               {{"Cookie", "vesk_session=" + token}}, std::chrono::seconds(1));
    });
    json list;
    // The size is checked first because indexing past the end of a non-const json array would add
    // an element. The list is filled by reference, so the checks below read the very one that met
    // the condition.
    ASSERT_TRUE(waitFor([&] {
        list = service.requests("route=/jobs");
        return list.size() == 2 && list[1].contains("fault");
    }));
    EXPECT_EQ(list[0]["status"], 0);
    EXPECT_EQ(list[0]["fault"]["drop"], true);
    // The status is written when the service is finished with a request, so its absence marks one
    // still held.
    EXPECT_FALSE(list[1].contains("status")) << "still held: " << list[1].dump();
    EXPECT_EQ(list[1]["fault"]["delay_ms"], 120000);
    EXPECT_EQ(list[1]["fault"]["status"], 504);
    // The record tells what the fault did to this request; the number of repeats belongs to the
    // fault, not to the request.
    EXPECT_FALSE(list[1]["fault"].contains("times"));
    // The client's own limit of one second ends the call, again reported as status 0.
    EXPECT_EQ(held.get().status, 0);
    // A request no fault met carries none.
    EXPECT_EQ(service.relay("GET", "/jobs", token).status, 200);
    EXPECT_FALSE(service.requests("route=/jobs").back().contains("fault"));
}

TEST_F(DevServiceTest, InvalidFaultsAreRefusedWithAReason) {
    // Each entry breaks one rule: not an object, a missing path, no effect, a status out of range,
    // an unknown match mode, a count of zero, and a drop that is not a boolean.
    const json bad[] = {
        json::array(),
        {{"status", 500}},                 // no path
        {{"path", "/x"}},                  // nothing to do
        {{"path", "/x"}, {"status", 99}},  // not a status
        {{"path", "/x"}, {"status", 500}, {"match", "glob"}},
        {{"path", "/x"}, {"status", 500}, {"times", 0}},
        {{"path", "/x"}, {"drop", "yes"}},
    };
    for (const auto& fault : bad) {
        const auto r = service.request("POST", "/_dev/faults", fault);
        EXPECT_EQ(r.status, 400) << fault.dump();
        EXPECT_TRUE(r.json["error"].is_string()) << fault.dump();
    }
    // A refused fault must leave nothing behind that could answer later requests.
    EXPECT_EQ(service.control("GET", "/_dev/faults")["faults"], json::array());
}

TEST_F(DevServiceTest, RelayDecodesTheServerPathAndRecordsTheRequestAsReceived) {
    const std::string token = service.newToken();
    // Clears the log so that it starts with the requests made here.
    service.clearRequests();
    struct Case {
        std::string target;  // as sent
        std::string path;    // server path the stand-in should see
        json query;
    } cases[] = {
        // Encoded the way the application does it: "?" as %3F, "=" as %3D, "&" as %26.
        {DevService::relayTarget("/chat/job/j1?x=1&y=a+b c"),
         "/chat/job/j1?x=1&y=a+b c",
         {{"x", "1"}, {"y", "a b c"}}},
        {"/api/vesk?path=%2Fchat%2Fjob%2Fj2%3Fwait%3D25", "/chat/job/j2?wait=25", {{"wait", "25"}}},
        {"/api/vesk?path=/jobs", "/jobs", json::object()},
    };
    // In the first case the path keeps "a+b c" as sent, while the parsed query reads the plus as a
    // space and gives "a b c".
    for (const auto& c : cases) {
        const auto r =
            service.request("GET", c.target, std::nullopt,
                            {{"Cookie", "other=1; vesk_session=" + token}, {"X-Test", "yes"}});
        // The jobs named here do not exist, so success is not expected; the point is that the
        // session is found behind another cookie.
        EXPECT_NE(r.status, 401) << c.target;
        const json seen = service.requests("since=0&relay=true").back();
        EXPECT_EQ(seen["target"], c.target);
        EXPECT_EQ(seen["path"], c.path) << c.target;
        // The route is the path up to the question mark: "/chat/job/j2?wait=25" gives
        // "/chat/job/j2". Without one, find returns npos and substr keeps the whole path.
        EXPECT_EQ(seen["route"], c.path.substr(0, c.path.find('?'))) << c.target;
        EXPECT_EQ(seen["query"], c.query) << c.target;
        EXPECT_EQ(seen["headers"]["Cookie"], "other=1; vesk_session=" + token);
        EXPECT_EQ(seen["headers"]["X-Test"], "yes");
        EXPECT_EQ(seen["status"], r.status);
    }

    const auto posted = service.relay("POST", "/chat", token, chatBody("recorded?"));
    const json entry = service.waitForRequest("route=/chat&method=POST");
    ASSERT_TRUE(entry.is_object());
    // Compared as parsed JSON, so key order and spacing do not matter.
    EXPECT_EQ(json::parse(entry["body"].get<std::string>()), chatBody("recorded?"));
    EXPECT_EQ(entry["headers"]["Content-Type"], "application/json");
    EXPECT_EQ(entry["status"], posted.status);

    // The relay needs its path parameter, and a call without it is a bad request.
    const auto missing = service.request("GET", "/api/vesk");
    EXPECT_EQ(missing.status, 400);
    service.clearRequests();
    EXPECT_EQ(service.requests(), json::array());
}

// The same address serves two pages, chosen by the session cookie: the sign-in gate without one,
// the chat with one. Each page must lack the other's marker.
TEST_F(DevServiceTest, ChatPageShowsTheGateOrTheChat) {
    const std::string token = service.newToken();
    const auto out = service.request("GET", "/chat");
    ASSERT_EQ(out.status, 200);
    EXPECT_NE(out.body.find("id=\"gate\""), std::string::npos);
    EXPECT_EQ(out.body.find("id=\"say\""), std::string::npos);

    const auto in =
        service.request("GET", "/chat", std::nullopt, {{"Cookie", "vesk_session=" + token}});
    ASSERT_EQ(in.status, 200);
    EXPECT_EQ(in.body.find("id=\"gate\""), std::string::npos);
    // Element ids and window functions are looked up as plain text in the page; no script is run.
    for (const char* needle : {"id=\"say\"", "id=\"newChat\"", "id=\"vm\"", "window.veskSetSession",
                               "window.launchApp", "stand-in"})
        EXPECT_NE(in.body.find(needle), std::string::npos) << needle;
    // Self-contained: nothing is fetched from elsewhere.
    EXPECT_EQ(in.body.find("src=\"http"), std::string::npos);
    EXPECT_EQ(in.body.find("href=\"http"), std::string::npos);
}

TEST_F(DevServiceTest, SignInPageLinksBackWithANewSessionAndTheState) {
    const auto page = service.request("GET", "/chat?app=mac&state=a-b_c");
    ASSERT_EQ(page.status, 200);
    std::smatch ok, err;
    // The link sits in an HTML attribute, so its ampersand is written as &amp;. The group stops at
    // an ampersand or a quote and thus captures the token alone, and the state must come back
    // unchanged.
    ASSERT_TRUE(std::regex_search(
        page.body, ok, std::regex("href=\"zuroru://auth\\?token=([^&\"]+)&amp;state=a-b_c\"")))
        << page.body;
    EXPECT_TRUE(std::regex_search(
        page.body, err, std::regex("href=\"zuroru://auth\\?error=[^&\"]+&amp;state=a-b_c\"")));
    // The token in the link is a live session already, with no further step to activate it.
    EXPECT_EQ(service.relay("GET", "/jobs", ok[1].str()).status, 200);
}

TEST_F(DevServiceTest, PageSessionSetsTheCookieOnlyForKnownSessions) {
    const std::string token = service.newToken();
    const auto known = service.request("POST", "/page/session", json{{"token", token}});
    EXPECT_EQ(known.status, 200);
    // The semicolon right behind the token makes sure that the cookie's value is exactly that
    // token and nothing longer.
    EXPECT_EQ(known.header("Set-Cookie").rfind("vesk_session=" + token + ";", 0), 0u);
    EXPECT_NE(known.header("Set-Cookie").find("HttpOnly"), std::string::npos);

    EXPECT_EQ(service.request("POST", "/page/session", json{{"token", "nope"}}).status, 401);

    // Without a token the page signs in by itself: a new session.
    const auto fresh = service.request("POST", "/page/session", json::object());
    const std::string cookie = fresh.header("Set-Cookie");
    // The 13 is the length of "vesk_session=". For "vesk_session=abc; Path=/" the semicolon is at
    // 16, so 3 characters are taken: "abc".
    const std::string made = cookie.substr(13, cookie.find(';') - 13);
    EXPECT_EQ(service.relay("GET", "/jobs", made).status, 200);
}

// A page takes a command before running it; asking again (its answer was cut off by a
// navigation) gives the same page the same answer, and no other page gets it.
TEST_F(DevServiceTest, APageCommandIsTakenByOnePageWhichMayAskAgain) {
    // The id is kept as JSON, so it goes back with the type it came in.
    const auto id =
        service.control("POST", "/_dev/page/commands", json{{"action", "native"}})["id"];
    // Asks for the command in the name of the given page and returns only the status, which tells
    // whether that page may run it.
    auto ack = [&](const char* page) {
        return service.request("POST", "/page/commands/ack", json{{"id", id}, {"page", page}})
            .status;
    };
    EXPECT_EQ(ack("first"), 200);
    EXPECT_EQ(ack("first"), 200);
    // The command already belongs to the first page, so another one gets a conflict and must not
    // run it.
    EXPECT_EQ(ack("second"), 409);
}

}  // namespace
