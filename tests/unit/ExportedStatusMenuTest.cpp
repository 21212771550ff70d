// The tray menu a StatusNotifier host shows: kept current as what it shows changes, refreshed
// only when the host is about to show it; and the desktop-apps submenu's library line.
#include <gtest/gtest.h>

#include "core/NotificationNames.h"
#include "fakes/MenubarRig.h"
#include "menus/ExportedStatusMenu.h"

using namespace zuroru;

namespace {

const MenuItem* find(const std::vector<MenuItem>& items, const std::string& title) {
    for (const auto& i : items) {
        if (i.title == title) return &i;
        if (auto* inner = find(i.submenu, title)) return inner;
    }
    return nullptr;
}

// The hot-key submenu's item for a preset (found by its id: titles name keys).
const MenuItem* preset(const std::vector<MenuItem>& items, const std::string& id) {
    for (const auto& i : items) {
        if (i.action == StatusMenu::pickHotKey && i.argument == id) return &i;
        if (auto* inner = preset(i.submenu, id)) return inner;
    }
    return nullptr;
}

class FakeDesktopApps : public DesktopAppsHost {
  public:
    bool screenCaptureAllowed() const override { return true; }
    bool accessibilityAllowed() const override { return true; }
    bool inputModeInside() const override { return inside; }
    void setInputModeInside(bool value) override { inside = value; }
    bool requestPermissions() override { return false; }
    bool inside = true;
};

struct ExportedStatusMenuTest : testing::Test, fakes::MenubarRig {
    std::vector<std::function<void(std::stop_token)>> background;
    int jobsAsked = 0, appsAsked = 0;
    std::optional<int64_t> serverJobs = 4;
    bool signedIn = false;
    FakeDesktopApps desktopApps;
    base::NotificationCenter notifications;
    std::unique_ptr<StatusItemController> controller;
    std::unique_ptr<ExportedStatusMenu> menu;
    std::vector<std::vector<MenuItem>> shown;

    void SetUp() override {
        StatusItemController::Services s{
            .state = state,
            .hotKeys = hotKeys,
            .loginItem = loginItem,
            .mainQueue = platform.mainQueue,
            .words = linuxWords(),
            .displayName = "Vesk AI",
            .signedIn = [this] { return signedIn; },
            .runInBackground = [this](auto work) { background.push_back(work); },
            .runningServerJobs =
                [this](std::stop_token) {
                    ++jobsAsked;
                    return serverJobs;
                },
            .listDesktopApps =
                [this](std::stop_token) {
                    ++appsAsked;
                    return nlohmann::json{{"vesk", nlohmann::json::array()}};
                },
            .desktopApps = &desktopApps};
        controller = std::make_unique<StatusItemController>(s, StatusItemController::Actions{});
        menu = std::make_unique<ExportedStatusMenu>(
            ExportedStatusMenu::Services{*controller, state, hotKeys, loginItem, notifications,
                                         platform.mainQueue},
            [this](const std::vector<MenuItem>& items) { shown.push_back(items); });
    }
    // Runs every refresh started and everything it posts, until nothing more is started.
    void settle() {
        for (int round = 0; round < 50 && (!background.empty() || platform.mainQueue.drain());
             ++round) {
            auto work = std::move(background);
            background.clear();
            for (auto& w : work) w({});
        }
        ASSERT_TRUE(background.empty()) << "the refreshes never rest";
    }
    const std::vector<MenuItem>& last() { return shown.back(); }
};

}  // namespace

TEST_F(ExportedStatusMenuTest, OnlyTheHostsAboutToShowRefreshesAndARefreshDoesNotRepeatItself) {
    ASSERT_EQ(shown.size(), 1u);  // shown once at once, nothing asked of the server
    settle();
    EXPECT_EQ(jobsAsked, 0);

    menu->aboutToShow();
    settle();
    EXPECT_EQ(jobsAsked, 1);
    EXPECT_EQ(appsAsked, 1);
    EXPECT_TRUE(find(last(), "Vesk's jobs: 4 running")) << "the new count is shown";

    // The same count again changes nothing, so nothing is rebuilt.
    size_t rebuilt = shown.size();
    menu->aboutToShow();
    settle();
    EXPECT_EQ(jobsAsked, 2);
    EXPECT_EQ(shown.size(), rebuilt + 1) << "only the about-to-show's own build";

    // A host that asks for every submenu at once starts one refresh of each.
    menu->aboutToShow();
    menu->aboutToShow();
    menu->aboutToShow();
    settle();
    EXPECT_EQ(jobsAsked, 3);
    EXPECT_EQ(appsAsked, 3);
}

TEST_F(ExportedStatusMenuTest, TheDesktopsKeysAreShownWhenItChangesThem) {
    hotKeys.applySaved();
    hotKeys.registerAsk();
    settle();
    keys.desktopChose(2, "Super+K");
    settle();
    EXPECT_TRUE(find(last(), "No answers yet — press Super+K to ask"));
    keys.desktopChose(1, "Super+V");
    settle();
    EXPECT_TRUE(find(last(), "Show/Hide Hotkey: Super+V"));
    EXPECT_EQ(jobsAsked + appsAsked, 0);
}

TEST_F(ExportedStatusMenuTest, StateChangesRebuildOnceAndStartNoRefresh) {
    size_t before = shown.size();
    state.addAnswer("What is 2+2?", "Four.", "hotkey");
    state.setDeviceStatus("Connected");
    state.adjustLocalJobs(1);
    EXPECT_EQ(shown.size(), before) << "rebuilt once the change is made, not before";
    settle();
    ASSERT_EQ(shown.size(), before + 1);
    EXPECT_TRUE(find(last(), "What is 2+2?"));
    EXPECT_TRUE(find(last(), "Device: Connected"));
    EXPECT_EQ(jobsAsked + appsAsked, 0);
}

TEST_F(ExportedStatusMenuTest, FollowsSignInLaunchAtLoginTheHotKeyAndChoicesInTheMenu) {
    EXPECT_TRUE(find(last(), "Connect with a setup code…"));
    signedIn = true;
    notifications.post(veskAuthChanged);
    settle();
    EXPECT_FALSE(find(last(), "Connect with a setup code…"));
    signedIn = false;
    notifications.post(veskSessionChanged);
    settle();
    EXPECT_TRUE(find(last(), "Connect with a setup code…"));

    EXPECT_FALSE(find(last(), "Launch at Login")->checked);
    loginItem.set(true);
    settle();
    EXPECT_TRUE(find(last(), "Launch at Login")->checked);

    EXPECT_FALSE(preset(last(), "ctrl-opt-k")->checked);
    hotKeys.choose("ctrl-opt-k");
    settle();
    EXPECT_TRUE(preset(last(), "ctrl-opt-k")->checked);

    // The input mode lives in a preference nobody announces: the choice itself rebuilds.
    const MenuItem mode = *find(last(), "Use apps without leaving Vesk");
    EXPECT_TRUE(mode.checked);
    menu->activate(mode);
    settle();
    EXPECT_FALSE(desktopApps.inside);
    EXPECT_FALSE(find(last(), "Use apps without leaving Vesk")->checked);
    EXPECT_EQ(jobsAsked + appsAsked, 0);

    // Gone with the menu: later changes reach nothing.
    menu.reset();
    loginItem.set(false);
    hotKeys.choose("off");
    state.setDeviceStatus("Offline");
    settle();
}

TEST(StatusMenuLibrary, TheLibraryLineShowsTheFolderTheHostReads) {
    const struct {
        std::string path, home, shown;
    } cases[] = {
        {"/home/ann/.local/share/Vesk AI/Apps", "/home/ann", "~/.local/share/Vesk AI/Apps"},
        {"/home/ann/data/Vesk AI/Apps", "/home/ann/", "~/data/Vesk AI/Apps"},
        {"/srv/data/Vesk AI/Apps", "/home/ann", "/srv/data/Vesk AI/Apps"},
        {"/home/anna/Vesk AI/Apps", "/home/ann", "/home/anna/Vesk AI/Apps"},
        {"/home/ann", "/home/ann", "~"},
        {"/data/Vesk AI/Apps", "/", "/data/Vesk AI/Apps"},
        {"/data/Vesk AI/Apps", "", "/data/Vesk AI/Apps"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusMenu::shownFolder(c.path, c.home), c.shown) << c.path << " in " << c.home;

    StatusMenu::DesktopApps d{{}, true, true, false, "~/data/Vesk AI/Apps"};
    EXPECT_TRUE(find(StatusMenu::desktopAppsItems(d, "Vesk AI", linuxWords()),
                     "Library: ~/data/Vesk AI/Apps"));
}
