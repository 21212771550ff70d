// The tray item of the real application with a real panel (xfce4-panel's notification area)
// and with the tests' own StatusNotifier host: it rests while idle, its exported menu follows
// what it shows without being opened, it finds a host that comes after it, its desktop-apps
// submenu sets the input mode, and the "menu" link shows a menu beside an exported one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/AccessibleText.h"
#include "support/AppUnderTest.h"
#include "support/DevService.h"
#include "support/StatusNotifierHost.h"
#include "support/StatusNotifierItems.h"
#include "support/WaitFor.h"
#include "support/XfcePanel.h"

using namespace zuroru;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

class TrayGuiTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "needs the headless session of scripts/test";
    }
    static bool logged(AppUnderTest& app, const std::string& text, size_t times = 1) {
        const std::string out = app.process().output();
        size_t found = 0;
        for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
            ++found;
        return found >= times;
    }
    static bool ready(AppUnderTest& app) {
        return waitFor([&] { return logged(app, "ZuroRU: desktop ready"); }, 60s);
    }
    // The application's item among the watcher's, found by its menu (read without telling it).
    static std::optional<std::string> ourItem() {
        for (const auto& item : watchedItems())
            if (auto menu = itemMenu(item, false); menu && findEntry(*menu, "Quit Vesk AI"))
                return item;
        return std::nullopt;
    }
    // CPU time the process used so far (user and system), in clock ticks.
    static long cpuTicks(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; fields >> field; ++i) {  // field 3 is the state
            if (i == 14) utime = std::stol(field);
            if (i == 15) {
                stime = std::stol(field);
                break;
            }
        }
        return utime + stime;
    }
    static int64_t lastSeq(DevService& service) {
        auto all = service.requests();
        return all.empty() ? 0 : all.back()["seq"].get<int64_t>();
    }
    static size_t jobsRequestsSince(DevService& service, int64_t seq) {
        return service.requests("route=/jobs&since=" + std::to_string(seq)).size();
    }
};

TEST_F(TrayGuiTest, WithARealPanelTheTrayRestsWhileIdleAndItsMenuFollowsASignOut) {
    XfcePanel panel;
    ASSERT_TRUE(panel.watching()) << panel.process().output();
    DevService service;
    AppUnderTest app(service);
    ASSERT_EQ(app.storeToken(service.newToken()), "");
    app.start();
    ASSERT_TRUE(ready(app)) << app.process().output();
    std::optional<std::string> item;
    ASSERT_TRUE(waitFor([&] { return (item = ourItem()).has_value(); }, 60s))
        << app.process().output() << panel.process().output();

    // The exported menu follows the state without being opened: the device agent connects.
    std::optional<MenuEntry> menu;
    auto menuShows = [&](const std::string& prefix) {
        menu = itemMenu(*item, false);
        if (!menu) return false;
        std::function<bool(const MenuEntry&)> has = [&](const MenuEntry& e) {
            if (e.label.rfind(prefix, 0) == 0) return true;
            for (const auto& c : e.children)
                if (has(c)) return true;
            return false;
        };
        return has(*menu);
    };
    ASSERT_TRUE(waitFor([&] { return menuShows("Device: Connected"); }, 60s))
        << app.process().output();
    EXPECT_FALSE(findEntry(*menu, "Connect with a setup code…")) << "signed in";

    // Idle with the panel showing the item: a handful of jobs requests at most, and the
    // application's CPU near zero. (The loop this guards against made thousands a second.)
    const int64_t seq = lastSeq(service);
    const long ticks = cpuTicks(app.process().pid());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(waitFor([&] { return jobsRequestsSince(service, seq) > 5; }, 8s))
        << jobsRequestsSince(service, seq) << " jobs requests while idle";
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = double(cpuTicks(app.process().pid()) - ticks) / sysconf(_SC_CLK_TCK);
    EXPECT_LT(cpu, 0.2 * elapsed) << cpu << " s of CPU in " << elapsed << " s";

    // A panel about to show the menu refreshes the count once.
    const int64_t shownSeq = lastSeq(service);
    ASSERT_TRUE(itemMenu(*item, true));
    EXPECT_TRUE(waitFor([&] { return menuShows("Vesk's jobs: 0 running"); }, 30s))
        << app.process().output();
    EXPECT_LE(jobsRequestsSince(service, shownSeq), 2u);

    // Signing out in the settings: "Connect with a setup code…" comes to the exported menu.
    const MenuEntry* settings = findEntry(*menu, "Settings…");
    ASSERT_TRUE(settings);
    ASSERT_TRUE(clickItemMenu(*item, settings->id));
    ASSERT_TRUE(waitFor([&] { return !app.visibleWindow("Vesk AI Settings").empty(); }, 30s));
    ASSERT_TRUE(waitFor([&] { return pressNamed(app.process().pid(), "Sign out"); }, 30s));
    EXPECT_TRUE(waitFor([&] { return menuShows("Connect with a setup code…"); }, 30s))
        << app.process().output();
}

TEST_F(TrayGuiTest, AHostThatComesLaterGetsTheItemAndOneThatGoesLeavesTheStatusIcon) {
    DevService service;
    AppUnderTest app(service);
    app.start();
    ASSERT_TRUE(waitFor([&] { return logged(app, "tray item shown as a status icon"); }, 60s))
        << app.process().output();

    std::optional<StatusNotifierHost> host;
    host.emplace();
    ASSERT_TRUE(host->owned()) << "another StatusNotifier watcher owns the name";
    ASSERT_TRUE(waitFor([&] { return !host->items().empty(); }, 30s)) << app.process().output();
    std::optional<MenuEntry> menu;
    EXPECT_TRUE(
        waitFor([&] { return (menu = host->menu()) && findEntry(*menu, "Quit Vesk AI"); }, 30s));

    host.reset();
    EXPECT_TRUE(waitFor([&] { return logged(app, "tray item shown as a status icon", 2); }, 30s))
        << app.process().output();

    // And back again, with a new item.
    host.emplace();
    ASSERT_TRUE(host->owned());
    EXPECT_TRUE(waitFor([&] { return !host->items().empty(); }, 30s)) << app.process().output();
    EXPECT_TRUE(
        waitFor([&] { return (menu = host->menu()) && findEntry(*menu, "Quit Vesk AI"); }, 30s));
}

TEST_F(TrayGuiTest, TheDesktopAppsSubmenuShowsTheLibraryAndSwitchesTheInputMode) {
    StatusNotifierHost host;
    ASSERT_TRUE(host.owned()) << "another StatusNotifier watcher owns the name";
    DevService service;
    AppUnderTest app(service);
    // The library is where the host reads it: under the data folder the environment names.
    app.start({{"XDG_DATA_HOME", std::string(app.home() / "data")}});
    ASSERT_TRUE(waitFor([&] { return !host.items().empty(); }, 60s)) << app.process().output();

    std::optional<MenuEntry> menu;
    const MenuEntry* apps = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            menu = host.menu();
            return menu && (apps = findEntry(*menu, "Desktop Apps in Vesk"));
        },
        30s))
        << app.process().output();
    EXPECT_TRUE(findEntry(*apps, "Library: ~/data/Vesk AI/Apps"));
    const MenuEntry* mode = findEntry(*apps, "Use apps without leaving Vesk");
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->toggleState, 1) << "inside is the host's default";

    ASSERT_TRUE(host.click(mode->id));
    EXPECT_TRUE(waitFor(
        [&] {
            auto prefs = app.preferences();
            return prefs.is_object() && prefs.contains("VeskMacInputMode") &&
                   prefs["VeskMacInputMode"].value("string", "") == "front";
        },
        30s))
        << app.process().output();
    EXPECT_TRUE(waitFor(
        [&] {
            menu = host.menu();
            auto* m = menu ? findEntry(*menu, "Use apps without leaving Vesk") : nullptr;
            return m && m->toggleState == 0;
        },
        30s));
}

TEST_F(TrayGuiTest, TheMenuLinkBesideAnExportedMenuShowsACopyAtThePointer) {
    StatusNotifierHost host;
    ASSERT_TRUE(host.owned()) << "another StatusNotifier watcher owns the name";
    DevService service;
    AppUnderTest app(service);
    app.start();
    ASSERT_TRUE(waitFor([&] { return !host.items().empty(); }, 60s)) << app.process().output();
    ASSERT_TRUE(ready(app)) << app.process().output();
    // Only the tray's menu says this (the main window's menu bar does not).
    const std::string trayText = "Recent answers";
    EXPECT_FALSE(showsText(app.process().pid(), trayText)) << "no menu shown yet";

    auto run = app.runCommand({"zuroru://menu"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(waitFor([&] { return showsText(app.process().pid(), trayText); }, 30s))
        << app.process().output();
}

}  // namespace
