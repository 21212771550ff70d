// The session watcher's requests over real loopback HTTP (curl) against the stand-in's chat
// sessions, and the stand-in's sessions area itself.
#include <gtest/gtest.h>

#include "base/TaskGroup.h"
#include "fakes/FakeServer.h"
#include "linux/adapters/net/CurlTransport.h"
#include "support/DevService.h"
#include "watcher/SessionWatcher.h"

using namespace zuroru;

namespace {

using nlohmann::json;
using testsupport::DevService;

// GoogleTest builds a new fixture for each test, so the service and the token are fresh every
// time. The token's initializer calls the service, so service has to stay declared first. Tests
// shape the sessions through control calls under /_dev and then read them back with relay, which
// carries the token.
class SessionsAreaTest : public ::testing::Test {
  protected:
    DevService service;
    std::string token = service.newToken();
};

TEST_F(SessionsAreaTest, ListsSessionsWithCountsStampsReportsAndCurrent) {
    service.control("POST", "/_dev/sessions",
                    json{{"id", "A"}, {"title", "Alpha"}, {"messages", {{{"content", "hi"}}}}});
    service.control("POST", "/_dev/sessions", json{{"title", "Digest"}, {"kind", "reports"}});
    auto list = service.relay("GET", "/chat/sessions", token);
    ASSERT_EQ(list.status, 200) << list.body;
    ASSERT_EQ(list.json["sessions"].size(), 2u);
    EXPECT_FALSE(list.json.contains("current"));
    EXPECT_FALSE(list.json.contains("reports"));
    const json a = list.json["sessions"][0];
    EXPECT_EQ(a["id"], "A");
    EXPECT_EQ(a["title"], "Alpha");
    EXPECT_EQ(a["message_count"], 1);
    EXPECT_EQ(list.json["sessions"][1]["kind"], "reports");
    EXPECT_EQ(list.json["sessions"][1]["id"], "s1");

    // A new message moves the count and the stamp.
    auto added = service.control("POST", "/_dev/sessions/A/messages",
                                 json{{"role", "assistant"}, {"content", "hello"}});
    EXPECT_EQ(added["session"]["message_count"], 2);
    EXPECT_NE(added["session"]["updated_at"], a["updated_at"]);
    // Kept for two later checks: the message must be listed under this id, and no message after
    // the reset may get it again.
    const auto firstID = added["added"][0]["id"].get<int64_t>();

    // The patched value comes back in the list as it was given, even a string where a number
    // belongs, so a test can serve a malformed list.
    service.control("PATCH", "/_dev/sessions/A", json{{"message_count", "seven"}});
    service.control("POST", "/_dev/sessions/current", json{{"id", "A"}});
    service.control("POST", "/_dev/sessions/reports", json{{"value", 9}});
    list = service.relay("GET", "/chat/sessions", token);
    EXPECT_EQ(list.json["sessions"][0]["message_count"], "seven");
    EXPECT_EQ(list.json["current"], (json{{"id", "A"}}));
    EXPECT_EQ(list.json["reports"], 9);

    auto messages = service.relay("GET", "/chat/messages?session=A", token);
    ASSERT_EQ(messages.status, 200) << messages.body;
    ASSERT_EQ(messages.json["messages"].size(), 2u);
    EXPECT_EQ(messages.json["messages"][1],
              (json{{"id", firstID}, {"role", "assistant"}, {"content", "hello"}}));

    // Ids keep counting after a reset, so an id the application has seen is never reused.
    service.reset();
    token = service.newToken();
    // A message without any fields still gets an id, which is all this part needs.
    service.control("POST", "/_dev/sessions", json{{"id", "A"}, {"messages", {json::object()}}});
    messages = service.relay("GET", "/chat/messages?session=A", token);
    // firstID belonged to a second message. If counting started over, this first one would get a
    // lower id and the comparison would fail.
    EXPECT_GT(messages.json["messages"][0]["id"].get<int64_t>(), firstID);
}

TEST_F(SessionsAreaTest, RefusesWhatItCannotAnswer) {
    // Session A is needed twice below: its id makes the second creation a conflict (409), and its
    // empty list shows that the refused message was not stored.
    service.control("POST", "/_dev/sessions", json{{"id", "A"}});
    EXPECT_EQ(service.relay("GET", "/chat/sessions", "").status, 401);
    EXPECT_EQ(service.relay("GET", "/chat/messages?session=Z", token).status, 404);
    EXPECT_EQ(service.relay("GET", "/chat/messages", token).status, 400);
    // The refused control calls go through request, which gives the status; control hands back
    // only the answer's JSON.
    EXPECT_EQ(service.request("POST", "/_dev/sessions", json{{"id", "A"}}).status, 409);
    EXPECT_EQ(service.request("POST", "/_dev/sessions/A/messages", json{{"role", 3}}).status, 400);
    EXPECT_EQ(service.request("POST", "/_dev/sessions/Z/messages", json::object()).status, 404);
    EXPECT_EQ(service.control("GET", "/_dev/sessions")["sessions"][0]["messages"], json::array());
}

// The watcher with the real HTTP transport; requests run on threads the test joins.
class SessionWatcherServiceTest : public ::testing::Test {
  protected:
    // The base URL goes into the bundle before the server is built from it, and the token is set
    // before the watcher exists. The drain handles whatever this set-up queued, so the first poll
    // starts with an empty main queue.
    void SetUp() override {
        fake.bundle.values["VeskBaseURL"] = service.baseURL();
        server.emplace(fake, &http);
        server->keychain.setToken(service.newToken());
        fake.mainQueue.drain();
        watcher = std::make_shared<SessionWatcher>(
            SessionWatcher::Services{server->config, server->keychain, fake.preferences,
                                     fake.notifier, fake.mainQueue, http},
            [this](std::function<void(std::stop_token)> work) { threads.run(std::move(work)); });
    }
    // Polls and waits until every request it led to has been answered and handled.
    void pollNow() {
        watcher->poll();
        // Joining first means every finished request has queued its answer before the drain.
        // Handling an answer can start another request, as when a changed session leads to a
        // request for its messages, so the two steps repeat until a drain finds nothing.
        do threads.join();
        while (fake.mainQueue.drain() > 0);
    }

    // Members are destroyed in reverse order: the watcher goes first, then the threads, and only
    // then the server, transport, fakes and service they work with. Keep that order when adding
    // members.
    DevService service;
    fakes::FakePlatform fake;
    adapters::CurlTransport http;
    std::optional<fakes::FakeServer> server;
    base::TaskGroup threads;
    std::shared_ptr<SessionWatcher> watcher;
};

TEST_F(SessionWatcherServiceTest, AnnouncesANewAssistantMessageFromTheService) {
    // The id holds an ampersand and a space, the characters that would break a query string if
    // they were sent unescaped.
    service.control("POST", "/_dev/sessions",
                    json{{"id", "a&b c"}, {"title", "Odd id"}, {"messages", {{{"role", "user"}}}}});
    // The first poll only records its marks. The message already there is neither requested nor
    // announced.
    pollNow();
    ASSERT_TRUE(fake.preferences.dictionary(SessionWatcher::marksKey));
    EXPECT_TRUE(service.requests("route=/chat/messages").empty());

    service.control("POST", "/_dev/sessions/a&b%20c/messages",
                    json{{"role", "assistant"}, {"content", "## Ready"}});
    pollNow();
    // The second poll finds the session changed, fetches its messages and delivers one
    // notification: the session's title, and the text without its Markdown heading marks.
    ASSERT_EQ(fake.notifier.delivered.size(), 1u);
    EXPECT_EQ(fake.notifier.delivered[0].title, "Odd id");
    EXPECT_EQ(fake.notifier.delivered[0].body, "Ready");
    auto requests = service.requests("route=/chat/messages");
    ASSERT_EQ(requests.size(), 1u);
    // The id arrives whole. With a bare ampersand the service would have read the session as "a".
    EXPECT_EQ(requests[0]["query"]["session"], "a&b c");
    EXPECT_EQ(requests[0]["status"], 200);
    EXPECT_EQ(requests[0]["headers"]["Accept"], "application/json");
}

TEST_F(SessionWatcherServiceTest, FailedAnswersLeaveTheMemoryAsItWas) {
    service.control("POST", "/_dev/sessions", json{{"id", "A"}, {"messages", {json::object()}}});
    pollNow();
    const auto marks = fake.preferences.dictionary(SessionWatcher::marksKey);
    // Added before the faults, so each failing poll has a change it could have recorded. Without
    // it the marks would stay equal even if a failure were mishandled.
    service.control("POST", "/_dev/sessions/A/messages", json::object());

    service.addFault({{"path", "/chat/sessions"}, {"status", 500}, {"times", 1}});
    pollNow();
    // The status is 200 but the JSON stops halfway, so this poll fails in reading the answer, not
    // on its status.
    service.addFault(
        {{"path", "/chat/sessions"}, {"status", 200}, {"body", "{\"sessions\":"}, {"times", 1}});
    pollNow();
    // curl sends again once when a kept-alive connection dies, so drop twice.
    service.addFault({{"path", "/chat/sessions"}, {"drop", true}, {"times", 2}});
    pollNow();
    // If curl did not send again, one drop is still waiting and would spoil the last poll.
    service.clearFaults();
    EXPECT_EQ(fake.preferences.dictionary(SessionWatcher::marksKey), marks);
    EXPECT_FALSE(watcher->busy());

    // The messages request fails: the marks move on, nothing is announced or stored.
    service.addFault({{"path", "/chat/messages"}, {"status", 502}, {"times", 1}});
    // The sessions request succeeds this time, and the message added above is still unseen, so the
    // poll goes on to ask for messages and meets the 502.
    pollNow();
    EXPECT_NE(fake.preferences.dictionary(SessionWatcher::marksKey), marks);
    EXPECT_FALSE(fake.preferences.has(SessionWatcher::lastIDKey));
    EXPECT_TRUE(fake.notifier.delivered.empty());
}

}  // namespace
