// The real application under a virtual display: it shows the chat page of the stand-in service,
// hides instead of closing, hands later launches to the first one, and carries out the
// command-line actions.
#include <gtest/gtest.h>

#include <future>

#include "support/AppUnderTest.h"
#include "support/Artifacts.h"
#include "support/DevService.h"
#include "support/WaitFor.h"

using namespace zuroru;

using namespace testsupport;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

class ApplicationGuiTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "needs the headless session of scripts/test";
    }
};

TEST_F(ApplicationGuiTest, ShowsTheChatPageHidesOnCloseAndHandsOverSecondLaunch) {
    DevService service;
    AppUnderTest app(service);
    app.start();

    std::string window;
    ASSERT_TRUE(waitFor([&] { return !(window = app.visibleWindow("Vesk AI")).empty(); }, 60s))
        << app.process().output();
    EXPECT_FALSE(service.waitForRequest("route=/chat&method=GET", 60s).is_null())
        << "the stand-in never saw the chat page requested";
    ASSERT_TRUE(waitFor(
        [&] { return app.process().output().find("splash hidden") != std::string::npos; }, 60s))
        << app.process().output();
    screenshot("application-chat-page");

    app.closeWindow(window);
    ASSERT_TRUE(waitFor([&] { return app.visibleWindow("Vesk AI").empty(); }, 30s));
    EXPECT_TRUE(app.process().running()) << "closing the window must not end the application";

    auto second = app.runCommand({}, 60s);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(waitFor([&] { return !app.visibleWindow("Vesk AI").empty(); }, 30s))
        << "a second launch must bring the first instance's window back";
    EXPECT_TRUE(app.process().running());
    screenshot("application-after-second-launch");
}

TEST_F(ApplicationGuiTest, AskIsAnsweredByTheRunningInstanceAndRecorded) {
    DevService service;
    service.configureJobs({{"reply", "Four."}, {"delay_ms", 0}});
    AppUnderTest app(service);
    ASSERT_EQ(app.storeToken(service.newToken()), "");
    app.start();
    ASSERT_TRUE(waitFor([&] { return !app.visibleWindow("Vesk AI").empty(); }, 60s));

    auto ask = app.runCommand({"ask", "What is 2+2?"}, 90s);
    EXPECT_EQ(ask.exitCode, 0) << ask.err;
    EXPECT_EQ(ask.out, "Four.\n");

    // The running instance, the only writer of the preferences, recorded the answer.
    ASSERT_TRUE(waitFor(
        [&] {
            auto prefs = app.preferences();
            return prefs.is_object() && prefs.contains("vesk.mac.recentAnswers");
        },
        30s));

    auto send = app.runCommand({"send", "remember the milk"}, 60s);
    EXPECT_EQ(send.exitCode, 0) << send.err;
    auto newline = send.out.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_FALSE(send.out.substr(0, newline).empty());
    EXPECT_EQ(send.out.substr(newline + 1), "Sent to Vesk.\n");
}

TEST_F(ApplicationGuiTest, AskWithoutTheApplicationRunsOnItsOwn) {
    DevService service;
    service.configureJobs({{"reply", "On my own."}, {"delay_ms", 0}});
    AppUnderTest app(service);

    auto signedOut = app.runCommand({"ask", "anyone?"}, 60s);
    EXPECT_NE(signedOut.exitCode, 0);
    EXPECT_NE(signedOut.err.find("Not signed in to Vesk. Open Vesk AI and sign in.\n"),
              std::string::npos)
        << signedOut.err;
    EXPECT_TRUE(service.requests("relay=true").empty()) << "nothing is sent when signed out";

    ASSERT_EQ(app.storeToken(service.newToken()), "");
    auto ask = app.runCommand({"ask", "anyone?"}, 90s);
    EXPECT_EQ(ask.exitCode, 0) << ask.err;
    EXPECT_EQ(ask.out, "On my own.\n");
}

// An ask on its own waits for its job without taking the application's name on the session
// bus: the application started meanwhile comes up with its window, and the ask still ends
// with its answer and without complaint.
TEST_F(ApplicationGuiTest, AnAskOnItsOwnLeavesTheApplicationFreeToStart) {
    DevService service;
    service.configureJobs({{"delay_ms", 600000}});
    AppUnderTest app(service);
    ASSERT_EQ(app.storeToken(service.newToken()), "");

    auto ask = std::async(std::launch::async, [&] {
        return app.runCommand({"ask", "wait"}, 120s);
    });
    std::string job;
    ASSERT_TRUE(waitFor(
        [&] {
            auto jobs = service.control("GET", "/_dev/jobs")["jobs"];
            if (jobs.empty()) return false;
            job = jobs[0]["id"].get<std::string>();
            return true;
        },
        60s));

    app.start();
    EXPECT_TRUE(waitFor([&] { return !app.visibleWindow("Vesk AI").empty(); }, 60s))
        << app.process().output();
    EXPECT_TRUE(app.process().running()) << app.process().output();

    service.control("POST", "/_dev/jobs/" + job + "/finish", json{{"reply", "Done waiting."}});
    auto answered = ask.get();
    EXPECT_EQ(answered.exitCode, 0) << answered.err;
    EXPECT_EQ(answered.out, "Done waiting.\n");
    EXPECT_EQ(answered.err, "");
}

}  // namespace
