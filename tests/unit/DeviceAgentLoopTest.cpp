// The agent's loop on the virtual clock: registration, the long poll, statuses, back-off,
// re-registration, result posts and their retries, and the device identity.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <regex>

#include "DeviceTestSupport.h"
#include "device/DeviceAgent.h"
#include "support/LogCapture.h"
#include "support/WaitFor.h"

using namespace zuroru;

namespace {

using devicetest::reply;
using devicetest::Seen;
using nlohmann::json;

class DeviceLoopTest : public devicetest::DeviceTest {
  protected:
    struct Sleep {
        double seconds;
        std::string status;  // the status line when the sleep began
        bool operator==(const Sleep&) const = default;
        friend std::ostream& operator<<(std::ostream& o, const Sleep& s) {
            return o << "{" << s.seconds << ", \"" << s.status << "\"}";
        }
    };

    void SetUp() override {
        DeviceTest::SetUp();
        agent = makeAgent();
        fake.clock.onSleep([this](double s) {
            fake.mainQueue.drain();
            sleeps.push_back({s, state().deviceStatus()});
            if (sleeps.size() >= sleepLimit) stopper.request_stop();
        });
    }
    void TearDown() override {
        agent.reset();  // stops its commands before the doubles go
        fake.clock.onSleep(nullptr);
        DeviceTest::TearDown();
    }

    // Runs the loop on this thread until the stopper is pulled (by a sleep or the server).
    void runLoop(size_t maxSleeps = 1000) {
        sleepLimit = maxSleeps;
        agent->loop(stopper.get_token());
        fake.mainQueue.drain();
    }
    std::string status() {
        fake.mainQueue.drain();
        return state().deviceStatus();
    }
    std::vector<std::string> paths() {
        std::vector<std::string> p;
        for (const auto& s : seen()) p.push_back(s.method + " " + s.path);
        return p;
    }
    std::string pollPath() {
        return "GET /device/commands?device=" + agent->deviceID() + "&wait=25";
    }
    // The result objects posted so far.
    std::vector<json> results() {
        std::vector<json> posted;
        for (const auto& s : seen())
            if (s.path == "/device/result") posted.push_back(s.body);
        return posted;
    }

    std::unique_ptr<DeviceAgent> agent;
    std::vector<Sleep> sleeps;
    size_t sleepLimit = 1000;
    std::stop_source stopper;
};

TEST_F(DeviceLoopTest, RegistersOnceThenLongPollsWithTheWireFormat) {
    int polls = 0;
    server = [&](const Seen& s) {
        if (s.path.rfind("/device/commands", 0) == 0) {
            fake.clock.advance(base::seconds(25));  // the server holds the poll
            if (++polls == 3) stopper.request_stop();
        }
        return reply(200, {{"commands", json::array()}});
    };
    runLoop();

    const std::string id = agent->deviceID();
    EXPECT_EQ(paths(), (std::vector<std::string>{"POST /device/register", pollPath(), pollPath(),
                                                 pollPath()}));
    auto requests = seen();
    const auto& reg = requests[0];
    EXPECT_EQ(reg.timeout, 30);
    EXPECT_EQ(reg.cookie, "vesk_session=tok-1");
    EXPECT_EQ(reg.body["device_id"], id);
    EXPECT_EQ(reg.body["kind"], "mac");
    EXPECT_TRUE(reg.body["name"].is_string() && !reg.body["name"].get<std::string>().empty());
    EXPECT_EQ(reg.body["capabilities"],
              json({"notify", "shortcut", "shortcuts", "clipboard_get", "clipboard_set",
                    "frontmost", "open_url", "read_file", "screenshot", "ask"}));
    EXPECT_EQ(reg.body["app_version"], "1.4 (27)");
    EXPECT_EQ(reg.body.size(), 5u);
    EXPECT_EQ(requests[1].timeout, 50);
    EXPECT_TRUE(requests[1].body.is_null());
    EXPECT_TRUE(sleeps.empty());  // a healthy loop never sleeps
    EXPECT_EQ(status(), "Connected \u00b7 " + id);
}

TEST_F(DeviceLoopTest, SignedOutSendsNothingAndChecksEveryTwentySeconds) {
    signOut();
    fake.clock.onSleep([this](double s) {
        fake.mainQueue.drain();
        sleeps.push_back({s, state().deviceStatus()});
        if (sleeps.size() == 3) signIn();
    });
    server = [&](const Seen& s) {
        if (s.path.rfind("/device/commands", 0) == 0) stopper.request_stop();
        return reply(200);
    };
    runLoop();
    EXPECT_EQ(sleeps, (std::vector<Sleep>{
                          {20, "Not signed in"}, {20, "Not signed in"}, {20, "Not signed in"}}));
    // After sign-in the next round registers and polls.
    EXPECT_EQ(paths(), (std::vector<std::string>{"POST /device/register", pollPath()}));
}

TEST_F(DeviceLoopTest, NotFoundBacksOffAndRegistersAgainEachRound) {
    server = [](const Seen&) { return reply(404, {{"error", "no route"}}); };
    runLoop(8);
    const std::string waiting = "Waiting for Vesk's server (device routes not live)";
    EXPECT_EQ(sleeps, (std::vector<Sleep>{{5, waiting},
                                          {10, waiting},
                                          {20, waiting},
                                          {40, waiting},
                                          {80, waiting},
                                          {120, waiting},
                                          {120, waiting},
                                          {120, waiting}}));
    auto p = paths();
    EXPECT_EQ(p.size(), 8u);
    for (const auto& path : p) EXPECT_EQ(path, "POST /device/register");
}

TEST_F(DeviceLoopTest, ClientErrorOnThePollRegistersAgainBeforeTheNextPoll) {
    int polls = 0;
    server = [&](const Seen& s) {
        if (s.path.rfind("/device/commands", 0) != 0) return reply(200);
        if (++polls == 1) return reply(403, {{"error", "forbidden"}});
        stopper.request_stop();
        return reply(200);
    };
    runLoop();
    EXPECT_EQ(sleeps, (std::vector<Sleep>{{5, "Server said 403"}}));
    EXPECT_EQ(paths(), (std::vector<std::string>{"POST /device/register", pollPath(),
                                                 "POST /device/register", pollPath()}));
}

TEST_F(DeviceLoopTest, OtherFailuresAreOfflineAndOneGoodPollResetsTheDelay) {
    // Round by round: transport error, 500, a good poll, a time-out, 503.
    std::vector<std::function<platform::HttpResponse(const Seen&)>> rounds = {
        [](const Seen&) -> platform::HttpResponse {
            throw platform::TransportError(platform::TransportError::Kind::Connect,
                                           "Could not connect: refused");
        },
        [](const Seen&) {
            return reply(500, {{"error", "boom"}});
        },
        [this](const Seen&) {
            fake.clock.advance(base::seconds(25));
            return reply(200, {{"commands", "none"}});
        },
        [](const Seen&) -> platform::HttpResponse {
            throw platform::TransportError(platform::TransportError::Kind::Timeout, "timed out");
        },
        [](const Seen&) { return reply(503, json::object()); },
    };
    size_t round = 0;
    bool registered = false;
    server = [&](const Seen& s) {
        if (s.path == "/device/register" && !registered) {
            registered = true;
            return reply(200);
        }
        auto r = rounds.at(std::min(round++, rounds.size() - 1))(s);
        return r;
    };
    runLoop(4);
    EXPECT_EQ(sleeps, (std::vector<Sleep>{{5, "Offline: Could not connect: refused"},
                                          {10, "Offline: Vesk answered 500: boom"},
                                          {5, "Offline: timed out"},
                                          {10, "Offline: Vesk answered 503: {}"}}));
}

// The third poll goes out `sinceRegistration` seconds after the registration: only more than
// 600 seconds registers first.
struct ReRegistration {
    double sinceRegistration;
    bool registersAgain;
    friend void PrintTo(const ReRegistration& r, std::ostream* out) {
        *out << r.sinceRegistration << " s after the registration";
    }
};
class DeviceReRegistrationTest : public DeviceLoopTest,
                                 public testing::WithParamInterface<ReRegistration> {};

TEST_P(DeviceReRegistrationTest, OnlyAfterMoreThanSixHundredSeconds) {
    int polls = 0;
    server = [&](const Seen& s) {
        if (s.path.rfind("/device/commands", 0) == 0) {
            ++polls;
            if (polls == 1) fake.clock.advance(base::seconds(300));
            if (polls == 2) fake.clock.advance(base::seconds(GetParam().sinceRegistration - 300));
            if (polls == 3) stopper.request_stop();
        }
        return reply(200);
    };
    runLoop();
    std::vector<std::string> expected = {"POST /device/register", pollPath(), pollPath()};
    if (GetParam().registersAgain) expected.push_back("POST /device/register");
    expected.push_back(pollPath());
    EXPECT_EQ(paths(), expected);
}

INSTANTIATE_TEST_SUITE_P(Seconds, DeviceReRegistrationTest,
                         testing::Values(ReRegistration{600, false}, ReRegistration{600.5, true}));

TEST_F(DeviceLoopTest, OnlyAnArrayOfObjectsCarriesCommands) {
    std::vector<json> answers = {
        json::object(),
        {{"commands", "x"}},
        {{"commands", json::array({{{"id", "a"}}, 5})}},
        {{"commands", nullptr}},
        {{"commands", json::array({{{"id", "c1"}}, {{"id", "c2"}, {"kind", "notify"}}})}},
        {{"commands", json::array()}},
    };
    size_t polls = 0;
    server = [&](const Seen& s) {
        if (s.path.rfind("/device/commands", 0) != 0) return reply(200);
        fake.clock.advance(base::seconds(25));  // held, then answered
        if (polls + 1 == answers.size()) stopper.request_stop();
        return reply(200, answers.at(polls++));
    };
    runLoop();
    agent->waitForCommands();
    EXPECT_TRUE(sleeps.empty());  // each next poll went out at once
    EXPECT_EQ(results().size(), 2u);
}

TEST_F(DeviceLoopTest, EmptyAnswersThatComeAtOnceArePacedToOnePollASecond) {
    // A server (or a proxy) that does not hold the poll: empty answers at once, garbage
    // included, are followed by a one-second pause; an answer with commands is not.
    platform::HttpResponse garbage;
    garbage.status = 200;
    garbage.body = "<html>proxy</html>";
    std::vector<std::pair<double, platform::HttpResponse>> answers = {
        {0, reply(200, {{"commands", json::array()}})},
        {0, garbage},
        {0.5, reply(200, json::object())},
        {0, reply(200, {{"commands", json::array({{{"id", "c"}, {"kind", "notify"}}})}})},
        {1, reply(200, {{"commands", json::array()}})},
        {0, reply(200, {{"commands", json::array()}})},
    };
    size_t polls = 0;
    server = [&](const Seen& s) {
        if (s.path.rfind("/device/commands", 0) != 0) return reply(200);
        auto [held, answer] = answers.at(polls++);
        fake.clock.advance(base::seconds(held));
        if (polls == answers.size()) stopper.request_stop();
        return answer;
    };
    runLoop();
    agent->waitForCommands();
    const std::string connected = "Connected \u00b7 " + agent->deviceID();
    EXPECT_EQ(sleeps, (std::vector<Sleep>{{1, connected}, {1, connected}, {1, connected}}));
    EXPECT_EQ(results().size(), 1u);
}

TEST_F(DeviceLoopTest, TheStatusLineGoesToTheMainThreadOnlyWhenItChanges) {
    // Round by round: three good polls, a failure, a good poll again.
    std::vector<int> statuses = {200, 200, 200, 500, 200};
    size_t round = 0;
    server = [&](const Seen& s) {
        if (s.path == "/device/register") return reply(200);
        if (round + 1 == statuses.size()) stopper.request_stop();
        fake.clock.advance(base::seconds(25));  // a held poll: no pause after an empty answer
        return reply(statuses.at(round++), json::object());
    };
    int changes = 0;
    auto token = state().observe([&] { ++changes; });
    runLoop();
    EXPECT_EQ(status(), "Connected \u00b7 " + agent->deviceID());
    EXPECT_EQ(changes, 3);  // Connected, Offline, Connected
}

TEST_F(DeviceLoopTest, EachCommandRunsOnItsOwnTaskAndPostsItsResult) {
    allowActing(false);
    int polls = 0;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    server = [&](const Seen& s) {
        if (s.path == "/device/result") {
            released.wait();  // held until the loop has gone on without its commands
            return reply(200);
        }
        if (s.path.rfind("/device/commands", 0) == 0 && ++polls == 1)
            return reply(200, {{"commands", json::array({{{"kind", "notify"}},
                                                         {{"id", 7}, {"kind", "screenshot"}}})}});
        stopper.request_stop();
        return reply(200);
    };
    runLoop();  // returns while both results are still held: the loop does not wait
    release.set_value();
    agent->waitForCommands();
    auto posted = results();
    ASSERT_EQ(posted.size(), 2u);
    std::sort(posted.begin(), posted.end(), [](const json& a, const json& b) {
        return a["id"].get<std::string>() < b["id"].get<std::string>();
    });
    EXPECT_EQ(posted[0]["id"], "");
    EXPECT_EQ(posted[1]["id"], "7");
    EXPECT_EQ(posted[1]["ok"], false);
    for (const auto& s : seen())
        if (s.path == "/device/result") EXPECT_EQ(s.timeout, 90);
}

TEST_F(DeviceLoopTest, AtMostEightCommandsRunAtOnceAndStoppingEndsTheRest) {
    // Nine questions nobody answers: eight are shown, the ninth waits for a free place.
    auto& prompt = fake.device.ownerPrompt;
    prompt.reply.reset();
    int polls = 0;
    json nine = json::array();
    for (int i = 0; i < 9; ++i)
        nine.push_back({{"id", std::to_string(i)},
                        {"kind", "ask"},
                        {"args", {{"text", "q" + std::to_string(i)}}}});
    server = [&](const Seen& s) {
        if (s.path.rfind("/device/commands", 0) == 0 && ++polls == 1)
            return reply(200, {{"commands", nine}});
        if (s.path.rfind("/device/commands", 0) == 0) stopper.request_stop();
        return reply(200);
    };
    runLoop();
    auto shown = [&] {
        fake.mainQueue.drain();
        return prompt.asked.size();
    };
    ASSERT_TRUE(testsupport::waitFor([&] { return shown() == 8; }));
    EXPECT_EQ(shown(), 8u);
    prompt.open[0]({platform::OwnerReply::Kind::sent, "yes"});  // its place goes to the ninth
    ASSERT_TRUE(testsupport::waitFor([&] { return shown() == 9; }));
    EXPECT_EQ(prompt.asked.back().question, "q8");
    EXPECT_EQ(results().size(), 1u);

    // Stopping ends the eight waiting questions within the bound; they post nothing.
    EXPECT_TRUE(agent->stop(std::chrono::seconds(10)));
    EXPECT_EQ(results().size(), 1u);
}

TEST_F(DeviceLoopTest, ResultPostsRetryTransientFailuresTwiceThreeSecondsApart) {
    struct Case {
        const char* name;
        std::vector<platform::HttpResponse> answers;
        std::vector<std::string> logLines;
        std::vector<double> sleeps;
    } cases[] = {
        {"500 three times",
         {reply(500, {{"error", "down"}}), reply(500, {{"error", "down"}}),
          reply(500, {{"error", "down"}})},
         {"Vesk device: posting result failed (try 1): Vesk answered 500: down",
          "Vesk device: posting result failed (try 2): Vesk answered 500: down",
          "Vesk device: posting result failed (try 3): Vesk answered 500: down"},
         {3, 3}},
        {"422 once",
         {reply(422, {{"error", "bad id"}})},
         {"Vesk device: posting result failed (try 1): Vesk answered 422: bad id"},
         {}},
        {"502 then accepted",
         {reply(502, json::object()), reply(200)},
         {"Vesk device: posting result failed (try 1): Vesk answered 502: {}"},
         {3}},
        {"accepted at once", {reply(204)}, {}, {}},
    };
    for (const auto& c : cases) {
        testsupport::LogCapture log;
        size_t n = 0;
        server = [&](const Seen&) { return c.answers.at(n++); };
        fake.clock.onSleep(nullptr);
        fake.clock.clearSleeps();
        agent->postResult({{"id", "r"}, {"ok", true}, {"output", ""}});
        std::vector<std::string> lines;
        for (const auto& l : log.lines()) lines.push_back(l.message);
        EXPECT_EQ(lines, c.logLines) << c.name;
        EXPECT_EQ(fake.clock.sleeps(), c.sleeps) << c.name;
        EXPECT_EQ(n, c.answers.size()) << c.name;
    }
}

TEST_F(DeviceLoopTest, ResultPostTransportErrorIsLoggedAsText) {
    testsupport::LogCapture log;
    server = nullptr;  // every request fails to connect
    fake.clock.onSleep(nullptr);
    agent->postResult({{"id", "r"}, {"ok", true}, {"output", "%s %n"}});
    ASSERT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(log.lines()[2].message, "Vesk device: posting result failed (try 3): no server");
}

TEST_F(DeviceLoopTest, DeviceIdentityIsMadeOnceInItsFormAndKept) {
    fake.preferences.remove(VeskState::deviceIDKey);
    const std::string first = agent->deviceID();
    EXPECT_TRUE(std::regex_match(first, std::regex("mac-[0-9a-f]{8}-[0-9a-f]{3}"))) << first;
    EXPECT_EQ(fake.preferences.string(VeskState::deviceIDKey), first);
    EXPECT_EQ(agent->deviceID(), first);

    fake.preferences.set(VeskState::deviceIDKey, std::string());
    const std::string second = agent->deviceID();
    EXPECT_NE(second, first);
    EXPECT_EQ(second.size(), 16u);

    fake.preferences.set(VeskState::deviceIDKey, std::string("mac-custom"));
    EXPECT_EQ(agent->deviceID(), "mac-custom");
}

TEST_F(DeviceLoopTest, StartRunsOneLoopAndStopEndsIt) {
    signOut();  // the loop only sleeps (instantly, on the virtual clock) until stopped
    fake.clock.onSleep(nullptr);
    EXPECT_FALSE(agent->started());
    agent->start();
    agent->start();
    EXPECT_TRUE(agent->started());
    // The signed-out loop never ends by itself, so a second one would still be running.
    EXPECT_EQ(agent->threads().running(), 1u);
    EXPECT_TRUE(agent->stop());
    EXPECT_EQ(agent->threads().running(), 0u);
    EXPECT_TRUE(seen().empty());
}

}  // namespace
