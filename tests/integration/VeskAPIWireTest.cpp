// VeskAPI over the real HTTP transport against the local stand-in service: what arrives on the
// wire, how the service's errors read, the job protocol with injected faults, and the
// transport's limits (body cap, cancellation, time-out).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "fakes/FakeServer.h"
#include "integration/PollWaits.h"
#include "linux/adapters/net/CurlTransport.h"
#include "support/DevService.h"

using namespace zuroru;

namespace {

using nlohmann::json;
using testsupport::DevService;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

class VeskAPIWireTest : public testing::Test {
  protected:
    void SetUp() override {
        fake.bundle.values = {{"VeskBaseURL", service.baseURL()},
                              {"CFBundleDisplayName", "Vesk Wire"}};
        server.emplace(fake, &curl);
        token = service.newToken();
        server->keychain.setToken(token);
    }
    const VeskAPI& api() { return server->api; }

    // The relay requests the service saw, oldest first.
    json relayed() { return service.requests("relay=true"); }
    static std::set<std::string> headerNames(const json& entry) {
        std::set<std::string> names;
        for (auto& [name, value] : entry["headers"].items()) names.insert(lower(name));
        return names;
    }
    template <class F>
    static std::string failureMessage(F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no error";
    }

    DevService service;
    fakes::FakePlatform fake;
    adapters::CurlTransport curl;
    std::optional<fakes::FakeServer> server;
    std::string token;
};

TEST_F(VeskAPIWireTest, OnlyTheConventionalHeadersArrive) {
    api().call("GET", "/jobs", std::nullopt, 15);
    const json chat = {{"messages", {{{"role", "user"}, {"content", "hi"}}}}, {"via", "test"}};
    api().call("POST", "/chat", chat, 60);
    // A large body: curl would ask for "Expect: 100-continue" on its own.
    const std::string big(2 << 20, 'x');
    try {
        api().call("POST", "/device/result", json{{"id", "none"}, {"output", big}}, 60);
    } catch (const VeskAPI::Failure&) {
        // the stand-in may refuse the unknown result; only the headers matter here
    }

    auto seen = relayed();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(headerNames(seen[0]), (std::set<std::string>{"host", "cookie", "accept"}));
    const std::set<std::string> withBody = {"host", "cookie", "accept", "content-type",
                                            "content-length"};
    EXPECT_EQ(headerNames(seen[1]), withBody);
    EXPECT_EQ(headerNames(seen[2]), withBody);
    for (const auto& entry : seen) {
        auto headers = entry["headers"];
        const std::map<std::string, std::string> expected = {{"cookie", "vesk_session=" + token},
                                                             {"accept", "application/json"},
                                                             {"content-type", "application/json"}};
        for (auto& [name, value] : headers.items()) {
            auto it = expected.find(lower(name));
            if (it != expected.end()) {
                EXPECT_EQ(value, it->second) << name;
            }
        }
    }
    EXPECT_EQ(seen[1]["body"], R"({"messages":[{"content":"hi","role":"user"}],"via":"test"})");
    EXPECT_EQ(seen[0]["body"], "");
}

TEST_F(VeskAPIWireTest, TheRelayEncodesTheWholePath) {
    api().call("GET", "/jobs?view=all&x=a=b", std::nullopt, 15);
    auto seen = relayed();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["target"], "/api/vesk?path=%2Fjobs%3Fview%3Dall%26x%3Da%3Db");
    EXPECT_EQ(seen[0]["path"], "/jobs?view=all&x=a=b");
    EXPECT_EQ(seen[0]["route"], "/jobs");
}

TEST_F(VeskAPIWireTest, ServiceErrorsReadAsMessages) {
    // The service's own JSON error.
    EXPECT_EQ(failureMessage([this] { api().call("GET", "/no/such/route", std::nullopt, 15); }),
              "Vesk answered 404: no such route: /no/such/route");

    // A proxy's HTML page: its first 200 bytes.
    std::string html = "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head><body>";
    while (html.size() < 600) html += "<p>upstream unavailable</p>";
    html += "</body></html>";
    service.addFault({{"path", "/jobs"},
                      {"status", 502},
                      {"content_type", "text/html"},
                      {"body", html},
                      {"times", 1}});
    EXPECT_EQ(failureMessage([this] { api().call("GET", "/jobs", std::nullopt, 15); }),
              "Vesk answered 502: " + html.substr(0, 200));

    // The cut falls inside "é": no text at all rather than broken text.
    const std::string cut = std::string(199, 'a') + "\xc3\xa9";
    service.addFault({{"path", "/jobs"},
                      {"status", 503},
                      {"content_type", "text/plain"},
                      {"body", cut},
                      {"times", 1}});
    EXPECT_EQ(failureMessage([this] { api().call("GET", "/jobs", std::nullopt, 15); }),
              "Vesk answered 503: ");
}

// A redirect is the service's answer, never followed: the session cookie goes nowhere else,
// whether the new address is another origin (here the stand-in under another host name) or the
// same one.
TEST_F(VeskAPIWireTest, RedirectsAreFailuresAndTheCookieStaysHome) {
    const std::string elsewhere = "http://localhost:" + std::to_string(service.port());
    const std::pair<int, std::string> cases[] = {
        {301, elsewhere + "/api/vesk?path=%2Fjobs"},
        {302, elsewhere + "/api/vesk?path=%2Fjobs"},
        {307, elsewhere + "/api/vesk?path=%2Fjobs"},
        {308, "https://localhost:1/api/vesk?path=%2Fjobs"},
        {302, service.baseURL() + "/api/vesk?path=%2Fjobs"},
    };
    for (const auto& [status, location] : cases) {
        service.clearRequests();
        service.addFault({{"path", "/jobs"},
                          {"status", status},
                          {"content_type", "text/plain"},
                          {"body", "moved"},
                          {"location", location},
                          {"times", 1}});
        EXPECT_EQ(failureMessage([this] { api().call("GET", "/jobs", std::nullopt, 15); }),
                  "Vesk answered " + std::to_string(status) + ": moved")
            << location;
        EXPECT_EQ(relayed().size(), 1u) << "followed to " << location;
    }
}

TEST_F(VeskAPIWireTest, SignedOutSendsNothing) {
    server->keychain.setToken(std::nullopt);
    EXPECT_EQ(failureMessage([this] { api().ask("Anyone there?", "hotkey", 900); }),
              "Not signed in to Vesk. Open Vesk Wire and sign in.");
    EXPECT_EQ(api().runningServerJobs(), std::nullopt);
    EXPECT_EQ(relayed().size(), 0u);

    // An unknown token reaches the service and is refused there.
    server->keychain.setToken("standin-not-issued");
    EXPECT_EQ(failureMessage([this] { api().call("GET", "/jobs", std::nullopt, 15); }),
              "Vesk answered 401: Not signed in: the session is not known.");
}

TEST_F(VeskAPIWireTest, AskRunsAJobToItsReply) {
    service.configureJobs({{"delay_ms", 0}, {"reply", nullptr}, {"fail", nullptr}});
    EXPECT_EQ(api().ask("What is 2+2?", "shortcut", 900), "Stand-in reply to: What is 2+2?");
    auto started = service.requests("route=/chat&method=POST");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(json::parse(started[0]["body"].get<std::string>()),
              json({{"messages", {{{"role", "user"}, {"content", "What is 2+2?"}}}},
                    {"want_job", true},
                    {"via", "shortcut"}}));
    EXPECT_EQ(api().runningServerJobs(), 0);
}

TEST_F(VeskAPIWireTest, AJobLostSixTimesIsReportedEvenWithSuccessesBetween) {
    service.configureJobs({{"delay_ms", 600000}, {"reply", nullptr}, {"fail", nullptr}});
    const std::string id = api().startJob("Long one", "hotkey");
    // Every other poll is answered "not found"; the ones between see the job running.
    fake.clock.onSleep([&](double) {
        if (fake.clock.sleeps().size() % 2 == 1)
            service.addFault({{"path", "/chat/job/" + id},
                              {"status", 404},
                              {"body", R"({"error":"no such job"})"},
                              {"times", 1}});
    });
    EXPECT_EQ(failureMessage([&] { api().waitForJob(id, 900); }), "Vesk lost the job " + id + ".");
    fake.clock.onSleep(nullptr);
    auto polls = service.requests("route=/chat/job/" + id);
    ASSERT_EQ(polls.size(), 11u);
    for (size_t i = 0; i < polls.size(); ++i)
        EXPECT_EQ(polls[i]["status"], i % 2 == 0 ? 404 : 200) << "poll " << i;
}

TEST_F(VeskAPIWireTest, BodiesOverTheCapAreRefused) {
    adapters::CurlTransport small(4096);
    auto request = [&](size_t size) {
        service.addFault({{"path", "/jobs"},
                          {"status", 200},
                          {"content_type", "text/plain"},
                          {"body", std::string(size, 'z')},
                          {"times", 1}});
        platform::HttpRequest r;
        r.url = service.baseURL() + "/api/vesk?path=%2Fjobs";
        return small.send(r);
    };
    EXPECT_EQ(request(4096).body.size(), 4096u);
    try {
        request(4097);
        ADD_FAILURE() << "no error";
    } catch (const platform::TransportError& e) {
        EXPECT_EQ(e.kind(), platform::TransportError::Kind::TooLarge);
        EXPECT_STREQ(e.what(), "The server's answer is larger than 4096 bytes; it was not read.");
    }
    // The handle is usable again after the refusal.
    EXPECT_EQ(request(10).status, 200);
}

TEST_F(VeskAPIWireTest, CancellingEndsAStalledRequestAtOnce) {
    service.addFault({{"path", "/jobs"}, {"delay_ms", 20000}, {"times", 1}});
    std::stop_source stop;
    auto pending = std::async(std::launch::async, [&] {
        api().call("GET", "/jobs", std::nullopt, 60, stop.get_token());
    });
    ASSERT_FALSE(service.waitForRequest("route=/jobs").is_null());
    const auto cancelledAt = std::chrono::steady_clock::now();
    stop.request_stop();
    EXPECT_THROW(pending.get(), VeskAPI::Cancelled);
    // Well before the stand-in would have answered.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, std::chrono::seconds(15));
}

TEST_F(VeskAPIWireTest, AHeldAnswerLetsItsThreadSleepAndASilentOneEndsAtTheIdleLimit) {
    // Held 3 s, as a long poll is: the thread sleeps until the answer comes. No wait of half a
    // second or more ends by its timer (a check every second would end three); curl's own
    // connection timer (200 ms) may end a short one. A first request asks the desktop for the
    // origin's proxy, once, so only the held one is counted.
    api().call("GET", "/jobs", std::nullopt, 15);
    service.addFault({{"path", "/jobs"}, {"delay_ms", 3000}, {"times", 1}});
    {
        testsupport::PollWaits waits;
        api().call("GET", "/jobs", std::nullopt, 60);
        const auto& ended = waits.timedOut();
        EXPECT_EQ(std::count_if(ended.begin(), ended.end(), [](int ms) { return ms >= 500; }), 0)
            << "the waits (ms) their timers ended: " << testing::PrintToString(ended);
    }

    // Nothing at all for longer than the idle limit: a time-out, well before the answer.
    adapters::CurlTransport quick(adapters::CurlTransport::defaultMaxBodyBytes,
                                  std::chrono::seconds(1));
    fakes::FakeServer quickServer(fake, &quick);
    quickServer.keychain.setToken(token);
    service.addFault({{"path", "/jobs"}, {"delay_ms", 20000}, {"times", 1}});
    const auto start = std::chrono::steady_clock::now();
    try {
        quickServer.api.call("GET", "/jobs", std::nullopt, 60);
        ADD_FAILURE() << "no error";
    } catch (const platform::TransportError& e) {
        EXPECT_EQ(e.kind(), platform::TransportError::Kind::Timeout);
        EXPECT_STREQ(e.what(), "The request timed out.");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

TEST_F(VeskAPIWireTest, TransportFailuresSayWhatHappened) {
    service.addFault({{"path", "/jobs"}, {"delay_ms", 10000}, {"times", 1}});
    try {
        api().call("GET", "/jobs", std::nullopt, 0.5);
        ADD_FAILURE() << "no error";
    } catch (const platform::TransportError& e) {
        EXPECT_EQ(e.kind(), platform::TransportError::Kind::Timeout);
        EXPECT_STREQ(e.what(), "The request timed out.");
    }

    service.addFault({{"path", "/jobs"}, {"drop", true}, {"times", 1}});
    EXPECT_THROW(api().call("GET", "/jobs", std::nullopt, 15), platform::TransportError);

    // Nothing listens on the port any more.
    service.process().stop();
    try {
        api().call("GET", "/jobs", std::nullopt, 15);
        ADD_FAILURE() << "no error";
    } catch (const platform::TransportError& e) {
        EXPECT_EQ(e.kind(), platform::TransportError::Kind::Connect);
        EXPECT_EQ(std::string(e.what()).rfind("Could not connect to the server: ", 0), 0u)
            << e.what();
    }
}

}  // namespace
