// The desktop side of the real application under a virtual display with openbox: the Ask
// panel summoned by its hot key and answered by the stand-in, the show/hide key's fallback
// when the window manager holds Alt+Space, links handed to the running instance, the tray
// menu driven through a StatusNotifier host over D-Bus (and the status icon without one), the
// selection service and the autostart entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "base/Base64.h"
#include "support/AccessibleText.h"
#include "support/AppUnderTest.h"
#include "support/Artifacts.h"
#include "support/ChildProcess.h"
#include "support/DevService.h"
#include "support/Files.h"
#include "support/StatusNotifierHost.h"
#include "support/Tool.h"
#include "support/WaitFor.h"

using namespace zuroru;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

class DesktopUIGuiTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "needs the headless session of scripts/test";
    }
    static void key(const std::string& keys) {
        commandOutput({"xdotool", "key", "--clearmodifiers", keys});
    }
    // A list the application stores as data (base64 of its JSON) holds `text`.
    static bool storedListHas(AppUnderTest& app, const std::string& key, const std::string& text) {
        auto prefs = app.preferences();
        if (!prefs.is_object() || !prefs.contains(key)) return false;
        const auto& stored = prefs[key];
        if (!stored.contains("data") || !stored["data"].is_string()) return false;
        auto list = base::base64Decode(stored["data"].get<std::string>());
        return list && list->find(text) != std::string::npos;
    }
    static bool answered(AppUnderTest& app, const std::string& text) {
        return storedListHas(app, "vesk.mac.recentAnswers", text);
    }
    // The main window shows before the hot keys and the tray are installed.
    static bool ready(AppUnderTest& app) {
        return waitFor([&] { return logged(app, "ZuroRU: desktop ready"); }, 60s);
    }
    static bool logged(AppUnderTest& app, const std::string& text) {
        return app.process().output().find(text) != std::string::npos;
    }
    static int run(const std::vector<std::string>& argv,
                   const std::map<std::string, std::optional<std::string>>& env = {}) {
        ChildProcess child(ChildSpec{argv, env, "", ""});
        return child.waitExit(60s).value_or(-1);
    }
};

TEST_F(DesktopUIGuiTest, AskHotKeyOpensThePanelAndTheAnswerArrives) {
    DevService service;
    service.configureJobs({{"reply", "**Four.**"}, {"delay_ms", 0}});
    AppUnderTest app(service);
    ASSERT_EQ(app.storeToken(service.newToken()), "");
    app.start();
    ASSERT_TRUE(waitFor([&] { return !app.visibleWindow("Vesk AI").empty(); }, 60s));
    ASSERT_TRUE(ready(app)) << app.process().output();

    key("super+alt+k");
    ASSERT_TRUE(waitFor([&] { return !app.visibleWindow("Ask Vesk").empty(); }, 30s))
        << app.process().output();
    commandOutput({"xdotool", "type", "--delay", "5", "What is 2+2?"});
    key("Return");
    ASSERT_TRUE(waitFor([&] { return answered(app, "**Four.**"); }, 60s)) << app.process().output();
    auto posted = service.waitForRequest("route=/chat&method=POST", 10s);
    EXPECT_NE(posted.dump().find("What is 2+2?"), std::string::npos) << posted.dump();
    screenshot("ask-panel-answer");

    key("Escape");
    EXPECT_TRUE(waitFor([&] { return app.visibleWindow("Ask Vesk").empty(); }, 30s));
    key("super+alt+k");
    EXPECT_TRUE(waitFor([&] { return !app.visibleWindow("Ask Vesk").empty(); }, 30s))
        << "the panel is reused and comes back";
}

TEST_F(DesktopUIGuiTest, TheAskPanelResizesWithinItsAnswerAreasLimits) {
    DevService service;
    service.configureJobs({{"reply", "Short."}, {"delay_ms", 0}});
    AppUnderTest app(service);
    ASSERT_EQ(app.storeToken(service.newToken()), "");
    app.start();
    ASSERT_TRUE(waitFor([&] { return !app.visibleWindow("Vesk AI").empty(); }, 60s));
    ASSERT_TRUE(ready(app)) << app.process().output();
    key("super+alt+k");
    ASSERT_TRUE(waitFor([&] { return !app.visibleWindow("Ask Vesk").empty(); }, 30s));
    const std::string panel = app.visibleWindow("Ask Vesk");
    auto size = [&panel] {
        std::string geometry = commandOutput({"xdotool", "getwindowgeometry", "--shell", panel});
        auto value = [&geometry](const std::string& name) {
            size_t at = geometry.find(name + "=");
            return at == std::string::npos ? -1 : std::stoi(geometry.substr(at + name.size() + 1));
        };
        return std::make_pair(value("WIDTH"), value("HEIGHT"));
    };
    const auto empty = size();
    commandOutput({"xdotool", "type", "--delay", "5", "Hello"});
    key("Return");
    ASSERT_TRUE(waitFor([&] { return answered(app, "Short."); }, 60s));
    // A one-line answer: the answer area at its smallest, so the panel is as short as it gets.
    ASSERT_TRUE(waitFor([&] { return size().second > empty.second; }, 10s));
    // The answer's last updates may still resize it (on a loaded machine they come apart):
    // the height it keeps for a whole second is the one a person would see.
    auto last = size();
    int same = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            const auto now = size();
            same = now == last ? same + 1 : 0;
            last = now;
            return same >= 10;
        },
        30s, 100ms));
    const auto shown = last;
    EXPECT_EQ(empty.first, 600);
    EXPECT_EQ(shown.first, 600);

    commandOutput({"xdotool", "windowsize", panel, "900", std::to_string(shown.second + 150)});
    EXPECT_TRUE(waitFor([&] { return size().second == shown.second + 150; }, 10s)) << size().second;
    EXPECT_EQ(size().first, 600) << "the width stays";
    // The answer area grows to 380 at most (from its smallest, 40), and shrinks no further.
    commandOutput({"xdotool", "windowsize", panel, "600", "3000"});
    EXPECT_TRUE(waitFor([&] { return size().second == shown.second + 340; }, 10s)) << size().second;
    commandOutput({"xdotool", "windowsize", panel, "600", "10"});
    EXPECT_TRUE(waitFor([&] { return size().second == shown.second; }, 10s)) << size().second;
    screenshot("ask-panel-resized");
}

TEST_F(DesktopUIGuiTest, ShowHideKeyFallsBackWhenTheWindowManagerHoldsAltSpace) {
    DevService service;
    AppUnderTest app(service);
    app.start();
    ASSERT_TRUE(waitFor([&] { return !app.visibleWindow("Vesk AI").empty(); }, 60s));
    ASSERT_TRUE(ready(app)) << app.process().output();
    // openbox's own configuration grabs Alt+Space for its window menu.
    ASSERT_TRUE(
        waitFor([&] { return logged(app, "hot key <Alt>space could not be grabbed"); }, 30s))
        << app.process().output();
    commandOutput({"xdotool", "windowactivate", "--sync", app.visibleWindow("Vesk AI")});
    key("ctrl+alt+space");
    EXPECT_TRUE(waitFor([&] { return app.visibleWindow("Vesk AI").empty(); }, 30s))
        << "the fallback key hides the window that is in front";
    key("ctrl+alt+space");
    EXPECT_TRUE(waitFor([&] { return !app.visibleWindow("Vesk AI").empty(); }, 30s));
}

TEST_F(DesktopUIGuiTest, LinkFromGioOpenPrefillsTheRunningInstancesPanel) {
    DevService service;
    service.configureJobs({{"reply", "ok"}, {"delay_ms", 0}});
    AppUnderTest app(service);
    ASSERT_EQ(app.storeToken(service.newToken()), "");
    // The application as this HOME's handler of zuroru: links.
    auto env = app.env();
    {
        std::filesystem::create_directories(app.home() / ".local/share/applications");
        std::ofstream desktop(app.home() / ".local/share/applications/zuroru-under-test.desktop");
        desktop << "[Desktop Entry]\nType=Application\nName=ZuroRU under test\nExec="
                << ZURORU_BUILD_DIR << "/zuroru %u\nMimeType=x-scheme-handler/zuroru;\n";
        std::ofstream mime(app.home() / ".config/mimeapps.list");
        mime << "[Default Applications]\nx-scheme-handler/zuroru=zuroru-under-test.desktop\n";
    }
    app.start();
    ASSERT_TRUE(waitFor([&] { return !app.visibleWindow("Vesk AI").empty(); }, 60s));
    ASSERT_TRUE(ready(app)) << app.process().output();

    EXPECT_EQ(run({"gio", "open", "zuroru://ask?q=two%20words&send=1"}, env), 0);
    ASSERT_TRUE(waitFor([&] { return !app.visibleWindow("Ask Vesk").empty(); }, 30s))
        << app.process().output();
    EXPECT_TRUE(waitFor(
        [&] { return logged(app, "ZuroRU: ignored send= on a veskai://ask link (prefill only)"); },
        10s));
    // A link never sends by itself: the one question posted comes after the user's Return
    // (a send the link started could reach the stand-in before it or after it).
    const nlohmann::json seen = service.requests();
    const uint64_t beforeReturn = seen.empty() ? 0 : seen.back()["seq"].get<uint64_t>();
    key("Return");  // the user confirms the prefilled question
    auto posted = service.waitForRequest(
        "route=/chat&method=POST&since=" + std::to_string(beforeReturn), 30s);
    ASSERT_FALSE(posted.is_null()) << "no question was posted after the Return\n"
                                   << app.process().output();
    const auto body = nlohmann::json::parse(posted.value("body", ""), nullptr, false);
    EXPECT_NE(posted.dump().find("two words"), std::string::npos) << posted.dump();
    EXPECT_EQ(body.is_object() ? body.value("via", "") : "", "hotkey")
        << "not the panel's own send: " << posted.dump();
    EXPECT_EQ(service.requests("route=/chat&method=POST").size(), 1u)
        << service.requests("route=/chat&method=POST").dump();
}

TEST_F(DesktopUIGuiTest, TrayMenuItemsFireThroughTheStatusNotifierHost) {
    StatusNotifierHost host;
    ASSERT_TRUE(host.owned()) << "another StatusNotifier watcher owns the name";
    DevService service;
    AppUnderTest app(service);
    // As in a Wayland session (the application still runs through the X display).
    app.start({{"WAYLAND_DISPLAY", "wayland-zuroru-absent"}});
    ASSERT_TRUE(waitFor([&] { return !host.items().empty(); }, 60s)) << app.process().output();

    std::optional<StatusNotifierHost::MenuEntry> menu;
    ASSERT_TRUE(waitFor(
        [&] {
            menu = host.menu();
            return menu && StatusNotifierHost::find(*menu, "Quit Vesk AI");
        },
        30s));
    EXPECT_TRUE(StatusNotifierHost::find(*menu, "No answers yet — press Alt+Super+K to ask"));
    auto* allow = StatusNotifierHost::find(*menu, "Allow Vesk to act on this computer");
    ASSERT_TRUE(allow);
    EXPECT_EQ(allow->toggleState, 0);
    ASSERT_TRUE(host.click(allow->id));
    ASSERT_TRUE(waitFor(
        [&] {
            auto prefs = app.preferences();
            return prefs.is_object() && prefs.contains("vesk.mac.allowActions") &&
                   prefs["vesk.mac.allowActions"].value("bool", false) &&
                   storedListHas(app, "vesk.mac.commandLog",
                                 "You allowed Vesk to act on this computer");
        },
        30s))
        << app.process().output();
    ASSERT_TRUE(waitFor(
        [&] {
            menu = host.menu();
            auto* a = menu ? StatusNotifierHost::find(*menu, "Allow Vesk to act on this computer")
                           : nullptr;
            return a && a->toggleState == 1;
        },
        30s));

    auto* settings = StatusNotifierHost::find(*menu, "Settings…");
    ASSERT_TRUE(settings);
    ASSERT_TRUE(host.click(settings->id));
    EXPECT_TRUE(waitFor([&] { return !app.visibleWindow("Vesk AI Settings").empty(); }, 30s));
    EXPECT_TRUE(waitFor(
        [&] {
            return showsText(app.process().pid(), "Wayland session: running through XWayland.");
        },
        30s))
        << "the settings window says what needs an X11 session";
    screenshot("settings-window");
    // Its controls take effect at once: launch at login (turned on by the first run) goes off.
    const std::string autostart = app.home() / (".config/autostart/" + app.appID() + ".desktop");
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(autostart); }, 30s));
    ASSERT_TRUE(pressNamed(app.process().pid(), "Launch Vesk AI at login"));
    EXPECT_TRUE(
        waitFor([&] { return readFile(autostart).find("Hidden=true") != std::string::npos; }, 30s))
        << readFile(autostart);

    // The secondary activation (middle click) toggles the main window.
    ASSERT_TRUE(waitFor([&] { return !app.visibleWindow("Vesk AI").empty(); }, 30s));
    ASSERT_TRUE(host.secondaryActivate());
    EXPECT_TRUE(waitFor([&] { return app.visibleWindow("Vesk AI").empty(); }, 30s));
}

TEST_F(DesktopUIGuiTest, WithoutAHostTheTrayIsAStatusIcon) {
    DevService service;
    AppUnderTest app(service);
    app.start();
    EXPECT_TRUE(waitFor(
        [&] { return logged(app, "no StatusNotifier host; tray item shown as a status icon"); },
        60s))
        << app.process().output();
}

TEST_F(DesktopUIGuiTest, SendSelectionAsksAboutTheSelectedText) {
    DevService service;
    service.configureJobs({{"reply", "Selected."}, {"delay_ms", 0}});
    AppUnderTest app(service);
    ASSERT_EQ(app.storeToken(service.newToken()), "");
    app.start();
    ASSERT_TRUE(waitFor([&] { return !app.visibleWindow("Vesk AI").empty(); }, 60s));
    ASSERT_TRUE(ready(app)) << app.process().output();

    // Nothing selected, while the clipboard holds something copied on purpose: never sent.
    run({"sh", "-c",
         "printf '' | xclip -selection primary; printf 'hunter2' | xclip -selection clipboard"});
    auto empty = app.runCommand({"send-selection"});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.err, "No text was selected.\n");

    run({"sh", "-c", "printf '\\n  what is selected \\n' | xclip -selection primary"});
    auto sent = app.runCommand({"send-selection"});
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    EXPECT_TRUE(waitFor([&] { return !app.visibleWindow("Ask Vesk").empty(); }, 30s));
    EXPECT_TRUE(waitFor([&] { return answered(app, "Selected."); }, 60s));
    auto posted = service.waitForRequest("route=/chat&method=POST", 10s);
    EXPECT_NE(posted.dump().find("what is selected\\\""), std::string::npos) << posted.dump();

    // The same through the application's D-Bus action.
    run({"sh", "-c", "printf 'second selection' | xclip -selection primary"});
    EXPECT_EQ(run({"gapplication", "action", app.appID(), "sendToVesk"}), 0);
    EXPECT_TRUE(waitFor([&] { return answered(app, "second selection"); }, 60s));
}

TEST_F(DesktopUIGuiTest, FirstRunWritesAValidAutostartEntry) {
    DevService service;
    AppUnderTest app(service);
    app.start();
    std::string entry = app.home() / (".config/autostart/" + app.appID() + ".desktop");
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(entry); }, 60s))
        << app.process().output();
    EXPECT_EQ(run({"desktop-file-validate", entry}), 0) << readFile(entry);
    EXPECT_NE(readFile(entry).find("Hidden=false"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(
        app.home() / (".local/share/" + app.appID() + "/login-item-auto-enabled")));
    EXPECT_EQ(
        run({"desktop-file-validate", std::string(ZURORU_BUILD_DIR) + "/ai.vesk.zuroru.desktop"}),
        0);
}

}  // namespace

TEST_F(DesktopUIGuiTest, MainMenuItemsAndKeysReachTheApplicationsActions) {
    DevService service;
    AppUnderTest app(service);
    app.start();
    ASSERT_TRUE(waitFor([&] { return !app.visibleWindow("Vesk AI").empty(); }, 60s));
    ASSERT_TRUE(ready(app)) << app.process().output();
    std::string path = "/" + app.appID();
    std::replace(path.begin(), path.end(), '.', '/');
    const std::string actions =
        commandOutput({"gdbus", "call", "--session", "--dest", app.appID(), "--object-path", path,
                       "--method", "org.gtk.Actions.List"});
    for (const char* name : {"quit", "settings", "toggle-voice-full-screen", "sendToVesk"})
        EXPECT_NE(actions.find(name), std::string::npos) << name << " in\n" << actions;

    // The check item turns the stored choice off and on again (it starts on).
    const pid_t pid = app.process().pid();
    auto voiceFullScreen = [&]() -> std::optional<bool> {
        auto prefs = app.preferences();
        if (!prefs.is_object() || !prefs.contains("vesk.mac.voiceFullScreen")) return std::nullopt;
        return prefs["vesk.mac.voiceFullScreen"].value("bool", true);
    };
    ASSERT_TRUE(pressNamed(pid, "Full Screen in Voice Mode"));
    EXPECT_TRUE(waitFor([&] { return voiceFullScreen() == false; }, 30s));
    ASSERT_TRUE(pressNamed(pid, "Full Screen in Voice Mode"));
    EXPECT_TRUE(waitFor([&] { return voiceFullScreen() == true; }, 30s));

    // The settings item's key, pressed in the main window.
    commandOutput({"xdotool", "windowactivate", "--sync", app.visibleWindow("Vesk AI")});
    key("ctrl+comma");
    EXPECT_TRUE(waitFor([&] { return !app.visibleWindow("Vesk AI Settings").empty(); }, 30s))
        << app.process().output();
}
