/*
 * Drives the watcher that polls a chat service and announces new assistant messages as
 * notifications. A poll fetches the session list, compares each session's "count|updated_at" mark
 * with the stored one, and asks for the messages of sessions that may have grown; the highest
 * message id seen is stored per session. In the fixture requests run inline against an in-memory
 * service while their completions wait on a manual main queue, so nothing lands until a test
 * drains it. Two tests at the end use real threads instead, to check where completions run and how
 * requests are cancelled.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <latch>
#include <map>
#include <nlohmann/json.hpp>

#include "base/TaskGroup.h"
#include "base/Uuid.h"
#include "fakes/FakeServer.h"
#include "watcher/SessionWatcher.h"

using namespace zuroru;

using nlohmann::json;

namespace {

// A null count or title leaves the member out, whereas a null updated_at is written as null. The
// parameters are json so that tests can pass numbers, text or wrong types.
json session(json id, json count, json updated, json title = "Alpha") {
    json s = {{"id", std::move(id)}, {"updated_at", std::move(updated)}};
    if (!count.is_null()) s["message_count"] = std::move(count);
    if (!title.is_null()) s["title"] = std::move(title);
    return s;
}

// The id and the content are json because the service's answers may hold numbers or text in either
// place.
struct Msg {
    json id;
    std::string role;
    json content;
};

json messages(const std::vector<Msg>& list) {
    json out = json::array();
    for (const auto& m : list)
        out.push_back({{"id", m.id}, {"role", m.role}, {"content", m.content}});
    return out;
}

// A conversation of `n` messages with ids 1..n, alternating user and assistant.
SessionWatcher::Services watcherServices(fakes::FakePlatform& fake, fakes::FakeServer& server,
                                         platform::HttpTransport& http) {
    return {server.config, server.keychain, fake.preferences, fake.notifier, fake.mainQueue, http};
}

// Even ids belong to the assistant, so conversation(2) has one message to announce and
// conversation(4) has two, "message 2" and "message 4". An odd n ends on a user message.
json conversation(int n) {
    std::vector<Msg> list;
    for (int i = 1; i <= n; ++i)
        list.push_back({i, i % 2 ? "user" : "assistant", "message " + std::to_string(i)});
    return messages(list);
}

// The watcher against a small in-memory service, on the manual main queue.
class SessionWatcherTest : public testing::Test {
  protected:
    // The token is set before the watcher exists, and the closing drain runs whatever the setup
    // left on the queue, so each test starts signed in and with nothing waiting.
    void SetUp() override {
        server.emplace(fake);
        server->keychain.setToken("tok");
        fake.http.handler = [this](const platform::HttpRequest& r) { return serve(r); };
        watcher = std::make_shared<SessionWatcher>(watcherServices(fake, *server, fake.http),
                                                   inlineRunner);
        // Reads the flag at the moment of the call, so a test can move the window to the front or
        // back between polls.
        watcher->isWindowFront = [this] { return front; };
        watcher->onNotified = [this](int64_t n) { notified.push_back(n); };
        fake.mainQueue.drain();
    }

    // Requests run at once; their completions still go through the main queue.
    static void inlineRunner(std::function<void(std::stop_token)> work) { work({}); }

    // Routes by the "path" query item, as the service's own path travels inside the URL of a
    // proxy. An override replaces the answer for its route only, so a good session list can be
    // paired with a broken messages answer.
    platform::HttpResponse serve(const platform::HttpRequest& r) {
        auto path = base::Url::parse(r.url)->queryItem("path").value_or("");
        if (path == "/chat/sessions") {
            if (sessionsOverride) return *sessionsOverride;
            return {200, {}, top.dump()};
        }
        const std::string prefix = "/chat/messages?session=";
        if (path.rfind(prefix, 0) == 0) {
            // The id is encoded twice, once inside the inner path and once with the whole path in
            // the URL. queryItem has undone the outer layer; this undoes the inner one, turning
            // "a%26b%20c" into "a&b c".
            auto id = base::percentDecode(path.substr(prefix.size())).value_or("?");
            if (messagesOverride) return *messagesOverride;
            // A session without a stored conversation yields {"messages": null}, since the map
            // creates a null entry. Tests that expect announcements have to fill in the
            // conversation first.
            return {200, {}, json{{"messages", conversations[id]}}.dump()};
        }
        return {404, {}, "{}"};
    }

    // The session answer lands during the drain, and so do the message requests it sets off and
    // their answers. Afterwards the round is over and its results can be read.
    void pollNow() {
        watcher->poll();
        fake.mainQueue.drain();
    }
    // Server paths asked for so far, in order.
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const auto& r : fake.http.recorded())
            out.push_back(base::Url::parse(r.url)->queryItem("path").value_or(""));
        return out;
    }
    // Adds the comparison as 0 or 1, so requests for the session list do not count.
    size_t messageRequests() {
        size_t n = 0;
        for (const auto& p : paths()) n += p.rfind("/chat/messages", 0) == 0;
        return n;
    }
    // The stored marks, session id to "count|updated_at". Dereferences without a check, so it may
    // be used only once a dictionary has been stored.
    json marks() { return fake.preferences.dictionary(SessionWatcher::marksKey)->object; }
    // The highest message id seen in each session, kept as a number. As with the marks, something
    // must have been stored before this is called.
    json seen() { return fake.preferences.dictionary(SessionWatcher::lastIDKey)->object; }
    std::vector<platform::UserNotification>& delivered() { return fake.notifier.delivered; }

    // Records A at `count` messages with the first poll, then grows it to `grown` messages.
    void recordThenGrow(int count, json grownMessages) {
        // With no marks stored, this first poll records "count|t1" and announces nothing. The
        // growth is only prepared, so the test has to poll once more to have it noticed. The
        // top-level object is replaced whole, which also drops "current" and "reports".
        top = {{"sessions", {session("A", count, "t1")}}};
        pollNow();
        // The size has to be read before the next line moves the messages away.
        top["sessions"][0] = session("A", grownMessages.size(), "t2");
        conversations["A"] = std::move(grownMessages);
    }

    // Declared first and so destroyed last: the server and the watcher both work on parts of it.
    fakes::FakePlatform fake;
    std::optional<fakes::FakeServer> server;
    std::shared_ptr<SessionWatcher> watcher;
    bool front = false;
    // One entry for each call of onNotified, holding the number of messages it reported.
    std::vector<int64_t> notified;
    json top = {{"sessions", json::array()}};
    std::map<std::string, json> conversations;
    // While set, these are sent in place of the in-memory answers.
    std::optional<platform::HttpResponse> sessionsOverride, messagesOverride;
};

TEST_F(SessionWatcherTest, FirstPollOnlyRecordsTheMarks) {
    // A numeric id is stored as the key "7" and a numeric time as its digits, so ids and stamps
    // can be compared as text whichever form the service uses.
    top = {
        {"sessions", {session("A", 5, "2024-05-01T10:00:00Z"), session(7, 2, 1714557600, "Beta")}}};
    conversations["A"] = conversation(5);
    pollNow();
    EXPECT_EQ(marks(), (json{{"A", "5|2024-05-01T10:00:00Z"}, {"7", "2|1714557600"}}));
    // Without earlier marks there is nothing to compare with. Asking for messages here would
    // announce old conversations on the first start.
    EXPECT_EQ(paths(), std::vector<std::string>{"/chat/sessions"});
    EXPECT_TRUE(delivered().empty());
    EXPECT_TRUE(notified.empty());
    EXPECT_FALSE(watcher->busy());
}

TEST_F(SessionWatcherTest, RequestsFollowTheWatcherConventions) {
    top = {{"sessions", {session("a&b c", 1, "t")}}};
    pollNow();
    top["sessions"][0] = session("a&b c", 2, "u");
    conversations["a&b c"] = conversation(2);
    pollNow();
    auto requests = fake.http.recorded();
    // Two polls for the list and one message request, for the session whose count went from 1 to
    // 2.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].url, "https://vesk.ai/api/vesk?path=%2Fchat%2Fsessions");
    for (const auto& r : requests) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.timeoutSeconds, 20);
        EXPECT_FALSE(r.body);
        EXPECT_EQ(r.headers, (platform::Headers{{"Cookie", "vesk_session=tok"},
                                                {"Accept", "application/json"}}));
    }
    // The id stays one query value even when it carries "&" or a space.
    EXPECT_EQ(paths()[2], "/chat/messages?session=a%26b%20c");
    EXPECT_EQ(delivered().size(), 1u);
}

TEST_F(SessionWatcherTest, NewAssistantMessageInTheBackgroundIsAnnouncedOnce) {
    auto grown = conversation(5);
    // The count goes from 5 to 6 and no seen id is stored yet, so one message is fresh. Its
    // Markdown signs must be gone from the body, while the words stay.
    grown.push_back(
        {{"id", 6}, {"role", "assistant"}, {"content", "## Done: **all** `tests` pass"}});
    recordThenGrow(5, grown);
    pollNow();

    ASSERT_EQ(delivered().size(), 1u);
    const auto& n = delivered()[0];
    EXPECT_EQ(n.title, "Alpha");
    EXPECT_EQ(n.body, "Done: all tests pass");
    EXPECT_TRUE(n.sound);
    EXPECT_EQ(n.userInfo, (std::map<std::string, std::string>{{"session", "A"}}));
    EXPECT_EQ(n.threadID, "A");
    EXPECT_TRUE(base::isUuid(n.identifier));
    EXPECT_EQ(notified, std::vector<int64_t>{1});
    // The stored id is what keeps this message from being announced again in a later round.
    EXPECT_EQ(seen(), (json{{"A", 6}}));
    EXPECT_EQ(marks(), (json{{"A", "6|t2"}}));

    // Nothing new: no message request, nothing more announced.
    pollNow();
    EXPECT_EQ(messageRequests(), 1u);
    EXPECT_EQ(delivered().size(), 1u);
}

TEST_F(SessionWatcherTest, TheSessionInFrontIsNotAnnouncedButItsSeenIDRises) {
    struct Case {
        json current;
        bool front;
        bool announced;
    };
    // "current" may be an object with an id or the bare id. An array is neither, so it counts as
    // no open session and the message is announced.
    const Case cases[] = {
        {{{"id", "A"}}, true, false},
        {"A", true, false},
        {{{"id", "A"}}, false, true},  // the window is in the background
        {{{"id", "B"}}, true, true},   // another session is open
        {nullptr, true, true},         // none is open
        {json::array({"A"}), true, true},
    };
    for (const auto& c : cases) {
        // Both stores are emptied so that the poll inside recordThenGrow is a first poll again;
        // old marks would make it compare with the previous case.
        fake.preferences.remove(SessionWatcher::marksKey);
        fake.preferences.remove(SessionWatcher::lastIDKey);
        delivered().clear();
        notified.clear();
        recordThenGrow(3, conversation(4));
        // Set after recordThenGrow, which replaces the whole top-level object.
        top["current"] = c.current;
        front = c.front;
        pollNow();
        EXPECT_EQ(delivered().size(), c.announced ? 1u : 0u) << c.current.dump();
        EXPECT_EQ(notified, c.announced ? std::vector<int64_t>{1} : std::vector<int64_t>{})
            << c.current.dump();
        // The id rises even when nothing is shown. Otherwise a message the user has already read
        // would be announced once the window goes to the back.
        EXPECT_EQ(seen(), (json{{"A", 4}})) << c.current.dump();
    }
}

TEST_F(SessionWatcherTest, NumericCurrentIDMatchesANumericSessionID) {
    // Both ids are numbers here, while the stored key is the text "9". The match has to work
    // across these forms.
    top = {{"sessions", {session(9, 1, "t")}}, {"current", 9}};
    pollNow();
    top["sessions"][0] = session(9, 2, "u");
    conversations["9"] = conversation(2);
    front = true;
    pollNow();
    // The messages are still fetched for the session in front, because its seen id can come only
    // from them.
    EXPECT_EQ(messageRequests(), 1u);
    EXPECT_TRUE(delivered().empty());
    EXPECT_EQ(seen(), (json{{"9", 2}}));
}

TEST_F(SessionWatcherTest, OnlyAMovedStampOrAFallingCountSendsNoMessageRequest) {
    top = {{"sessions", {session("A", 5, "t1"), session("B", 5, "t1", "Beta")}}};
    pollNow();
    // Neither change can mean a new message: the count stays at 5 for one session and falls from 5
    // to 4 for the other. The marks follow all the same, so the next poll compares with the newest
    // state.
    top["sessions"][0] = session("A", 5, "t2");          // only updated_at moved
    top["sessions"][1] = session("B", 4, "t2", "Beta");  // a message was deleted
    pollNow();
    EXPECT_EQ(messageRequests(), 0u);
    EXPECT_EQ(marks(), (json{{"A", "5|t2"}, {"B", "4|t2"}}));
}

TEST_F(SessionWatcherTest, TitleOfTheNotification) {
    struct Case {
        json session;
        json reports;
        std::string title;
    };
    json kindReports = session("A", 1, "t", "Daily digest");
    kindReports["kind"] = "reports";
    // A session is titled "Reports" by its own kind or because the top-level "reports" names its
    // id, as a number or as text. An empty or missing title falls back to the app's name, and the
    // number 42 is shown as its digits.
    const Case cases[] = {
        {kindReports, nullptr, "Reports"},
        {session(12, 1, "t", "Numbers"), 12, "Reports"},  // top-level "reports" as a number
        {session("12", 1, "t", "Numbers"), "12", "Reports"},
        {session("A", 1, "t", "Trip plans"), "B", "Trip plans"},
        {session("A", 1, "t", ""), nullptr, "Vesk AI"},
        {session("A", 1, "t", nullptr), nullptr, "Vesk AI"},
        {session("A", 1, "t", 42), nullptr, "42"},
    };
    for (const auto& c : cases) {
        // An empty dictionary is not the same as no marks: the watcher has polled before, so this
        // session is new and gets announced. Removing the key would make this a first poll that
        // only records.
        fake.preferences.set(SessionWatcher::marksKey, platform::Dictionary{});
        fake.preferences.remove(SessionWatcher::lastIDKey);
        delivered().clear();
        top = {{"sessions", {c.session}}, {"reports", c.reports}};
        // Turns a numeric or text id into the key under which serve() looks up the conversation.
        conversations[*SessionWatcher::string(c.session["id"])] = conversation(2);
        pollNow();
        ASSERT_EQ(delivered().size(), 1u) << c.session.dump();
        EXPECT_EQ(delivered()[0].title, c.title) << c.session.dump();
    }
}

TEST_F(SessionWatcherTest, ANewSessionAnnouncesItsAssistantMessages) {
    top = {{"sessions", {session("A", 5, "t1")}}};
    pollNow();
    top["sessions"].push_back(session("C", 3, "t1", "Gamma"));
    top["sessions"].push_back(session("D", 0, "t1", "Empty"));  // no messages: not checked
    // There is no mark for this session, so all three messages are fresh. The user's question
    // among them is not announced, which leaves two.
    conversations["C"] =
        messages({{1, "assistant", "first"}, {2, "user", "q"}, {3, "assistant", "second"}});
    pollNow();
    EXPECT_EQ(paths().back(), "/chat/messages?session=C");
    EXPECT_EQ(messageRequests(), 1u);
    ASSERT_EQ(delivered().size(), 2u);
    EXPECT_EQ(delivered()[0].body, "first");
    EXPECT_EQ(delivered()[1].body, "second");
    EXPECT_EQ(delivered()[0].title, "Gamma");
    // The callback ran once with the total of 2, not once for each message.
    EXPECT_EQ(notified, std::vector<int64_t>{2});
}

TEST_F(SessionWatcherTest, FiveNewAssistantMessagesAnnounceTheLastThreeOldestFirst) {
    // The count goes from 2 to 7, so ids 3 to 7 are fresh. Only the last three are shown, which
    // keeps a long absence from flooding the user.
    auto grown = conversation(2);
    for (int i = 3; i <= 7; ++i)
        grown.push_back(
            {{"id", i}, {"role", "assistant"}, {"content", "answer " + std::to_string(i)}});
    recordThenGrow(2, grown);
    pollNow();
    ASSERT_EQ(delivered().size(), 3u);
    EXPECT_EQ(delivered()[0].body, "answer 5");
    EXPECT_EQ(delivered()[1].body, "answer 6");
    EXPECT_EQ(delivered()[2].body, "answer 7");
    // The callback gets the number of messages shown, 3, not the 5 that were fresh.
    EXPECT_EQ(notified, std::vector<int64_t>{3});

    // Next round the seen id decides: only messages above 7 are fresh.
    conversations["A"].push_back({{"id", 8}, {"role", "assistant"}, {"content", "answer 8"}});
    top["sessions"][0] = session("A", 8, "t3");
    pollNow();
    ASSERT_EQ(delivered().size(), 4u);
    EXPECT_EQ(delivered()[3].body, "answer 8");
    EXPECT_EQ(notified, (std::vector<int64_t>{3, 1}));
}

TEST_F(SessionWatcherTest, TheSeenIDDecidesOverTheOldCount) {
    // Going by the count, 1 to 4, at least three messages would be fresh. The seen id of 40 leaves
    // two, "100" and 41, and a message whose id is no number cannot rank above it.
    fake.preferences.set(SessionWatcher::marksKey, platform::Dictionary{{{"A", "1|t1"}}});
    fake.preferences.set(SessionWatcher::lastIDKey, platform::Dictionary{{{"A", 40}, {"B", 3}}});
    top = {{"sessions", {session("A", 4, "t2")}}};
    // Ids are compared as numbers, "100" given as text included, and the order is kept.
    conversations["A"] = messages({{38, "assistant", "old"},
                                   {40, "assistant", "seen"},
                                   {"100", "assistant", "text id"},
                                   {41, "assistant", "newer"},
                                   {"x", "assistant", "no id"}});
    pollNow();
    ASSERT_EQ(delivered().size(), 2u);
    EXPECT_EQ(delivered()[0].body, "text id");
    EXPECT_EQ(delivered()[1].body, "newer");
    // The maximum is stored, not the id of the last message, which would be 41. The entry of a
    // session that is not in the list stays as it was.
    EXPECT_EQ(seen(), (json{{"A", 100}, {"B", 3}}));
}

TEST_F(SessionWatcherTest, NotificationBodiesAreShortenedPlainText) {
    const std::string longText(300, 'x');
    auto grown = conversation(1);
    // Nothing but markup: once that is stripped the body would be empty, so a fixed sentence takes
    // its place.
    grown.push_back({{"id", 2}, {"role", "assistant"}, {"content", "**##**"}});
    grown.push_back({{"id", 3}, {"role", "assistant"}, {"content", longText}});
    grown.push_back({{"id", 4}, {"role", "assistant"}, {"content", 42}});
    recordThenGrow(1, grown);
    pollNow();
    ASSERT_EQ(delivered().size(), 3u);
    EXPECT_EQ(delivered()[0].body, "Vesk answered.");
    // 300 characters are cut to 120, and the ellipsis is added after them.
    EXPECT_EQ(delivered()[1].body, std::string(120, 'x') + "\u2026");
    EXPECT_EQ(delivered()[2].body, "42");

    delivered().clear();
    // A missing content member gets the same sentence as an empty body, so the notification still
    // appears.
    conversations["A"].push_back({{"id", 5}, {"role", "assistant"}});  // no content
    top["sessions"][0] = session("A", 5, "t3");
    pollNow();
    ASSERT_EQ(delivered().size(), 1u);
    EXPECT_EQ(delivered()[0].body, "Vesk answered.");
}

TEST_F(SessionWatcherTest, SwitchedOffStillRecordsButAnnouncesNothing) {
    // The switch may be stored as a boolean or as a number, so both forms of "off" have to work.
    for (platform::PrefValue off : {platform::PrefValue(false), platform::PrefValue(int64_t{0})}) {
        fake.preferences.remove(SessionWatcher::marksKey);
        fake.preferences.remove(SessionWatcher::lastIDKey);
        fake.preferences.set("vesk.mac.notify", off);
        recordThenGrow(1, conversation(2));
        pollNow();
        EXPECT_TRUE(delivered().empty());
        EXPECT_TRUE(notified.empty());
        // The seen id keeps up while the switch is off, so turning it on later does not announce
        // everything that came in between.
        EXPECT_EQ(seen(), (json{{"A", 2}}));
        EXPECT_EQ(marks(), (json{{"A", "2|t2"}}));
    }
}

TEST_F(SessionWatcherTest, CountsAsTextAreReadAndWordsCountAsAbsent) {
    // A fraction given as a number is cut, 7.9 to 7, but text must be a whole number, so "7.5" is
    // refused. Text too large for 64 bits is refused as well. What cannot be read is recorded as
    // -1, which no real count can equal.
    const std::pair<json, std::string> cases[] = {
        {"7", "7|t"},      {"+7", "7|t"},           {7.9, "7|t"},
        {"seven", "-1|t"}, {"7.5", "-1|t"},         {"", "-1|t"},
        {nullptr, "-1|t"}, {json::array(), "-1|t"}, {"99999999999999999999", "-1|t"},
    };
    for (const auto& [count, mark] : cases) {
        json s = {{"id", "A"}, {"updated_at", "t"}, {"message_count", count}};
        top = {{"sessions", {s}}};
        // Makes each case a first poll, so only the recorded mark matters and no messages are
        // requested.
        fake.preferences.remove(SessionWatcher::marksKey);
        pollNow();
        EXPECT_EQ(marks()["A"], mark) << count.dump();
    }
}

TEST_F(SessionWatcherTest, AWordCountIsCheckedWhenTheStampMoves) {
    // The count is a word, so the mark is "-1|t1" and only the stamp can show that something
    // changed.
    auto word = [](const char* stamp) {
        return json{
            {"id", "A"}, {"updated_at", stamp}, {"message_count", "many"}, {"title", "Alpha"}};
    };
    top = {{"sessions", {word("t1")}}};
    pollNow();
    conversations["A"] = conversation(4);
    pollNow();  // same mark: nothing
    EXPECT_EQ(messageRequests(), 0u);
    top["sessions"][0] = word("t2");
    pollNow();  // the count is unknown: all of the session's messages are fresh
    EXPECT_EQ(messageRequests(), 1u);
    // Of the four fresh messages the assistant wrote two, 2 and 4.
    ASSERT_EQ(delivered().size(), 2u);
    EXPECT_EQ(delivered()[1].body, "message 4");
}

TEST_F(SessionWatcherTest, MalformedSessionsAnswersChangeNothing) {
    top = {{"sessions", {session("A", 1, "t1")}}};
    pollNow();
    const json before = marks();
    // Real growth is waiting, so an answer taken by mistake would change the marks and ask for
    // messages.
    top["sessions"][0] = session("A", 2, "t2");
    conversations["A"] = conversation(2);
    // Only status 200 is accepted: the 201 carries a perfectly good body and is still dropped. In
    // the last answer a single entry that is no object spoils the whole list, so the marks are
    // never updated from half of it.
    const platform::HttpResponse answers[] = {
        {500, {}, top.dump()},
        {201, {}, top.dump()},
        {200, {}, "{\"sessions\": ["},
        {200, {}, ""},
        {200, {}, "null"},
        {200, {}, "[]"},
        {200, {}, R"({"sessions": "A"})"},
        {200, {}, R"({"sessions": {"A": 1}})"},
        {200, {}, R"({"sessions": [{"id": "A", "message_count": 2}, 3]})"},
    };
    for (const auto& answer : answers) {
        sessionsOverride = answer;
        pollNow();
        EXPECT_EQ(marks(), before) << answer.body;
        // A failed poll has to end the busy state, or all later polls would be skipped.
        EXPECT_FALSE(watcher->busy()) << answer.body;
    }
    // A transport failure (no handler at all) is the same.
    sessionsOverride.reset();
    fake.http.handler = nullptr;
    pollNow();
    EXPECT_EQ(marks(), before);
    EXPECT_FALSE(watcher->busy());
    EXPECT_EQ(messageRequests(), 0u);
    EXPECT_TRUE(delivered().empty());
}

TEST_F(SessionWatcherTest, SessionsWithoutAUsableIDAreSkipped) {
    // Missing, empty, null and object ids cannot serve as a key. Only the two entries for "A" are
    // left, and they share one mark.
    top = {{"sessions",
            {json{{"message_count", 3}}, session("", 3, "t"), session(nullptr, 3, "t"),
             session(json::object(), 3, "t"), session("A", 3, nullptr),
             session("A", 4, "dup")}}};  // a later duplicate wins
    pollNow();
    EXPECT_EQ(marks(), (json{{"A", "4|dup"}}));
}

TEST_F(SessionWatcherTest, MalformedMessagesAnswersStoreNothing) {
    recordThenGrow(1, conversation(2));
    // An entry for another session shows whether the store was touched: it has to come through
    // each bad answer unchanged.
    fake.preferences.set(SessionWatcher::lastIDKey, platform::Dictionary{{{"B", 9}}});
    const platform::HttpResponse answers[] = {
        {404, {}, R"({"messages": []})"},
        {200, {}, "not json"},
        {200, {}, R"({"messages": null})"},
        {200, {}, R"({"messages": [{"id": 2, "role": "assistant"}, "hello"]})"},
        {200, {}, R"([{"id": 2, "role": "assistant"}])"},
    };
    for (const auto& answer : answers) {
        messagesOverride = answer;
        // Put back in every round so that the count has grown from 1 to 2 again. With an
        // up-to-date mark no messages would be requested and the bad answer would not be met.
        fake.preferences.set(SessionWatcher::marksKey, platform::Dictionary{{{"A", "1|t1"}}});
        pollNow();
        EXPECT_EQ(seen(), (json{{"B", 9}})) << answer.body;
        EXPECT_TRUE(delivered().empty()) << answer.body;
    }
    // Proves that each bad answer was really fetched, so the checks above did not pass for want of
    // a request.
    EXPECT_EQ(messageRequests(), std::size(answers));
}

TEST_F(SessionWatcherTest, MalformedStoredMarksCountAsAbsent) {
    top = {{"sessions", {session("A", 3, "t")}}};
    conversations["A"] = conversation(3);
    // One value that is not text voids the whole dictionary, even beside a good "1|t". Were that
    // entry still used, the step from 1 to 3 would be seen as growth and the messages requested.
    const platform::PrefValue stored[] = {
        platform::PrefValue(std::string("A=1|t")),
        platform::PrefValue(int64_t{5}),
        platform::PrefValue(platform::Dictionary{{{"A", 1}}}),
        platform::PrefValue(platform::Dictionary{{{"A", "1|t"}, {"B", json::array()}}}),
    };
    for (const auto& value : stored) {
        fake.preferences.set(SessionWatcher::marksKey, value);
        pollNow();  // only records
        EXPECT_EQ(marks(), (json{{"A", "3|t"}}));
    }
    EXPECT_EQ(messageRequests(), 0u);
}

TEST_F(SessionWatcherTest, OldMarksThatDoNotReadAsACountAreAChange) {
    // The number is how many messages get announced out of three by the assistant. An unreadable
    // or negative old count makes all three fresh, while the old mark "2" against a count of 3
    // leaves one.
    const std::pair<const char*, size_t> cases[] = {
        {"|t1", 3},                                // no count: every message is fresh
        {"x|t1", 3}, {"-1|t1", 3}, {"||3|t1", 0},  // the first non-empty piece is the count
        {"3", 0},                                  // same count, different text: no growth
        {"2", 1},
    };
    top = {{"sessions", {session("A", 3, "t2")}}};
    conversations["A"] =
        messages({{1, "assistant", "a"}, {2, "assistant", "b"}, {3, "assistant", "c"}});
    for (auto [old, announced] : cases) {
        fake.preferences.set(SessionWatcher::marksKey, platform::Dictionary{{{"A", old}}});
        // With a seen id stored the count would not be consulted, and this test is about the
        // count.
        fake.preferences.remove(SessionWatcher::lastIDKey);
        delivered().clear();
        pollNow();
        EXPECT_EQ(delivered().size(), announced) << old;
    }
}

TEST_F(SessionWatcherTest, MalformedStoredSeenIDsCountAsEmptyAndAreReplaced) {
    // Text, a fraction or null among the ids voids the whole dictionary. In the last case a usable
    // 9 for "A" would have hidden message 2, so the announcement shows that it was dropped too.
    const platform::PrefValue stored[] = {
        platform::PrefValue(std::string("A")),
        platform::PrefValue(platform::Dictionary{{{"A", "9"}}}),
        platform::PrefValue(platform::Dictionary{{{"A", 9.5}}}),
        platform::PrefValue(platform::Dictionary{{{"A", 9}, {"B", nullptr}}}),
    };
    for (const auto& value : stored) {
        fake.preferences.set(SessionWatcher::marksKey, platform::Dictionary{{{"A", "1|t1"}}});
        fake.preferences.set(SessionWatcher::lastIDKey, value);
        delivered().clear();
        top = {{"sessions", {session("A", 2, "t2")}}};
        conversations["A"] = conversation(2);
        pollNow();
        EXPECT_EQ(delivered().size(), 1u);  // the count rule, as with no seen ids
        // The unusable store is replaced, not merged: the "B" entry does not come back.
        EXPECT_EQ(seen(), (json{{"A", 2}}));
    }
}

TEST_F(SessionWatcherTest, PollsAreSkippedWhileBusyOrSignedOut) {
    // The request itself has already run inline. The watcher stays busy because the completion is
    // still on the main queue, so the second call sends nothing.
    watcher->poll();
    watcher->poll();  // the first answer is still on its way
    EXPECT_TRUE(watcher->busy());
    EXPECT_EQ(fake.http.recorded().size(), 1u);
    fake.mainQueue.drain();
    EXPECT_FALSE(watcher->busy());

    // Draining after the sign-out runs whatever it queued, so the next poll meets a settled state.
    // It must neither send a request nor leave the watcher busy.
    server->keychain.setToken(std::nullopt);
    fake.mainQueue.drain();
    pollNow();
    EXPECT_EQ(fake.http.recorded().size(), 1u);
    EXPECT_FALSE(watcher->busy());
}

// Later polls fall on multiples of 45 seconds counted from the start, so the second comes at 45,
// not at 50, which would be 45 after the first.
TEST_F(SessionWatcherTest, TheTimerPollsAfterFiveSecondsThenEveryFortyFive) {
    auto started = fake.clock.now();
    watcher->start();
    std::vector<double> pollTimes;
    // Notes the fake clock at each request and then serves it as usual, so the list holds the
    // moments at which polls really reached the network.
    fake.http.handler = [&](const platform::HttpRequest& r) {
        pollTimes.push_back(std::chrono::duration<double>(fake.clock.now() - started).count());
        return serve(r);
    };
    for (int i = 0; i < 4; ++i) fake.mainQueue.runNextDelayed();
    EXPECT_EQ(pollTimes, (std::vector<double>{5, 45, 90, 135}));

    // A restart replaces the timer instead of adding a second one.
    pollTimes.clear();
    started = fake.clock.now();
    watcher->start();
    // Runs until four polls are seen instead of taking four steps, as a delayed task of the
    // replaced timer may still be queued and fire without polling.
    while (pollTimes.size() < 4 && fake.mainQueue.runNextDelayed()) {
    }
    EXPECT_EQ(pollTimes, (std::vector<double>{5, 45, 90, 135}));
    EXPECT_LE(fake.mainQueue.pendingDelayed(), 2u);
}

TEST_F(SessionWatcherTest, ManyPollsKeepTheMemoryFlat) {
    watcher->start();
    for (int i = 0; i < 200; ++i) {
        // Session "A" grows by one message with each step while "B" never changes, so every round
        // after the first has work to do.
        top = {{"sessions", {session("A", i + 1, i), session("B", 1, "t", "Beta")}}};
        conversations["A"] = messages({{i, "user", "q"}, {i + 1, "assistant", "a"}});
        fake.mainQueue.runNextDelayed();
        // Each step may leave only a fixed number of timers behind. A timer that queued more than
        // it used would pile up over 200 rounds.
        EXPECT_LE(fake.mainQueue.pendingDelayed(), 2u);
    }
    EXPECT_EQ(marks().size(), 2u);
    // Only "A" ever had its messages fetched. Its id is overwritten each time and ends at 199 + 1
    // = 200.
    EXPECT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()["A"], 200);
}

TEST_F(SessionWatcherTest, NothingHappensOnceTheWatcherIsGone) {
    recordThenGrow(1, conversation(2));
    // Both an answer and a timer are pending when the watcher goes. Neither may keep it alive or
    // act for it later, so the growth stays unrecorded and the mark is still "1|t1".
    watcher->poll();  // the answer waits on the main queue
    watcher->start();
    watcher.reset();
    fake.mainQueue.drain();
    while (fake.mainQueue.runNextDelayed()) {
    }
    EXPECT_EQ(messageRequests(), 0u);
    EXPECT_EQ(marks(), (json{{"A", "1|t1"}}));
    EXPECT_TRUE(delivered().empty());
}

// A transport whose requests wait until they are cancelled.
class HangingTransport : public platform::HttpTransport {
  public:
    // Blocks until a stop is requested: the predicate is always false, so nothing else ends the
    // wait. It then throws the cancelled error in place of a response.
    platform::HttpResponse send(const platform::HttpRequest&, std::stop_token stop) override {
        // A latch must not be counted below zero, so one object of this class can take only one
        // request.
        entered.count_down();
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        cv.wait(lock, stop, [] { return false; });
        cancelled = true;
        throw platform::TransportError(platform::TransportError::Kind::Cancelled, "cancelled");
    }
    std::latch entered{1};
    // Written on the request's thread and read by the test, hence atomic.
    std::atomic<bool> cancelled{false};
};

TEST(SessionWatcherRequests, CompletionRunsOnTheMainQueue) {
    fakes::FakePlatform fake;
    fakes::FakeServer server(fake);
    fake.http.handler = [](const platform::HttpRequest&) {
        return platform::HttpResponse{200, {}, R"({"a": 1})"};
    };
    // Declared before the watcher whose runner refers to it, so it is still there when the watcher
    // is destroyed.
    base::TaskGroup threads;
    auto watcher = std::make_shared<SessionWatcher>(
        watcherServices(fake, server, fake.http),
        [&](std::function<void(std::stop_token)> work) { threads.run(std::move(work)); });
    std::optional<json> got;
    int calls = 0;
    bool onMain = false;
    watcher->get("/x", "tok", [&](std::optional<json> value) {
        got = std::move(value);
        onMain = fake.mainQueue.isMainThread();
        ++calls;
    });
    // After the join the request is certainly finished, so a count of 0 shows that the completion
    // was queued and not called on the worker thread.
    threads.join();
    EXPECT_EQ(calls, 0);
    fake.mainQueue.drain();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(got, (json{{"a", 1}}));
}

TEST(SessionWatcherRequests, AWatcherThatGoesAwayCancelsItsRequests) {
    fakes::FakePlatform fake;
    HangingTransport http;
    fakes::FakeServer server(fake);
    server.keychain.setToken("tok");
    // Empties the queue, so that the count of the last drain can speak only of the cancelled
    // request.
    fake.mainQueue.drain();

    // No runner is given, so the request runs on the watcher's own. An inline one would block the
    // test inside poll(), as nobody could then request the stop.
    auto watcher = std::make_shared<SessionWatcher>(watcherServices(fake, server, http));
    watcher->poll();
    // The request has to be inside send() before the watcher goes. Otherwise it could be stopped
    // before it started, and the flag checked below might never be set.
    http.entered.wait();
    watcher.reset();  // returns once the request has ended
    EXPECT_TRUE(http.cancelled);
    EXPECT_EQ(fake.mainQueue.drain(), 0u);  // a cancelled request reports nothing
}

}  // namespace
