#include <gtest/gtest.h>

#include "base/ManualMainQueue.h"
#include "core/NotificationNames.h"
#include "core/VeskState.h"
#include "desktopapps/DesktopAppConsent.h"
#include "fakes/FakeDesktop.h"
#include "fakes/FakeMacApps.h"
#include "fakes/FakePlatform.h"
#include "fakes/MenubarRig.h"
#include "menus/HotKeyCenter.h"
#include "menus/LoginItem.h"
#include "menus/SettingsModel.h"

using namespace zuroru;
using Status = platform::LoginItems::Status;

namespace {
struct SettingsModelTest : testing::Test, fakes::MenubarRig {
    base::NotificationCenter& notifications = platform.center;  // the hot keys' too
    bool token = false;
    int signOuts = 0;

    // `desktopApps`: the consent whose allowed apps the form lists (none: no such section).
    std::unique_ptr<SettingsModel> make(DesktopAppConsent* desktopApps = nullptr) {
        SettingsModel::Services s{.hotKeys = hotKeys,
                                  .loginItem = loginItem,
                                  .state = state,
                                  .prefs = platform.preferences,
                                  .notifier = platform.notifier,
                                  .notifications = notifications,
                                  .words = linuxWords(),
                                  .displayName = "Vesk AI",
                                  .notifyKey = "vesk.mac.notify",
                                  .notifyEnabled = [] { return true; },
                                  .signedIn = [this] { return token; },
                                  .signOut =
                                      [this] {
                                          ++signOuts;
                                          token = false;
                                      },
                                  .promptForCode = nullptr,
                                  .signIn = nullptr,
                                  .desktopApps = desktopApps};
        return std::make_unique<SettingsModel>(s);
    }
};
}  // namespace

TEST_F(SettingsModelTest, HotKeyPickerWritesAndShowsTheNote) {
    auto m = make();
    EXPECT_EQ(m->hotKey, "opt-space");
    auto choices = m->hotKeyChoices();
    ASSERT_EQ(choices.size(), 7u);
    EXPECT_EQ(choices[0], std::make_pair(std::string("opt-space"), std::string("Alt+Space")));
    EXPECT_EQ(choices[6], std::make_pair(std::string("off"), std::string("Off")));
    keys.taken.insert({platform::HotKeys::space, platform::HotKeys::control});
    m->setHotKey("ctrl-space");
    EXPECT_EQ(platform.preferences.string("vesk.hotkey"), "ctrl-space");
    EXPECT_NE(m->hotKeyNote.find("Ctrl+Space could not be registered on this computer"),
              std::string::npos);
    m->setHotKey("off");
    EXPECT_EQ(m->hotKeyNote, "");
    EXPECT_FALSE(keys.registered.contains(1));
}

TEST_F(SettingsModelTest, ShowsTheKeysTheDesktopChoseAndFollowsItsChanges) {
    hotKeys.applySaved();
    hotKeys.registerAsk();
    auto m = make();
    int refreshed = 0;
    m->onChange = [&] { ++refreshed; };
    EXPECT_EQ(m->desktopKeyNote(), "") << "the preset decides the key";
    keys.desktopChose(1, "Super+V");
    keys.desktopChose(2, "Super+K");
    EXPECT_EQ(refreshed, 0) << "told through the main queue";
    platform.mainQueue.drain();
    EXPECT_EQ(refreshed, 2);
    EXPECT_EQ(m->desktopKeyNote(), "Your desktop's key for it: Super+V.");
    EXPECT_EQ(m->askFootnote().rfind("Ask Vesk: Super+K. Every", 0), 0u) << m->askFootnote();
    m->setHotKey("off");
    EXPECT_EQ(m->desktopKeyNote(), "");
}

TEST_F(SettingsModelTest, LaunchAtLoginFollowsTheRealState) {
    loginItems.current = Status::requiresApproval;
    auto m = make();
    EXPECT_EQ(m->loginNote, "Waiting for approval in the desktop's autostart settings.");
    loginItems.current = Status::notRegistered;
    loginItems.error = "cannot write";
    m = make();
    m->setLaunchAtLogin(true);
    EXPECT_EQ(m->loginNote, "cannot write");
    EXPECT_FALSE(m->launchAtLogin);
    loginItems.error.reset();
    m->setLaunchAtLogin(true);
    EXPECT_TRUE(m->launchAtLogin);
    EXPECT_EQ(m->loginNote, "");
}

TEST_F(SettingsModelTest, OpenLoginItemsOnlyWithAPlaceToOpen) {
    for (bool place : {true, false}) {
        loginItems.settingsPlace = place;
        loginItems.settingsOpened = 0;
        auto m = make();
        EXPECT_EQ(m->offersLoginItems, place);
        m->openLoginItems();
        EXPECT_EQ(loginItems.settingsOpened, place ? 1 : 0);
    }
}

TEST_F(SettingsModelTest, SwitchesWriteTheirPreferences) {
    auto m = make();
    m->setNotify(false);
    EXPECT_EQ(platform.preferences.boolean("vesk.mac.notify"), false);
    EXPECT_EQ(platform.notifier.permissionRequests, 0);
    m->setNotify(true);
    EXPECT_EQ(platform.preferences.boolean("vesk.notificationsAsked"), true);
    EXPECT_EQ(platform.notifier.permissionRequests, 1);
    m->setAllowActions(true);
    EXPECT_TRUE(state.allowActions());
    EXPECT_TRUE(state.log().empty());  // no log line from the settings
    EXPECT_EQ(m->allowTitle(), "Allow Vesk to act on this computer");
    EXPECT_EQ(m->launchTitle(), "Launch Vesk AI at login");
}

TEST_F(SettingsModelTest, AccountFollowsTheNotificationsAndFootnote) {
    auto m = make();
    EXPECT_EQ(m->accountText(), "Not signed in");
    token = true;
    notifications.post(veskAuthChanged);
    EXPECT_EQ(m->accountText(), "Signed in");
    m->signOut();
    EXPECT_EQ(signOuts, 1);
    EXPECT_FALSE(m->signedIn);
    EXPECT_EQ(m->askFootnote().rfind("Ask Vesk: Alt+Super+K (could not be registered). Every", 0),
              0u);
    hotKeys.registerAsk();
    EXPECT_EQ(m->askFootnote().rfind("Ask Vesk: Alt+Super+K. Every", 0), 0u);
}

TEST_F(SettingsModelTest, ListsTheAllowedDesktopAppsAndTakesOneBack) {
    base::ManualMainQueue main;
    fakes::FakeConsentAsker asker;
    AppGrants grants(platform.preferences);
    DesktopAppConsent consent({grants, asker, main, notifications});
    grants.record({"calc", "Calculator", platform::AppAccess::use, ""}, "");
    grants.record({"viewer", "", platform::AppAccess::see, ""}, "");
    auto m = make();
    EXPECT_TRUE(m->allowedApps.empty());  // a form without the consent lists nothing

    auto made = make(&consent);
    SettingsModel& form = *made;
    int changes = 0;
    form.onChange = [&] { ++changes; };
    using Allowed = SettingsModel::AllowedApp;
    EXPECT_EQ(form.allowedApps, (std::vector<Allowed>{{"calc", "Calculator (see and use)"},
                                                      {"viewer", "viewer (see)"}}));
    form.removeAllowedApp("calc");
    EXPECT_EQ(form.allowedApps, (std::vector<Allowed>{{"viewer", "viewer (see)"}}));
    EXPECT_FALSE(grants.allows("calc", platform::AppAccess::see));
    EXPECT_EQ(changes, 1);
}
