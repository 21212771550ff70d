// The session watcher in the real application: with the window hidden, a new assistant message
// in one of the user's chat sessions on the stand-in service becomes one desktop notification
// (seen on the session bus as the notification daemon receives it) and raises the launcher
// badge.
#include <gtest/gtest.h>

#include "support/AppUnderTest.h"
#include "support/BusWatch.h"
#include "support/ChildProcess.h"
#include "support/DevService.h"
#include "support/WaitFor.h"

using namespace zuroru;

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// The badge count an Update signal shows, or -1 when it hides the badge.
int64_t badgeCount(const BusMessage& update) {
    bool visible = false;
    int64_t count = -1;
    for (size_t i = 0; i + 1 < update.args.size(); ++i) {
        if (update.args[i].find("\"count-visible\"") != std::string::npos)
            visible = update.args[i + 1].find("boolean true") != std::string::npos;
        else if (update.args[i].find("\"count\"") != std::string::npos) {
            auto at = update.args[i + 1].find("int64 ");
            if (at != std::string::npos) count = std::stoll(update.args[i + 1].substr(at + 6));
        }
    }
    return visible ? count : -1;
}

class SessionWatcherGuiTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "needs the headless session of scripts/test";
    }
};

TEST_F(SessionWatcherGuiTest, NewAssistantMessageWhileHiddenIsAnnouncedOnceAndBadged) {
    DevService service;
    const std::string token = service.newToken();
    service.control("POST", "/_dev/sessions",
                    nlohmann::json{{"id", "trip"},
                                   {"title", "Trip plans"},
                                   {"messages",
                                    {{{"role", "user"}, {"content", "Book the train"}},
                                     {{"role", "assistant"}, {"content", "Looking now."}}}}});
    BusWatch bus;
    ASSERT_TRUE(bus.ready()) << "dbus-monitor did not start listening";

    AppUnderTest app(service);
    ASSERT_EQ(app.storeToken(token), "");
    app.start();
    std::string window;
    ASSERT_TRUE(waitFor([&] { return !(window = app.visibleWindow("Vesk AI")).empty(); }, 60s))
        << app.process().output();

    // The first poll (5 s after start) only records what is there.
    ASSERT_TRUE(waitFor(
        [&] {
            auto prefs = app.preferences();
            return prefs.is_object() &&
                   prefs.dump().find("vesk.mac.seenSessions") != std::string::npos;
        },
        60s))
        << "the first poll never stored its marks";
    ASSERT_FALSE(service.requests("route=/chat/sessions").empty());
    EXPECT_TRUE(service.requests("route=/chat/messages").empty());

    app.closeWindow(window);
    ASSERT_TRUE(waitFor([&] { return app.visibleWindow("Vesk AI").empty(); }, 30s));

    const size_t mark = bus.size();
    const auto polled = service.requests("route=/chat/sessions").size();
    service.control(
        "POST", "/_dev/sessions/trip/messages",
        nlohmann::json{{"role", "assistant"}, {"content", "**Done:** your `train` is booked."}});

    // The next poll is at most 45 s away.
    ASSERT_TRUE(waitFor([&] { return !bus.notifies(mark).empty(); }, 75s))
        << "no notification; sessions polls: "
        << service.requests("route=/chat/sessions").size() - polled << "\n"
        << app.process().output();
    const auto notify = bus.notifies(mark).front();
    EXPECT_TRUE(notify.has("string \"Trip plans\"")) << notify.header;
    EXPECT_TRUE(notify.has("string \"Done: your train is booked.\"")) << notify.header;
    auto messageRequests = service.requests("route=/chat/messages");
    ASSERT_EQ(messageRequests.size(), 1u);
    EXPECT_EQ(messageRequests[0]["query"]["session"], "trip");

    // The launcher badge shows the one unseen notification. The badge is set after the check
    // delivered all of its notifications, on the same bus connection, so by then every
    // notification of this poll has been seen.
    EXPECT_TRUE(waitFor(
        [&] {
            auto updates = bus.badgeUpdates(app.appID(), mark);
            return !updates.empty() && badgeCount(updates.back()) == 1;
        },
        30s))
        << "the badge did not rise to 1";
    EXPECT_EQ(bus.notifies(mark).size(), 1u);
    EXPECT_TRUE(app.process().running());
}

}  // namespace
