/*
 * Drives the app delegate on a fake window, web view, notifier, badge and preference store, then
 * reads the outcome back from those fakes. A delegate is wired by make() or a Rig, and startUp()
 * has to run before the window can be examined. Events then arrive either as direct calls or
 * through callbacks on the web view, the notifier and the watcher. The fake platform outlives a
 * single delegate, so a second launch within a test sees the preferences left by the first; that
 * is how saved frames and the one-time permission request are checked.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "core/NotificationNames.h"
#include "core/NotificationPermission.h"
#include "fakes/FakeServer.h"
#include "fakes/FakeShell.h"
#include "watcher/SessionWatcher.h"

using namespace zuroru;

namespace {

// A delegate and what the composition root makes it from, on a fake platform. The watcher's
// requests run at once.
struct Rig {
    // The watcher's jobs are called in place with an empty stop token, which can never report a
    // stop, so the tests need no threads or waiting.
    Rig(fakes::FakePlatform& p, AppShell& shell)
        : server(p),
          notifications(p.preferences, p.notifier),
          watcher(std::make_shared<SessionWatcher>(
              SessionWatcher::Services{server.config, server.keychain, p.preferences, p.notifier,
                                       p.mainQueue, p.http},
              [](std::function<void(std::stop_token)> work) { work({}); })),
          delegate(std::make_shared<AppDelegate>(
              shell,
              AppDelegate::Services{server.config, server.keychain, server.state, p.mainQueue,
                                    p.center, p.preferences, p.notifier, p.badge, notifications},
              watcher)) {}
    // Members are built in this order, whatever the initializer list says: the watcher and the
    // delegate take parts of the server, and the delegate also takes the notifications and the
    // watcher. Moving one up would hand out something not yet constructed.
    fakes::FakeServer server;
    NotificationPermission notifications;
    std::shared_ptr<SessionWatcher> watcher;
    std::shared_ptr<AppDelegate> delegate;
};

class AppDelegateTest : public testing::Test {
  protected:
    // A delegate on `on` and the fixture's platform; what it is made from lives as long as the
    // returned pointer.
    std::shared_ptr<AppDelegate> make(fakes::FakeAppShell& on) {
        auto rig = std::make_shared<Rig>(fake, on);
        // Points at the delegate but shares ownership of the whole rig, so the server, watcher and
        // permission object go only when the last copy of this pointer does.
        return std::shared_ptr<AppDelegate>(rig, rig->delegate.get());
    }
    std::shared_ptr<AppDelegate> launch() {
        auto d = make(shell);
        d->startUp();
        // Runs what startUp() left on the main queue, so that callers look at a finished launch.
        fake.mainQueue.drain();
        return d;
    }
    // The window stays visible here; it only loses the focus. Tests that need it off the screen
    // call orderOut() instead.
    void sendToBackground() {
        shell.active = false;
        shell.window.key = false;
    }

    // New for each test, but shared by all launches inside one.
    fakes::FakePlatform fake;
    fakes::FakeAppShell shell;
};

TEST_F(AppDelegateTest, LaunchBuildsTheWindowOnceAndShowsIt) {
    auto d = launch();
    EXPECT_EQ(shell.builds, 1);
    EXPECT_TRUE(shell.window.visible);
    EXPECT_TRUE(shell.window.centered);  // nothing saved yet: the default size, centred
    EXPECT_EQ(shell.window.currentFrame.width, AppDelegate::defaultWidth);
    EXPECT_EQ(shell.window.currentFrame.height, AppDelegate::defaultHeight);
    // At least once, since the exact number of focus calls is not part of the contract.
    EXPECT_GE(shell.web.focusCount, 1);
    // A fresh install starts with acting switched off.
    EXPECT_EQ(fake.preferences.boolean("vesk.mac.allowActions"), false);
}

TEST_F(AppDelegateTest, SavedFrameIsRestoredAndMovesAreSaved) {
    {
        // The inner scope destroys the first delegate before the next is made. The second one also
        // gets its own shell, so the frame can reach it only through the preferences.
        auto d = launch();
        d->windowFrameChanged({40, 50, 900, 700});
    }
    fakes::FakeAppShell second;
    auto d = make(second);
    d->startUp();
    EXPECT_FALSE(second.window.centered);
    EXPECT_EQ(second.window.currentFrame, (WindowFrame{40, 50, 900, 700}));
}

TEST_F(AppDelegateTest, MalformedSavedFrameFallsBackToCentredDefault) {
    // Three ways to be unusable: keys missing, a width that is not a number, and a size of 10 by
    // 10, which is well formed but too small.
    for (auto bad : {nlohmann::json{{"x", 1}},
                     nlohmann::json{{"x", 0}, {"y", 0}, {"width", "w"}, {"height", 700}},
                     nlohmann::json{{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}}}) {
        fake.preferences.set("VeskMainWindow", platform::Dictionary{bad});
        fakes::FakeAppShell s;
        auto d = make(s);
        d->startUp();
        EXPECT_TRUE(s.window.centered) << bad.dump();
        EXPECT_EQ(s.window.currentFrame.width, 1100);
    }
}

TEST_F(AppDelegateTest, CloseHidesTheWindowAndKeepsRunning) {
    auto d = launch();
    // False refuses the close, so the window is only hidden and can be shown again later.
    EXPECT_FALSE(d->windowShouldClose());
    EXPECT_FALSE(shell.window.visible);
    EXPECT_TRUE(d->activatedAgain());
    EXPECT_TRUE(shell.window.visible);
}

TEST_F(AppDelegateTest, ToggleHidesWhenInFrontAndShowsOtherwise) {
    auto d = launch();
    // The toggle depends on this state: from the background the same call would show the window
    // instead of hiding the app.
    ASSERT_TRUE(d->isWindowFront());
    d->toggleWindow();
    EXPECT_TRUE(shell.hidden);
    // Hidden counts as not in front, so this raises the badge. Toggling back must clear both the
    // badge and the unseen count.
    d->pageNotify("t", "b", std::nullopt);
    EXPECT_EQ(fake.badge.badge, "1");
    d->toggleWindow();
    EXPECT_FALSE(shell.hidden);
    EXPECT_TRUE(shell.window.visible);
    EXPECT_EQ(fake.badge.badge, std::nullopt);
    EXPECT_EQ(d->unseen(), 0);
}

TEST_F(AppDelegateTest, MenuBarToggleOrdersOutWhenOnScreen) {
    auto d = launch();
    // On screen but without focus: this shows that the menu bar toggle goes by visibility, not by
    // being in front.
    sendToBackground();
    d->toggleWindowFromMenuBar();
    EXPECT_FALSE(shell.window.visible);
    EXPECT_FALSE(shell.hidden);  // not active: only the window goes
    d->toggleWindowFromMenuBar();
    EXPECT_TRUE(shell.window.visible);
}

// A page's notification is shown only while the window is not in front, and only while
// notifications are on; every one in the background counts on the badge.
TEST_F(AppDelegateTest, PageNotifyDeliversInTheBackgroundAndCounts) {
    struct Case {
        std::string what;
        std::function<void(fakes::FakeAppShell&)> place;
        bool notificationsOn;
        bool delivered;
        // Empty stands for both no badge and an unseen count of zero; otherwise all three
        // notifications sent below are counted.
        std::optional<std::string> badge;
    };
    const std::vector<Case> cases = {
        {"in front", [](fakes::FakeAppShell&) {}, true, false, std::nullopt},
        {"miniaturized", [](fakes::FakeAppShell& s) { s.window.miniaturized = true; }, true, true,
         "3"},
        {"another app in front",
         [](fakes::FakeAppShell& s) {
             s.active = false;
             s.window.key = false;
         },
         true, true, "3"},
        {"in the background, notifications off",
         [](fakes::FakeAppShell& s) {
             s.active = false;
             s.window.key = false;
         },
         false, false, "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row has its own platform and shell, so counts and deliveries cannot carry over from
        // the row before.
        fakes::FakePlatform platform;
        fakes::FakeAppShell on;
        Rig rig(platform, on);
        rig.delegate->startUp();
        platform.mainQueue.drain();
        // Set after the launch, so the switch has to be read when a notification arrives, not once
        // at startup.
        platform.preferences.set("vesk.mac.notify", c.notificationsOn);
        c.place(on);
        rig.delegate->pageNotify("Title", "Body", std::string("s1"));
        rig.delegate->pageNotify("Other", "Body 2", std::nullopt);
        rig.delegate->pageNotify("Third", "Body 3", std::string(""));  // no session either
        EXPECT_EQ(platform.badge.badge, c.badge);
        EXPECT_EQ(rig.delegate->unseen(), c.badge ? 3 : 0);
        const auto& delivered = platform.notifier.delivered;
        // With notifications off nothing is delivered, though the badge was already checked to
        // read "3".
        if (!c.delivered) {
            EXPECT_TRUE(delivered.empty());
            continue;
        }
        // Stops the test here on a wrong count, because the lines below index into the list.
        ASSERT_EQ(delivered.size(), 3u);
        const auto& withSession = delivered[0];
        EXPECT_EQ(withSession.title, "Title");
        EXPECT_EQ(withSession.body, "Body");
        EXPECT_TRUE(withSession.sound);
        EXPECT_EQ(withSession.userInfo.at("session"), "s1");
        EXPECT_EQ(withSession.threadID, "s1");
        EXPECT_EQ(withSession.identifier.size(), 36u);
        // A missing session and an empty one must look the same: no user info and no thread.
        // Together with the last check of the row, this loop also proves the three identifiers
        // differ from one another.
        for (const auto* without : {&delivered[1], &delivered[2]}) {
            EXPECT_TRUE(without->userInfo.empty()) << without->title;
            EXPECT_FALSE(without->threadID.has_value()) << without->title;
            EXPECT_NE(without->identifier, withSession.identifier);
        }
        EXPECT_EQ(delivered[1].title, "Other");
        EXPECT_EQ(delivered[1].body, "Body 2");
        EXPECT_NE(delivered[1].identifier, delivered[2].identifier);
    }
}

TEST_F(AppDelegateTest, PageBadgeDoesNotTouchUnseen) {
    auto d = launch();
    shell.web.onBadge(3);
    EXPECT_EQ(fake.badge.badge, "3");
    // Zero removes the badge instead of showing "0".
    shell.web.onBadge(0);
    EXPECT_EQ(fake.badge.badge, std::nullopt);
    // The page's number goes straight to the badge; the delegate's own count of unseen
    // notifications is separate.
    EXPECT_EQ(d->unseen(), 0);
}

TEST_F(AppDelegateTest, NotificationClickShowsWindowAndReloads) {
    auto d = launch();
    int reloads = 0;
    auto token = fake.center.observe(veskReload, [&] { ++reloads; });
    // Hidden first, so that only the click can account for the window being visible afterwards.
    shell.window.orderOut();
    fake.notifier.onClick({{"session", "s1"}});
    EXPECT_TRUE(shell.window.visible);
    EXPECT_EQ(reloads, 1);
}

TEST_F(AppDelegateTest, ZoomStaysWithinBounds) {
    auto d = launch();
    // The step size is not fixed here; the loops only have to be long enough to reach the limits
    // of 3.0 and 0.5.
    for (int i = 0; i < 30; ++i) d->zoomIn();
    EXPECT_DOUBLE_EQ(shell.web.zoomLevel, 3.0);
    for (int i = 0; i < 40; ++i) d->zoomOut();
    EXPECT_DOUBLE_EQ(shell.web.zoomLevel, 0.5);
    d->zoomReset();
    EXPECT_DOUBLE_EQ(shell.web.zoomLevel, 1.0);
}

TEST_F(AppDelegateTest, VoiceModeStretchesAndRestoresExactly) {
    auto d = launch();
    // Taken before the stretch, because leaving voice mode must bring back exactly this frame, not
    // the default one.
    WindowFrame before = shell.window.currentFrame;
    shell.web.onVoiceMode(true);
    EXPECT_EQ(shell.window.currentFrame, shell.window.screen);
    EXPECT_TRUE(shell.window.chromeHidden());
    // The stretched frame is never saved.
    d->windowFrameChanged(shell.window.screen);
    // A saved stretched frame would be restored at the next launch as if the user had chosen it.
    EXPECT_FALSE(fake.preferences.has("VeskMainWindow"));
    shell.web.onVoiceMode(false);
    EXPECT_EQ(shell.window.currentFrame, before);
    EXPECT_FALSE(shell.window.chromeHidden());
    // A fill value exists only while the window is stretched.
    EXPECT_FALSE(d->fill().has_value());
}

TEST_F(AppDelegateTest, VoiceModeRespectsSwitchFullScreenAndMissingScreen) {
    struct Case {
        const char* name;
        std::function<void(fakes::FakePlatform&, fakes::FakeAppShell&)> setup;
    };
    std::vector<Case> cases = {
        {"switch off",
         [](auto& f, auto&) { f.preferences.set("vesk.mac.voiceFullScreen", false); }},
        {"native full screen", [](auto&, auto& s) { s.window.nativeFullScreen = true; }},
        {"no screen", [](auto&, auto& s) { s.window.hasScreen = false; }},
    };
    for (auto& c : cases) {
        fakes::FakePlatform f;
        fakes::FakeAppShell s;
        auto rig = std::make_shared<Rig>(f, s);
        std::shared_ptr<AppDelegate> d(rig, rig->delegate.get());
        d->startUp();
        // Applied after startUp(), so each condition has to be looked at when voice mode begins.
        c.setup(f, s);
        WindowFrame before = s.window.currentFrame;
        d->voiceMode(true);
        // Voice mode itself is on in all three cases; only the stretch is skipped. Ending it must
        // then leave the frame alone, as there is nothing to restore.
        EXPECT_TRUE(d->voiceOn()) << c.name;
        EXPECT_FALSE(d->fill().has_value()) << c.name;
        EXPECT_EQ(s.window.currentFrame, before) << c.name;
        d->voiceMode(false);
        EXPECT_EQ(s.window.currentFrame, before) << c.name;
    }
}

TEST_F(AppDelegateTest, EnteringFullScreenUndoesTheStretch) {
    auto d = launch();
    WindowFrame before = shell.window.currentFrame;
    d->voiceMode(true);
    // The old frame returns before the system's full screen takes over, while voice mode stays on:
    // being on and being stretched are separate states.
    d->enteringFullScreen();
    EXPECT_EQ(shell.window.currentFrame, before);
    EXPECT_FALSE(d->fill().has_value());
    EXPECT_TRUE(d->voiceOn());
}

TEST_F(AppDelegateTest, ToggleVoiceFullScreenFlipsThePreference) {
    auto d = launch();
    // The call returns the new value, not the old one: absent counts as true, so the first call
    // stores and returns false, and the second returns true.
    EXPECT_FALSE(d->toggleVoiceFullScreen());  // absent reads as true
    EXPECT_EQ(fake.preferences.boolean("vesk.mac.voiceFullScreen"), false);
    EXPECT_TRUE(d->toggleVoiceFullScreen());
}

TEST_F(AppDelegateTest, PermissionIsRequestedOnceAndOnlyWithAToken) {
    // The returned pointer is dropped at once, so the launches in this test follow one another and
    // share only the fakes. Without a token the "asked" mark must stay unset, or the later launch
    // with a token would never ask.
    launch();
    EXPECT_EQ(fake.notifier.permissionRequests, 0);
    EXPECT_FALSE(fake.preferences.has("vesk.notificationsAsked"));
    // A temporary server on the same platform is enough to store the token; the rigs made by later
    // launches find it there.
    fakes::FakeServer(fake).keychain.setToken("tok");
    fake.mainQueue.drain();
    launch();
    EXPECT_EQ(fake.notifier.permissionRequests, 1);
    EXPECT_EQ(fake.preferences.boolean("vesk.notificationsAsked"), true);
    launch();
    EXPECT_EQ(fake.notifier.permissionRequests, 1);
}

TEST_F(AppDelegateTest, SessionChangeForgetsWatcherMemoryAndShowsWindow) {
    auto d = launch();
    // Written after the launch, so their removal can only come from the session change.
    fake.preferences.set("vesk.mac.seenSessions", platform::Dictionary{{{"a", "1|x"}}});
    fake.preferences.set("vesk.mac.seenMessageID", platform::Dictionary{{{"a", 3}}});
    shell.window.orderOut();
    fake.center.post(veskSessionChanged);
    EXPECT_FALSE(fake.preferences.has("vesk.mac.seenSessions"));
    EXPECT_FALSE(fake.preferences.has("vesk.mac.seenMessageID"));
    EXPECT_TRUE(shell.window.visible);
}

TEST_F(AppDelegateTest, WatcherReportsRaiseUnseenAndTheBadge) {
    auto d = launch();
    sendToBackground();
    EXPECT_FALSE(d->watcher().isWindowFront());
    // The delegate has hooked itself into the watcher's callbacks. Reports add up, 2 + 0 + 1 = 3,
    // and showing the window clears the badge.
    d->watcher().onNotified(2);
    d->watcher().onNotified(0);
    d->watcher().onNotified(1);
    EXPECT_EQ(d->unseen(), 3);
    EXPECT_EQ(fake.badge.badge, "3");
    d->showWindow();
    EXPECT_TRUE(d->watcher().isWindowFront());
    EXPECT_EQ(fake.badge.badge, std::nullopt);
}

TEST_F(AppDelegateTest, OpenHelpOpensTheBaseURL) {
    {
        auto d = launch();
        d->openHelp();
        EXPECT_EQ(shell.opened, std::vector<std::string>{"https://vesk.ai"});
    }
    // Changed between launches, because the next delegate comes with a new server and config. The
    // address is opened just as configured, with no help path added.
    fake.bundle.values["VeskBaseURL"] = "http://127.0.0.1:8765/help";
    fakes::FakeAppShell second;
    auto d = make(second);
    d->startUp();
    d->openHelp();
    EXPECT_EQ(second.opened, std::vector<std::string>{"http://127.0.0.1:8765/help"});
}

}  // namespace
