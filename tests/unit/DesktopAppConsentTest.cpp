// The person's consent per desktop app: the route reaches no app the person has not allowed,
// asks them once (one question at a time, an app they declined not again in this run unless
// they ask for it), and only their answer writes a grant, which the settings list and take
// back.
#include <gtest/gtest.h>

#include "desktopapps/MacAppsBridge.h"
#include "fakes/FakeMacApps.h"
#include "menus/HostDesktopApps.h"

using namespace zuroru;
using nlohmann::json;
using platform::AppAccess;

namespace {

class DesktopAppConsentTest : public testing::Test {
  protected:
    fakes::MacAppsRig rig;
    MacAppHost& host = *rig.host;

    DesktopAppConsentTest() {
        rig.catalog.installed["secret"] = "/usr/share/applications/secret.desktop";
        rig.catalog.files["/usr/share/applications/secret.desktop"] = {"secret", "Passwords", ""};
        rig.run("secret", 77, {fakes::MacAppsRig::window(9, 0, 0, 400, 300, "Vault")});
    }
    // Whether the route answered (a declined route goes to the service).
    bool answered(const std::string& path) {
        auto r = rig.route(path);
        rig.mainQueue.drain();  // the question, when one is asked
        return r.has_value();
    }
};

TEST_F(DesktopAppConsentTest, TheRouteDeclinesUntilThePersonAllowsThenAnswers) {
    const char* paths[] = {"/macapp?do=frame&app=secret",     "/macapp?do=windows&app=secret",
                           "/macapp?do=click&app=secret",     "/macapp?do=type&app=secret&text=x",
                           "/macapp?do=key&app=secret&key=a", "/macapp?do=quit&app=secret"};
    for (const char* path : paths) EXPECT_FALSE(answered(path)) << path;
    // The first request asked; the others found the question open and asked nothing more.
    ASSERT_EQ(rig.asker.questions.size(), 1u);
    EXPECT_EQ(rig.asker.questions[0].app, "secret");
    EXPECT_EQ(rig.asker.questions[0].appName, "Passwords");
    EXPECT_EQ(DesktopAppConsent::questionTitle("Vesk AI", rig.asker.questions[0]),
              "Let Vesk AI see and use Passwords?");
    EXPECT_TRUE(rig.input.events.empty());
    EXPECT_TRUE(rig.windows.closed.empty());

    rig.asker.answer(true);
    for (const char* path : paths) EXPECT_TRUE(answered(path)) << path;
    EXPECT_EQ(rig.asker.questions.size(), 1u);
    EXPECT_TRUE(rig.grants.allows("secret", AppAccess::use));
}

TEST_F(DesktopAppConsentTest, ADeclinedAppIsNotAskedAgainInThisRunUnlessThePersonAsks) {
    EXPECT_FALSE(answered("/macapp?do=frame&app=secret"));
    rig.asker.answer(false);  // "Don't Allow", or the dialog closed
    EXPECT_FALSE(answered("/macapp?do=frame&app=secret"));
    EXPECT_EQ(rig.asker.questions.size(), 1u);
    EXPECT_TRUE(rig.preferences.dictionary(AppGrants::key)->object.contains("calc"));
    EXPECT_FALSE(rig.grants.allows("secret", AppAccess::see));

    // The page's "permissions" message may not bring it back; the tray's item may.
    fakes::onQueue(host, [&] {
        return MacAppsBridge::work(host, rig.mainQueue, rig.consent, {{"type", "permissions"}});
    });
    rig.mainQueue.drain();
    EXPECT_EQ(rig.asker.questions.size(), 1u);
    EXPECT_TRUE(rig.consent.askPending(true));
    EXPECT_EQ(rig.asker.questions.size(), 2u);
    rig.asker.answer(true);
    EXPECT_TRUE(answered("/macapp?do=frame&app=secret"));
}

TEST_F(DesktopAppConsentTest, NothingIsAskedForWhatIsNotThere) {
    // Unknown apps, malformed names, our own id and the screen state put no question to the
    // person; the malformed ones are refused as before.
    EXPECT_FALSE(answered("/macapp?do=frame&app=nowhere"));
    EXPECT_EQ(rig.route("/macapp?do=frame&app=-x")->status, 400);
    EXPECT_EQ(rig.route("/macapp?do=frame&app=ai.vesk.Own")->status, 400);
    EXPECT_EQ(rig.route("/macapp?do=launch&path=/tmp/run.desktop")->status, 400);
    EXPECT_TRUE(answered("/macapp?do=state"));
    rig.mainQueue.drain();
    EXPECT_TRUE(rig.asker.questions.empty());
}

TEST_F(DesktopAppConsentTest, StateAndStatusReportTheGrants) {
    json state = rig.route("/macapp?do=state&app=secret")->body;
    EXPECT_EQ(state["screen_recording"], false);
    EXPECT_EQ(state["accessibility"], false);
    EXPECT_EQ(rig.route("/macapp?do=state&app=calc")->body["accessibility"], true);
    EXPECT_EQ(host.status()["screen_recording"], true);  // some app is allowed

    for (const auto& g : rig.grants.list()) rig.consent.revoke(g.app);
    EXPECT_EQ(host.status()["screen_recording"], false);
    EXPECT_EQ(host.status()["accessibility"], false);
    EXPECT_FALSE(answered("/macapp?do=frame&app=calc"));
}

TEST_F(DesktopAppConsentTest, OnlyWellFormedGrantsCount) {
    struct Case {
        json entry;
        bool see, use;
    };
    const Case cases[] = {
        {{{"see", true}, {"use", true}}, true, true},
        {{{"see", true}}, true, false},
        {{{"use", true}}, true, true},  // using includes seeing
        {{{"see", "yes"}}, false, false},
        {{{"see", false}, {"use", false}}, false, false},
        {"true", false, false},
        {json::array({true}), false, false},
    };
    for (const auto& c : cases) {
        rig.preferences.set(AppGrants::key, platform::Dictionary{{{"secret", c.entry}}});
        EXPECT_EQ(rig.grants.allows("secret", AppAccess::see), c.see) << c.entry.dump();
        EXPECT_EQ(rig.grants.allows("secret", AppAccess::use), c.use) << c.entry.dump();
    }
    rig.preferences.set(AppGrants::key, std::string("not a dictionary"));
    EXPECT_FALSE(rig.grants.anyAllows(AppAccess::see));
    EXPECT_TRUE(rig.grants.list().empty());
}

TEST_F(DesktopAppConsentTest, TheTrayAsksAboutTheAppThePageWantedOrShowsTheSettings) {
    HostDesktopApps tray(host, rig.screen, rig.preferences, rig.consent);
    for (const auto& g : rig.grants.list()) rig.consent.revoke(g.app);
    EXPECT_FALSE(tray.screenCaptureAllowed());
    EXPECT_FALSE(tray.requestPermissions());  // nothing to ask about yet
    EXPECT_FALSE(answered("/macapp?do=frame&app=secret"));
    rig.asker.answer(false);
    EXPECT_TRUE(tray.requestPermissions());
    rig.asker.answer(true);
    EXPECT_TRUE(tray.screenCaptureAllowed());
    EXPECT_TRUE(tray.accessibilityAllowed());
    rig.screen.recording = false;  // a session that cannot capture at all
    EXPECT_FALSE(tray.screenCaptureAllowed());
}

// Where the desktop's share dialog asks (a Wayland session), a grant stands for the window the
// person shared: it allows only while the share stands, the next question restores the share
// with the grant's token, and the page may bring the desktop's dialog back.
TEST_F(DesktopAppConsentTest, WithTheDesktopsShareDialogAGrantStandsWhileItsShareDoes) {
    rig.asker.ownDialog = true;
    EXPECT_FALSE(answered("/macapp?do=frame&app=secret"));
    ASSERT_EQ(rig.asker.questions.size(), 1u);
    EXPECT_EQ(rig.asker.questions[0].token, "");
    rig.asker.answer(true, "token-1");
    EXPECT_TRUE(answered("/macapp?do=frame&app=secret"));
    auto tokenOf = [&](const std::string& app) {
        for (const auto& g : rig.grants.list())
            if (g.app == app) return g.token;
        return std::string("(no grant)");
    };
    EXPECT_EQ(tokenOf("secret"), "token-1");

    // The person stopped sharing: declined, and asked again with what restores the share.
    rig.asker.end("secret");
    EXPECT_FALSE(answered("/macapp?do=frame&app=secret"));
    EXPECT_EQ(rig.route("/macapp?do=state&app=secret")->body["screen_recording"], false);
    ASSERT_EQ(rig.asker.questions.size(), 2u);
    EXPECT_EQ(rig.asker.questions[1].token, "token-1");
    EXPECT_EQ(rig.asker.questions[1].appName, "Passwords");
    rig.asker.answer(false);  // the person cancelled the desktop's dialog

    // The page's "permissions" message brings the desktop's dialog back; a share answers.
    fakes::onQueue(host, [&] {
        return MacAppsBridge::work(host, rig.mainQueue, rig.consent, {{"type", "permissions"}});
    });
    rig.mainQueue.drain();
    ASSERT_EQ(rig.asker.questions.size(), 3u);
    rig.asker.share("secret");
    rig.asker.answer(true, "token-2");
    EXPECT_TRUE(answered("/macapp?do=frame&app=secret"));
    EXPECT_EQ(tokenOf("secret"), "token-2");

    // Closed, the app may still be started by the page: starting shows nothing by itself.
    rig.asker.end("secret");
    EXPECT_TRUE(answered("/macapp?do=launch&app=secret"));
    EXPECT_FALSE(answered("/macapp?do=frame&app=secret"));
    EXPECT_EQ(rig.asker.questions.size(), 4u);

    // Taking the grant back ends the share too.
    rig.consent.revoke("secret");
    EXPECT_EQ(rig.asker.forgotten, (std::vector<std::string>{"secret"}));
}

// The desktop asks for input apart (its remote-desktop dialog, every run): a share restored for
// seeing serves frames, and the first click asks for input; a no to input leaves the frames.
TEST_F(DesktopAppConsentTest, AShareForSeeingServesFramesAndTheFirstClickAsksForInput) {
    rig.asker.ownDialog = true;
    rig.grants.record({"secret", "Passwords", AppAccess::use, ""}, "token-1");
    rig.asker.shareWithoutInput("secret");
    EXPECT_TRUE(answered("/macapp?do=frame&app=secret"));
    EXPECT_TRUE(rig.asker.questions.empty());

    EXPECT_FALSE(answered("/macapp?do=click&app=secret&x=5&y=5"));
    ASSERT_EQ(rig.asker.questions.size(), 1u);
    EXPECT_TRUE(rig.asker.questions[0].forInput);
    EXPECT_TRUE(rig.input.events.empty());
    rig.asker.answer(false);  // interaction left off in the desktop's dialog
    EXPECT_TRUE(answered("/macapp?do=frame&app=secret"));
    EXPECT_FALSE(answered("/macapp?do=type&app=secret&text=x"));
    EXPECT_EQ(rig.asker.questions.size(), 1u);  // not asked again by itself

    // The page brings the dialog back; with interaction allowed the click goes through.
    fakes::onQueue(host, [&] {
        return MacAppsBridge::work(host, rig.mainQueue, rig.consent, {{"type", "permissions"}});
    });
    rig.mainQueue.drain();
    ASSERT_EQ(rig.asker.questions.size(), 2u);
    EXPECT_TRUE(rig.asker.questions[1].forInput);
    // It carries the token that restores the frames, for an asker to keep.
    EXPECT_EQ(rig.asker.questions[1].token, "token-1");
    rig.asker.share("secret");
    rig.asker.answer(true, "token-1");
    EXPECT_TRUE(answered("/macapp?do=click&app=secret&x=5&y=5"));
}

TEST_F(DesktopAppConsentTest, AtStartTheSharesOfAnEarlierRunAreRestoredOneAfterAnother) {
    rig.asker.ownDialog = true;
    rig.grants.record({"secret", "Passwords", AppAccess::use, ""}, "token-secret");
    rig.grants.record({"notes", "Notes", AppAccess::use, ""}, "token-notes");
    for (const char* app : {"secret", "notes", "calc"}) rig.asker.end(app);
    // calc's grant has no token (our own dialog gave it); "nowhere" has no grant at all.
    rig.consent.restore({"secret", "calc", "notes", "nowhere"});
    ASSERT_EQ(rig.asker.questions.size(), 1u);
    EXPECT_EQ(rig.asker.questions[0].app, "secret");
    EXPECT_EQ(rig.asker.questions[0].token, "token-secret");
    rig.asker.share("secret");
    rig.asker.answer(true, "token-secret-2");
    ASSERT_EQ(rig.asker.questions.size(), 2u);
    EXPECT_EQ(rig.asker.questions[1].app, "notes");
    EXPECT_EQ(rig.asker.questions[1].appName, "Notes");
    rig.asker.answer(false);  // not restored, and the person cancelled the dialog
    EXPECT_EQ(rig.asker.questions.size(), 2u);

    EXPECT_TRUE(answered("/macapp?do=frame&app=secret"));
    // A share that could not be restored is not asked about again by the route in this run.
    rig.run("notes", 78, {fakes::MacAppsRig::window(10, 0, 0, 400, 300, "Notes")});
    EXPECT_FALSE(answered("/macapp?do=frame&app=notes"));
    EXPECT_EQ(rig.asker.questions.size(), 2u);
}

TEST_F(DesktopAppConsentTest, TheHostRestoresTheSharesOfRunningAppsOnly) {
    rig.asker.ownDialog = true;
    rig.grants.record({"secret", "Passwords", AppAccess::use, ""}, "token-secret");
    rig.grants.record({"notes", "Notes", AppAccess::use, ""}, "token-notes");  // not running
    for (const char* app : {"secret", "notes"}) rig.asker.end(app);
    rig.run("secret", 77, {}, "/usr/share/applications/secret.desktop");
    host.restoreGrants();
    fakes::onQueue(host, [] { return 0; });  // the host found which apps run
    rig.mainQueue.drain();
    ASSERT_EQ(rig.asker.questions.size(), 1u);
    EXPECT_EQ(rig.asker.questions[0].app, "secret");
    EXPECT_EQ(rig.asker.questions[0].token, "token-secret");
}

}  // namespace
