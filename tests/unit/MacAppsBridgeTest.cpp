// The "veskMac" bridge: who is obeyed, and what each message type answers.
#include "desktopapps/MacAppsBridge.h"

#include <gtest/gtest.h>

#include "fakes/ConfigFixture.h"
#include "fakes/FakeMacApps.h"
#include "support/LogCapture.h"
#include "support/WaitFor.h"

using namespace zuroru;
using nlohmann::json;

namespace {

// Runs the bridge over a rig of doubles, with the fixture's configuration. Tests enter it in three
// ways: receive() for the whole path from message to reply, work() for what a type answers,
// replyOf() for the shape of the reply.
class MacAppsBridgeTest : public fakes::ConfigFixture {
  protected:
    // Declared ahead of the bridge, whose initialiser dereferences rig.host. Members are built in
    // this order and destroyed in reverse, so the bridge goes first.
    fakes::MacAppsRig rig;
    MacAppsBridge bridge{{.host = *rig.host,
                          .mainQueue = rig.mainQueue,
                          .consent = rig.consent,
                          .config = config()}};

    // The work of a message, on the host's queue as the bridge runs it.
    json work(const json& body) {
        // Calls the static work() directly, past receive() and its checks on frame and origin, so
        // the raw value shows before replyOf() shapes it. A failure thrown on the queue reaches
        // the caller, which the EXPECT_THROW in MessageTypes relies on.
        return fakes::onQueue(*rig.host, [&] {
            return MacAppsBridge::work(*rig.host, rig.mainQueue, rig.consent, body);
        });
    }
};

TEST_F(MacAppsBridgeTest, RefusesAllButTrustedMainFrameMessagesOfKnownTypes) {
    struct Case {
        json body;
        bool mainFrame;
        const char* protocol;
        const char* host;
        const char* log;
    };
    // Three senders, each wrong in one part (frame, host, scheme) but with a good body, then three
    // good senders whose body is wrong: an array, an unknown type, a type that is no string.
    const Case cases[] = {
        {{{"type", "status"}},
         false,
         "https",
         "vesk.ai",
         "ZuroRU: veskMac refused a message from https://vesk.ai (main frame: false)"},
        {{{"type", "status"}},
         true,
         "https",
         "evil.example",
         "ZuroRU: veskMac refused a message from https://evil.example (main frame: true)"},
        {{{"type", "status"}},
         true,
         "http",
         "vesk.ai",
         "ZuroRU: veskMac refused a message from http://vesk.ai (main frame: true)"},
        {json::array({"status"}), true, "https", "vesk.ai",
         "ZuroRU: veskMac refused a message from https://vesk.ai (main frame: true)"},
        {{{"type", "launch"}},
         true,
         "https",
         "vesk.ai",
         "ZuroRU: veskMac refused a message from https://vesk.ai (main frame: true)"},
        {{{"type", 1}},
         true,
         "https",
         "vesk.ai",
         "ZuroRU: veskMac refused a message from https://vesk.ai (main frame: true)"},
    };
    for (const auto& c : cases) {
        // A new capture for each case: the last three expect the same line, so a shared log would
        // count it more than once.
        testsupport::LogCapture log;
        std::optional<MacAppsBridge::Reply> reply;
        bridge.receive({c.body, c.mainFrame, c.protocol, c.host},
                       [&](const MacAppsBridge::Reply& r) { reply = r; });
        rig.mainQueue.drain();
        ASSERT_TRUE(reply) << c.log;
        EXPECT_EQ(reply->error, "not allowed");
        EXPECT_FALSE(reply->value);
        EXPECT_EQ(log.count(c.log), 1u) << c.log;
    }
}

TEST_F(MacAppsBridgeTest, AnAcceptedMessageIsWorkedOnTheQueueAndAnsweredOnTheMainThread) {
    std::optional<MacAppsBridge::Reply> reply;
    bridge.receive({{{"type", "route"}, {"path", "/macapp?do=state"}}, true, "https", "vesk.ai"},
                   [&](const MacAppsBridge::Reply& r) { reply = r; });
    // The work runs on the host's queue and may finish at any moment, so a single drain could come
    // too early. Each poll drains the main queue, where the reply is delivered.
    ASSERT_TRUE(testsupport::waitFor([&] {
        rig.mainQueue.drain();
        return reply.has_value();
    }));
    // A route's answer travels as its body's text, written once.
    ASSERT_TRUE(reply->routed);
    EXPECT_FALSE(reply->value);
    EXPECT_EQ(reply->routed->status, 200);
    EXPECT_EQ(json::parse(reply->routed->body)["state"], "ok");
}

TEST_F(MacAppsBridgeTest, OnlyARouteAnswerWithAStatusAndABodyIsRepliedAsText) {
    using Routed = MacAppsBridge::RoutedText;
    // An error status travels as text just as 200 does. The object's keys come out sorted, so jpeg
    // precedes ok in the expected text though it is written second here.
    const json answer = {{"status", 400}, {"body", {{"ok", false}, {"jpeg", "/9j/"}}}};
    struct Case {
        const char* type;
        json value;
        // Empty where the value must come back untouched: a fallback, a status that is a string,
        // or a type other than route, even with the very answer that a route sends as text.
        std::optional<Routed> routed;
    } cases[] = {
        {"route", answer, Routed{400, R"({"jpeg":"/9j/","ok":false})"}},
        {"route",
         {{"status", 200},
          {"body", {{"jpeg", "not \"Base64\""}, {"title", "\"jpeg\":\"\u0001\""}}}},
         Routed{200, R"({"jpeg":"not \"Base64\"","title":"\"jpeg\":\"\u0001\""})"}},
        {"route", {{"fallback", true}}, std::nullopt},
        {"route", {{"status", "200"}, {"body", {}}}, std::nullopt},
        {"open", answer, std::nullopt},
        {"status", {{"library", "/lib"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = MacAppsBridge::replyOf(c.type, c.value);
        EXPECT_EQ(r.routed, c.routed) << c.type << " " << c.value;
        // The two fields exclude each other: a reply holding text leaves value empty, otherwise
        // value is the work's answer unchanged.
        EXPECT_EQ(r.value, c.routed ? std::nullopt : std::optional(c.value)) << c.type;
    }
}

TEST_F(MacAppsBridgeTest, MessageTypes) {
    EXPECT_EQ(work({{"type", "status"}})["library"], "/lib");
    EXPECT_EQ(work({{"type", "list"}}), json::array());
    EXPECT_EQ(work({{"type", "route"}, {"path", "/macapp?do=nothing"}}),
              (json{{"fallback", true}}));
    EXPECT_EQ(work({{"type", "route"}, {"path", 5}}), (json{{"fallback", true}}));
    json bad = work({{"type", "route"}, {"path", "/macapp?do=frame&app=-x"}});
    EXPECT_EQ(bad["status"], 400);

    // "permissions" asks the person about the app the page last wanted; it grants nothing.
    for (const auto& g : rig.grants.list()) rig.consent.revoke(g.app);
    rig.run("calc", 42, {fakes::MacAppsRig::window(3, 0, 0, 100, 100)});
    // With every grant revoked above, this request for calc falls back, and calc becomes the app
    // that the permissions message is about.
    EXPECT_EQ(work({{"type", "route"}, {"path", "/macapp?do=frame&app=calc"}}),
              (json{{"fallback", true}}));
    rig.mainQueue.drain();
    rig.asker.answer(false);
    EXPECT_EQ(work({{"type", "permissions"}})["screen_recording"], false);
    rig.mainQueue.drain();
    EXPECT_EQ(rig.asker.questions.size(), 1u);
    rig.allow({"calc"});
    rig.catalog.running.clear();
    rig.windows.windows->clear();

    // "open" launches by path or by id; without the capture permission, without a frame.
    rig.catalog.folders["/lib"] = {{"calc.desktop"}};
    rig.catalog.files["/lib/calc.desktop"] = {};
    // Plays the launched program: calc shows up with a window, which gives open something to
    // capture.
    rig.catalog.onLaunch = [&](const std::string&) {
        rig.run("calc", 42, {fakes::MacAppsRig::window(3, 0, 0, 100, 100)}, "/lib/calc.desktop");
    };
    json opened = work({{"type", "open"}, {"app", "/lib/calc.desktop"}});
    EXPECT_EQ(opened["status"], 200);
    EXPECT_EQ(opened["body"]["app"], "calc");
    EXPECT_TRUE(opened["body"]["jpeg"].is_string());
    // Stopped once more so that was_running is false below. Without the recording permission the
    // answer then has the bundle and the path but no jpeg.
    rig.catalog.running.clear();
    rig.screen.recording = false;
    json bare = work({{"type", "open"}, {"app", "/lib/calc.desktop"}});
    EXPECT_EQ(
        bare,
        (json{{"status", 200},
              {"body",
               {{"bundle", "calc"}, {"path", "/lib/calc.desktop"}, {"was_running", false}}}}));
    // A well-formed id that matches no app throws, unlike a malformed one, which the next test
    // sees answered with status 400.
    EXPECT_THROW(work({{"type", "open"}, {"app", "nothing"}}), Fail);
    EXPECT_EQ(work({{"type", "front"}, {"app", "calc"}}),
              (json{{"bundle", "calc"}, {"front", true}}));
}

TEST_F(MacAppsBridgeTest, OpenAndFrontRefuseWhatTheRouteRefusesEvenWithoutItsPermission) {
    // The library is known but empty while the Downloads file does exist, so that path is refused
    // for where it lies, not for being absent.
    rig.catalog.folders["/lib"] = {};
    rig.catalog.files["/home/u/Downloads/run.desktop"] = {};
    rig.catalog.installed["ai.vesk.Own"] = "/usr/share/applications/ai.vesk.Own.desktop";
    rig.catalog.files["/usr/share/applications/ai.vesk.Own.desktop"] = {};
    struct Case {
        json body;
        std::string error;
    };
    const Case cases[] = {
        {{{"type", "open"}, {"app", "/home/u/Downloads/run.desktop"}},
         "path must be inside the app library (/lib), and not lead out of it through a link"},
        {{{"type", "open"}, {"app", "../run"}}, "app must be a bundle id"},
        {{{"type", "open"}, {"app", ""}}, "app must be a bundle id"},
        {{{"type", "open"}, {"app", "ai.vesk.Own"}}, "app must not be this application itself"},
        {{{"type", "front"}, {"app", "-x"}}, "app must be a bundle id"},
        {{{"type", "front"}, {"app", 5}}, "app must be a bundle id"},
        {{{"type", "front"}, {"app", "ai.vesk.Own"}}, "app must not be this application itself"},
    };
    for (bool recording : {true, false}) {
        rig.screen.recording = recording;  // without it, "open" launches without the route
        for (const auto& c : cases) {
            SCOPED_TRACE(c.body.dump() + (recording ? " with" : " without") + " the permission");
            EXPECT_EQ(work(c.body), (json{{"status", 400},
                                          {"body",
                                           {{"ok", false},
                                            {"state", "error"},
                                            {"error", c.error},
                                            {"message", c.error}}}}));
        }
    }
    // Checked after both rounds: a refusal that came only after starting the program would show
    // here.
    EXPECT_TRUE(rig.catalog.launched.empty());
}

}  // namespace
