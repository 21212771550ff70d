#include "server/VeskAPI.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "ServerTestSupport.h"

using namespace zuroru;

namespace {

using namespace servertest;
using nlohmann::json;
using Kind = VeskAPI::Failure::Kind;

class VeskAPITest : public ServerTest {
  protected:
    // The message of the Failure `f` throws, or a note that it threw something else.
    template <class F>
    static std::string failureMessage(F&& f) {
        try {
            f();
        } catch (const VeskAPI::Failure& failure) {
            return failure.what();
        } catch (const std::exception& e) {
            return std::string("other error: ") + e.what();
        }
        return "no error";
    }
    std::vector<double> sleeps() { return fake.clock.sleeps(); }
};

// ---- call: the request conventions

TEST_F(VeskAPITest, RequestsFollowTheConventions) {
    struct Case {
        const char* method;
        const char* path;
        std::optional<json> body;
        const char* url;
        std::optional<std::string> sentBody;
    };
    const Case cases[] = {
        {"GET", "/jobs", std::nullopt, "https://vesk.test/api/vesk?path=%2Fjobs", std::nullopt},
        {"POST", "/chat", json{{"via", "x"}, {"a", {1, 2}}},
         "https://vesk.test/api/vesk?path=%2Fchat", R"({"a":[1,2],"via":"x"})"},
        {"GET", "/device/commands?device=D-1&wait=25", std::nullopt,
         "https://vesk.test/api/vesk?path=%2Fdevice%2Fcommands%3Fdevice%3DD%2D1%26wait%3D25",
         std::nullopt},
        {"POST", "/device/result", json::object(),
         "https://vesk.test/api/vesk?path=%2Fdevice%2Fresult", "{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        fake.http.requests.clear();
        then(jsonReply(200, {{"ok", true}}));
        EXPECT_EQ(api().call(c.method, c.path, c.body, 42.5), json({{"ok", true}}));

        auto sent = requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, c.method);
        EXPECT_EQ(sent[0].url, c.url);
        EXPECT_EQ(sent[0].timeoutSeconds, 42.5);
        EXPECT_EQ(sent[0].body, c.sentBody);
        platform::Headers expected = {{"Cookie", "vesk_session=tok-123"},
                                      {"Accept", "application/json"}};
        if (c.body) expected.emplace_back("Content-Type", "application/json");
        EXPECT_EQ(sent[0].headers, expected);
    }
}

TEST_F(VeskAPITest, SignedOutFailsBeforeAnyTraffic) {
    for (std::string stored : {"", "\xff\xfe"}) {  // no item, empty item, not UTF-8
        signOut();
        if (!stored.empty()) signIn(stored);
        EXPECT_EQ(failureMessage([this] { api().call("GET", "/jobs", std::nullopt, 15); }),
                  "Not signed in to Vesk. Open Vesk Test and sign in.");
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(VeskAPITest, BodyThatIsNotJSONTextFailsBeforeAnyTraffic) {
    EXPECT_THROW(api().call("POST", "/chat", json{{"text", "\xc3"}}, 60), json::type_error);
    EXPECT_TRUE(requests().empty());
}

// ---- call: what the answer becomes

TEST_F(VeskAPITest, ResponsesBecomeObjectsOrMessages) {
    const std::string html =
        "<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head>"
        "<body>" +
        std::string(300, 'x') + "</body></html>";
    // 199 ASCII bytes, then a two-byte character straddling the 200-byte cut.
    const std::string cutInsideCharacter = std::string(199, 'a') + "\xc3\xa9 tail";
    const std::string cutAfterCharacter = std::string(198, 'a') + "\xc3\xa9 tail";
    struct Case {
        int status;
        std::string body;
        std::optional<json> result;  // else the message
        std::string message;
    };
    const Case cases[] = {
        {200, R"({"a":1})", json{{"a", 1}}, ""},
        {200, "", json::object(), ""},
        {204, "[1,2]", json::object(), ""},
        {299, "not json", json::object(), ""},
        {201, "\"text\"", json::object(), ""},
        {500, R"({"error":"database on fire"})", std::nullopt,
         "Vesk answered 500: database on fire"},
        {502, html, std::nullopt, "Vesk answered 502: " + html.substr(0, 200)},
        {503, R"({"error":5})", std::nullopt, R"(Vesk answered 503: {"error":5})"},
        {400, cutInsideCharacter, std::nullopt, "Vesk answered 400: "},
        {400, cutAfterCharacter, std::nullopt,
         "Vesk answered 400: " + cutAfterCharacter.substr(0, 200)},
        {404, "", std::nullopt, "Vesk answered 404: "},
        {302, "moved", std::nullopt, "Vesk answered 302: moved"},
        {0, "", std::nullopt, "Vesk answered 0: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body.substr(0, 40));
        then(reply(c.status, c.body));
        if (c.result) {
            EXPECT_EQ(api().call("GET", "/x", std::nullopt, 10), *c.result);
            continue;
        }
        try {
            api().call("GET", "/x", std::nullopt, 10);
            ADD_FAILURE() << "no error";
        } catch (const VeskAPI::Failure& f) {
            EXPECT_EQ(f.kind(), Kind::http);
            EXPECT_EQ(f.status(), c.status);
            EXPECT_EQ(f.what(), c.message);
        }
    }
}

TEST_F(VeskAPITest, FailureMessages) {
    struct Case {
        VeskAPI::Failure failure;
        Kind kind;
        const char* message;
    };
    const Case cases[] = {
        {VeskAPI::Failure::http(429, "slow down"), Kind::http, "Vesk answered 429: slow down"},
        {VeskAPI::Failure::http(-1, ""), Kind::http, "Vesk answered -1: "},
        {VeskAPI::Failure::failed("Vesk lost the job j."), Kind::failed, "Vesk lost the job j."},
        {VeskAPI::Failure::signedOut("Vesk Test"), Kind::signedOut,
         "Not signed in to Vesk. Open Vesk Test and sign in."},
        {VeskAPI::Failure::timedOut(), Kind::timedOut,
         "Vesk is still working on it; the answer will land in the chat."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.failure.kind(), c.kind);
        EXPECT_STREQ(c.failure.what(), c.message);
    }
}

TEST_F(VeskAPITest, TransportErrorsPassUnchangedAndCancellationIsDistinct) {
    thenTransportError(platform::TransportError::Kind::Timeout, "The request timed out.");
    try {
        api().call("GET", "/jobs", std::nullopt, 15);
        ADD_FAILURE() << "no error";
    } catch (const platform::TransportError& e) {
        EXPECT_EQ(e.kind(), platform::TransportError::Kind::Timeout);
        EXPECT_STREQ(e.what(), "The request timed out.");
    }
    thenTransportError(platform::TransportError::Kind::Cancelled, "The request was cancelled.");
    EXPECT_THROW(api().call("GET", "/jobs", std::nullopt, 15), VeskAPI::Cancelled);
}

// ---- startJob

TEST_F(VeskAPITest, StartJobSendsTheQuestionAndReturnsTheJob) {
    then(jsonReply(200, {{"job", "J-7"}}));
    EXPECT_EQ(api().startJob("What is \"up\"?\n", "hotkey"), "J-7");
    auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].url, "https://vesk.test/api/vesk?path=%2Fchat");
    EXPECT_EQ(sent[0].timeoutSeconds, 60);
    EXPECT_EQ(
        sent[0].body,
        R"({"messages":[{"content":"What is \"up\"?\n","role":"user"}],"via":"hotkey","want_job":true})");
}

TEST_F(VeskAPITest, StartJobWithoutAJobIdFails) {
    struct Case {
        platform::HttpResponse response;
        const char* message;
    };
    const Case cases[] = {
        {reply(200, ""), "Vesk did not start a job: {}"},
        {jsonReply(200, {{"job", ""}}), R"(Vesk did not start a job: {"job":""})"},
        {jsonReply(202, {{"job", 17}, {"note", "x"}}),
         R"(Vesk did not start a job: {"job":17,"note":"x"})"},
    };
    for (const auto& c : cases) {
        then(c.response);
        try {
            api().startJob("q", "shortcut");
            ADD_FAILURE() << "no error";
        } catch (const VeskAPI::Failure& f) {
            EXPECT_EQ(f.kind(), Kind::failed);
            EXPECT_STREQ(f.what(), c.message);
        }
    }
}

// ---- waitForJob

TEST_F(VeskAPITest, WaitPollsOnTheBackOffScheduleUntilDone) {
    thenRepeat(8, job("running"));
    then(jsonReply(200, {{"status", "done"}, {"reply", "forty-two"}}));
    EXPECT_EQ(api().waitForJob("j1", 900), "forty-two");
    EXPECT_EQ(sleeps(), (std::vector<double>{1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0, 5.0}));
    for (const auto& r : requests()) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.url, "https://vesk.test/api/vesk?path=%2Fchat%2Fjob%2Fj1");
        EXPECT_EQ(r.timeoutSeconds, 30);
        EXPECT_FALSE(r.body);
    }
}

TEST_F(VeskAPITest, WaitEndsWithTheJobsOutcome) {
    struct Case {
        json poll;
        std::optional<std::string> reply;
        std::string message;
    };
    const Case cases[] = {
        {{{"status", "done"}}, "", ""},
        {{{"status", "done"}, {"reply", 3}}, "", ""},
        {{{"status", "failed"}, {"error", "The model refused."}},
         std::nullopt,
         "The model refused."},
        {{{"status", "failed"}}, std::nullopt, "Vesk's turn failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.poll.dump());
        then(jsonReply(200, c.poll));
        if (c.reply) {
            EXPECT_EQ(api().waitForJob("j1", 60), *c.reply);
        } else {
            EXPECT_EQ(failureMessage([this] { api().waitForJob("j1", 60); }), c.message);
        }
    }
}

TEST_F(VeskAPITest, WaitKeepsPollingOnUnknownOrMissingStatus) {
    then(jsonReply(200, json::object()));
    then(jsonReply(200, {{"status", 1}}));
    then(job("queued"));
    then(jsonReply(200, {{"status", "done"}, {"reply", "ok"}}));
    EXPECT_EQ(api().waitForJob("j1", 60), "ok");
    EXPECT_EQ(requests().size(), 4u);
}

// The wait polls while time is left: its last poll is the first one past the limit, and
// with no time left it fails without polling.
TEST_F(VeskAPITest, WaitRunsOutOfTimeRightAfterTheLastPollInsideTheLimit) {
    struct Case {
        double limit;
        std::vector<double> sleeps;  // a poll after each
    };
    const Case cases[] = {
        {3, {1.5, 2.0}},  // polls at 1.5 s and 3.5 s
        {0, {}},
        {-5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        const size_t sleptBefore = sleeps().size(), sentBefore = requests().size();
        thenRepeat(int(c.sleeps.size()), job("running"));
        EXPECT_EQ(failureMessage([&, this] { api().waitForJob("j1", c.limit); }),
                  "Vesk is still working on it; the answer will land in the chat.");
        const auto slept = sleeps();
        EXPECT_EQ(std::vector<double>(slept.begin() + long(sleptBefore), slept.end()), c.sleeps);
        EXPECT_EQ(requests().size() - sentBefore, c.sleeps.size());
        EXPECT_TRUE(script.empty());
    }
}

TEST_F(VeskAPITest, FiveLostPollsAreToleratedTheSixthLosesTheJob) {
    thenRepeat(5, reply(404, R"({"error":"no such job"})"));
    then(jsonReply(200, {{"status", "done"}, {"reply", "made it"}}));
    EXPECT_EQ(api().waitForJob("j1", 900), "made it");

    // Successful polls in between do not reset the count.
    for (int i = 0; i < 6; ++i) {
        then(reply(404, ""));
        then(job("running"));
    }
    EXPECT_EQ(failureMessage([this] { api().waitForJob("j9", 900); }), "Vesk lost the job j9.");
    EXPECT_TRUE(script.size() == 1u) << "the sixth 404 ends the wait at once";
}

TEST_F(VeskAPITest, TwentyOtherErrorsAreToleratedTheTwentyFirstIsPassedOn) {
    for (int i = 0; i < 10; ++i) {
        thenTransportError();
        then(reply(500, R"({"error":"busy"})"));
    }
    then(jsonReply(200, {{"status", "done"}, {"reply", "late"}}));
    EXPECT_EQ(api().waitForJob("j1", 900), "late");
    EXPECT_EQ(requests().size(), 21u);

    script.clear();
    for (int i = 0; i < 20; ++i) then(reply(503, ""));
    thenTransportError(platform::TransportError::Kind::Timeout, "The request timed out.");
    try {
        api().waitForJob("j1", 900);
        ADD_FAILURE() << "no error";
    } catch (const platform::TransportError& e) {
        EXPECT_EQ(e.kind(), platform::TransportError::Kind::Timeout);
        EXPECT_STREQ(e.what(), "The request timed out.");
    }

    script.clear();
    for (int i = 0; i < 20; ++i) thenTransportError();
    then(reply(500, R"({"error":"busy"})"));
    EXPECT_EQ(failureMessage([this] { api().waitForJob("j1", 900); }), "Vesk answered 500: busy");
}

TEST_F(VeskAPITest, OtherErrorsCountTowardsLosingTheJob) {
    thenRepeat(5, reply(500, ""));
    then(reply(404, ""));
    EXPECT_EQ(failureMessage([this] { api().waitForJob("j1", 900); }), "Vesk lost the job j1.");
}

// Signing out or cancelling between polls ends the wait at once, without another poll.
TEST_F(VeskAPITest, SigningOutOrCancellingEndsTheWait) {
    struct Case {
        bool signOut;  // else cancel
        std::string outcome;
    };
    const Case cases[] = {
        {true, "Not signed in to Vesk. Open Vesk Test and sign in."},
        {false, "cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        signIn("tok-123");
        const size_t sentBefore = requests().size();
        std::stop_source stop;
        int slept = 0;
        then(job("running"));
        fake.clock.onSleep([&](double) {
            if (++slept != 2) return;
            if (c.signOut)
                signOut();
            else
                stop.request_stop();
        });
        std::string outcome = "no error";
        try {
            api().waitForJob("j1", 900, stop.get_token());
        } catch (const VeskAPI::Cancelled&) {
            outcome = "cancelled";
        } catch (const VeskAPI::Failure& f) {
            outcome = f.what();
        }
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(requests().size() - sentBefore, 1u);
        fake.clock.onSleep(nullptr);
    }

    // Cancelled during a poll: not counted as a failed poll, the wait ends.
    std::stop_source during;
    fake.http.handler = [&](const platform::HttpRequest&) -> platform::HttpResponse {
        during.request_stop();
        throw platform::TransportError(platform::TransportError::Kind::Cancelled, "cancelled");
    };
    EXPECT_THROW(api().waitForJob("j1", 900, during.get_token()), VeskAPI::Cancelled);
}

// ---- ask

class AskTest : public VeskAPITest {
  protected:
    VeskState& state() { return server->state; }
};

TEST_F(AskTest, CountsTheJobWhileWaitingAndRecordsTheAnswer) {
    std::promise<void> polling, release;
    int calls = 0;
    fake.http.handler = [&](const platform::HttpRequest& r) {
        if (++calls == 1) return jsonReply(200, {{"job", "J1"}});
        EXPECT_EQ(r.url, "https://vesk.test/api/vesk?path=%2Fchat%2Fjob%2FJ1");
        polling.set_value();
        release.get_future().wait();
        return jsonReply(200, {{"status", "done"}, {"reply", "It is sunny."}});
    };

    std::string answer;
    std::thread background([&] { answer = api().ask("Weather?", "hotkey", 900); });
    polling.get_future().wait();
    fake.mainQueue.drain();
    EXPECT_EQ(state().localJobs(), 1);
    EXPECT_TRUE(state().answers().empty());

    release.set_value();
    background.join();
    EXPECT_EQ(answer, "It is sunny.");
    fake.mainQueue.drain();
    EXPECT_EQ(state().localJobs(), 0);
    ASSERT_EQ(state().answers().size(), 1u);
    EXPECT_EQ(state().answers()[0].question, "Weather?");
    EXPECT_EQ(state().answers()[0].answer, "It is sunny.");
    EXPECT_EQ(state().answers()[0].via, "hotkey");
}

TEST_F(AskTest, AnEmptyReplyIsRecordedToo) {
    then(jsonReply(200, {{"job", "J2"}}));
    then(job("done"));
    std::string answer = "unset";
    std::thread([&] { answer = api().ask("Silence?", "shortcut", 600); }).join();
    fake.mainQueue.drain();
    EXPECT_EQ(answer, "");
    ASSERT_EQ(state().answers().size(), 1u);
    EXPECT_EQ(state().answers()[0].answer, "");
    EXPECT_EQ(state().answers()[0].via, "shortcut");
    EXPECT_EQ(state().localJobs(), 0);
}

TEST_F(AskTest, AFailedWaitLowersTheCountAndPassesTheError) {
    state().setLocalJobs(2);  // another ask is in flight
    then(jsonReply(200, {{"job", "J3"}}));
    then(jsonReply(200, {{"status", "failed"}, {"error", "No."}}));
    std::string message;
    std::thread([&] {
        message = failureMessage([this] { api().ask("q", "hotkey", 900); });
    }).join();
    EXPECT_EQ(message, "No.");
    EXPECT_EQ(state().localJobs(), 2) << "changed only on the main thread";
    fake.mainQueue.drain();
    EXPECT_EQ(state().localJobs(), 2);
    EXPECT_TRUE(state().answers().empty());
}

TEST_F(AskTest, FailuresBeforeTheJobExistsCountNothing) {
    signOut();
    std::string message;
    std::thread([&] {
        message = failureMessage([this] { api().ask("q", "hotkey", 900); });
    }).join();
    EXPECT_EQ(message, "Not signed in to Vesk. Open Vesk Test and sign in.");
    EXPECT_EQ(fake.mainQueue.drain(), 0u);
    EXPECT_EQ(state().localJobs(), 0);
    EXPECT_TRUE(requests().empty());

    signIn("tok");
    then(reply(500, R"({"error":"down"})"));
    std::thread([&] {
        message = failureMessage([this] { api().ask("q", "hotkey", 900); });
    }).join();
    EXPECT_EQ(message, "Vesk answered 500: down");
    EXPECT_EQ(fake.mainQueue.drain(), 0u);
}

// ---- runningServerJobs

TEST_F(VeskAPITest, RunningServerJobsCountsRunningJobsOrIsAbsent) {
    struct Case {
        platform::HttpResponse response;
        std::optional<int64_t> count;
    };
    const json running = {{"status", "running"}};
    const Case cases[] = {
        {jsonReply(200, {{"jobs", {running, {{"status", "done"}}, running}}}), 2},
        {jsonReply(200, {{"jobs", json::array()}}), 0},
        {jsonReply(200, {{"jobs", {{{"status", "queued"}}, json::object()}}}), 0},
        {jsonReply(200, json::object()), std::nullopt},
        {jsonReply(200, {{"jobs", "running"}}), std::nullopt},
        {jsonReply(200, {{"jobs", {running, 1}}}), std::nullopt},
        {reply(500, R"({"error":"x"})"), std::nullopt},
    };
    for (const auto& c : cases) {
        then(c.response);
        EXPECT_EQ(api().runningServerJobs(), c.count) << c.response.body;
    }
    thenTransportError();
    EXPECT_EQ(api().runningServerJobs(), std::nullopt);
    auto sent = requests();
    EXPECT_EQ(sent.back().url, "https://vesk.test/api/vesk?path=%2Fjobs");
    EXPECT_EQ(sent.back().timeoutSeconds, 15);

    signOut();
    EXPECT_EQ(api().runningServerJobs(), std::nullopt);
    EXPECT_EQ(requests().size(), sent.size());
}

}  // namespace
