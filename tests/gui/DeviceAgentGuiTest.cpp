// The device agent end to end: the real application, signed in to the stand-in service,
// registers, takes commands queued through the control API and posts their results.
#include <glib.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "linux/adapters/gtk/GtkKeyGuard.h"
#include "support/AppUnderTest.h"
#include "support/Artifacts.h"
#include "support/DevService.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/Tool.h"
#include "support/WaitFor.h"

using namespace zuroru;

using namespace testsupport;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

std::string displayName() {
    std::ifstream in(buildDir() + "/bundle.json");
    return json::parse(in).value("CFBundleDisplayName", "");
}

class DeviceAgentGuiTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "needs the headless session of scripts/test";
        app = std::make_unique<AppUnderTest>(service);
    }

    // Signs the application in, sets the allow-acting switch as stored by an earlier run, and
    // starts it; returns the device id it registered with.
    std::string startSignedIn(std::optional<bool> allow) {
        if (allow) app->writePreferences({{"vesk.mac.allowActions", {{"bool", *allow}}}});
        EXPECT_EQ(app->storeToken(service.newToken()), "");
        app->start();
        auto registered =
            service.control("GET", "/_dev/device/registrations?count=1&wait_ms=90000");
        if (registered["registrations"].empty()) {
            ADD_FAILURE() << "no registration\n" << app->process().output();
            return "";
        }
        return registered["registrations"][0]["device_id"];
    }

    // Queues the commands for the device and waits for all their results, by command id.
    std::map<std::string, json> run(const std::string& device, const json& commands) {
        size_t before = service.control("GET", "/_dev/device/results")["results"].size();
        service.control("POST", "/_dev/device/commands",
                        json{{"device", device}, {"commands", commands}});
        size_t want = before + commands.size();
        auto results = service.control("GET", "/_dev/device/results?count=" + std::to_string(want) +
                                                  "&wait_ms=120000")["results"];
        EXPECT_EQ(results.size(), want) << app->process().output();
        std::map<std::string, json> byID;
        for (auto& r : results) {
            r.erase("at_ms");
            r.erase("stand_in");
            byID[r.value("id", "")] = r;
        }
        return byID;
    }

    // The action log the application stored, newest first.
    std::vector<std::string> actionLog() {
        std::vector<std::string> lines;
        auto prefs = app->preferences();
        if (!prefs.is_object() || !prefs.contains("vesk.mac.commandLog")) return lines;
        gsize size = 0;
        guchar* bytes =
            g_base64_decode(prefs["vesk.mac.commandLog"]["data"].get<std::string>().c_str(), &size);
        auto log = json::parse(std::string(reinterpret_cast<char*>(bytes), size), nullptr, false);
        g_free(bytes);
        for (const auto& e : log) lines.push_back(e.value("text", ""));
        return lines;
    }

    DevService service;
    std::unique_ptr<AppUnderTest> app;
};

TEST_F(DeviceAgentGuiTest, AnswersCommandsWithTheirExactResults) {
    // The user's own files: a note, a secret, and a Shortcut.
    std::ofstream(app->home() / "notes.txt") << "buy milk\n";
    std::filesystem::create_directories(app->home() / ".ssh");
    std::ofstream(app->home() / ".ssh/id_ed25519") << "PRIVATE KEY";
    std::filesystem::create_symlink(app->home() / ".ssh/id_ed25519", app->home() / "harmless.txt");
    std::string shortcuts = app->home() / (".local/share/" + app->appID() + "/Shortcuts");
    std::filesystem::create_directories(shortcuts);
    std::ofstream(shortcuts + "/Greet") << "#!/bin/sh\nprintf 'Hello, '; cat\n";
    std::filesystem::permissions(shortcuts + "/Greet", std::filesystem::perms::owner_all);

    const std::string device = startSignedIn(true);
    ASSERT_FALSE(device.empty());
    // The application's window is the active one (frontmost is checked below).
    ASSERT_TRUE(waitFor(
        [&] {
            auto window = app->visibleWindow(displayName());
            return !window.empty() && activeWindow() == window;
        },
        60s));
    const std::string home = app->home().path();

    auto results = run(
        device,
        json::array({
            {{"id", "set"}, {"kind", "clipboard_set"}, {"args", {{"text", "h\u00e9llo \u2713"}}}},
        }));
    EXPECT_EQ(results["set"],
              json({{"id", "set"}, {"ok", true}, {"output", "clipboard set (7 characters)"}}));
    results = run(
        device,
        json::array({
            {{"id", "get"}, {"kind", "clipboard_get"}},
            {{"id", "note"}, {"kind", "read_file"}, {"args", {{"path", "~/notes.txt"}}}},
            {{"id", "key"}, {"kind", "read_file"}, {"args", {{"path", "~/.ssh/id_ed25519"}}}},
            {{"id", "link"}, {"kind", "read_file"}, {"args", {{"path", "~/harmless.txt"}}}},
            {{"id", "shadow"}, {"kind", "read_file"}, {"args", {{"path", "/etc/shadow"}}}},
            {{"id", "file-url"}, {"kind", "open_url"}, {"args", {{"url", "file:///etc/passwd"}}}},
            {{"id", "front"}, {"kind", "frontmost"}},
            {{"id", "shot"}, {"kind", "screenshot"}},
            {{"id", "list"}, {"kind", "shortcuts"}},
            {{"id", "greet"},
             {"kind", "shortcut"},
             {"args", {{"name", "Greet"}, {"input", "Vesk"}}}},
            {{"id", 7}, {"kind", "reboot"}},
        }));
    auto failure = [](const std::string& id, const std::string& error) {
        return json({{"id", id}, {"ok", false}, {"output", ""}, {"error", error}});
    };
    EXPECT_EQ(results["get"], json({{"id", "get"}, {"ok", true}, {"output", "h\u00e9llo \u2713"}}));
    EXPECT_EQ(results["note"], json({{"id", "note"}, {"ok", true}, {"output", "buy milk\n"}}));
    EXPECT_EQ(results["key"], failure("key", "refused: " + home + "/.ssh holds secrets"));
    EXPECT_EQ(results["link"], failure("link", "refused: " + home + "/.ssh holds secrets"));
    EXPECT_EQ(results["shadow"], failure("shadow", "refused: /etc/shadow holds secrets"));
    EXPECT_EQ(results["file-url"],
              failure("file-url", "open_url only opens http and https links (refused file:)"));
    EXPECT_EQ(results["7"], failure("7", "unknown command kind reboot"));
    EXPECT_EQ(results["list"], json({{"id", "list"}, {"ok", true}, {"output", "Greet"}}));
    EXPECT_EQ(results["greet"], json({{"id", "greet"}, {"ok", true}, {"output", "Hello, Vesk"}}));

    // The application's own window is in front.
    ASSERT_EQ(results["front"]["ok"], true) << results["front"];
    auto front = json::parse(results["front"]["output"].get<std::string>());
    EXPECT_EQ(front["pid"], app->process().pid());
    EXPECT_EQ(front["title_source"], "window-list");
    EXPECT_EQ(front["window_title"], displayName());
    EXPECT_FALSE(front.contains("note"));

    const auto& shot = results["shot"];
    ASSERT_EQ(shot["ok"], true) << shot;
    EXPECT_EQ(shot["mime"], "image/jpeg");
    gsize size = 0;
    guchar* jpeg = g_base64_decode(shot["attachment_b64"].get<std::string>().c_str(), &size);
    ASSERT_GT(size, 2u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    g_free(jpeg);
    EXPECT_EQ(shot["output"], "screenshot 1600x1000, " + std::to_string(size) + " bytes");

    // Every action left its line; reading ones raised a notice (not checked here).
    ASSERT_TRUE(waitFor([&] { return actionLog().size() >= 12; }, 30s));
    auto log = actionLog();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "Vesk read ~/.ssh/id_ed25519 \u2014 failed: refused: " + home +
                            "/.ssh holds secrets"),
              log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "Vesk took a screenshot"), log.end());
}

TEST_F(DeviceAgentGuiTest, OwnerQuestionIsAnsweredInItsDialog) {
    const std::string device = startSignedIn(true);
    ASSERT_FALSE(device.empty());
    // Once the page has settled the session (which brings the main window forward), a question
    // comes in front of it.
    ASSERT_TRUE(waitFor(
        [&] {
            return app->process().output().find("session hook: signed-in") != std::string::npos;
        },
        60s));
    service.control("POST", "/_dev/device/commands",
                    json{{"device", device},
                         {"kind", "ask"},
                         {"id", "q"},
                         {"args", {{"question", "Favourite colour?"}}}});
    std::string dialog;
    ASSERT_TRUE(waitFor([&] { return !(dialog = app->visibleWindow("Vesk asks")).empty(); }, 60s))
        << app->process().output();
    const auto seen = std::chrono::steady_clock::now();
    screenshot("device-owner-question");
    // The field has the focus: typing goes straight into it, Return sends. Keys of the dialog's
    // first half second are dropped (typing meant for another window), so the person here reads
    // the question that long first; the dialog was up before it was seen.
    commandOutput({"xdotool", "windowactivate", "--sync", dialog});
    std::this_thread::sleep_until(seen + adapters::keyGuardSpan);
    commandOutput({"xdotool", "type", "--delay", "20", "blue"});
    commandOutput({"xdotool", "key", "Return"});
    auto results = service.control("GET", "/_dev/device/results?count=1&wait_ms=60000")["results"];
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["id"], "q");
    EXPECT_EQ(results[0]["ok"], true);
    EXPECT_EQ(results[0]["output"], "blue");
}

TEST_F(DeviceAgentGuiTest, WithActingOffEveryKindIsRefused) {
    // A fresh install: the switch settles to off.
    const std::string device = startSignedIn(std::nullopt);
    ASSERT_FALSE(device.empty());
    const std::string message =
        "\"Allow Vesk to act on this computer\" is off (the default on a new "
        "install); the person can turn it on in the " +
        displayName() + " menu or Settings.";
    json commands = json::array();
    for (const char* kind : {"notify", "shortcut", "shortcuts", "clipboard_get", "clipboard_set",
                             "frontmost", "open_url", "read_file", "screenshot", "ask", "reboot"})
        commands.push_back(
            {{"id", kind},
             {"kind", kind},
             {"args", {{"text", "x"}, {"path", "~/x"}, {"url", "https://x.test"}, {"name", "S"}}}});
    auto results = run(device, commands);
    for (const auto& c : commands) {
        std::string id = c["id"];
        EXPECT_EQ(results[id],
                  json({{"id", id}, {"ok", false}, {"output", ""}, {"error", message}}))
            << id;
    }
    ASSERT_TRUE(waitFor([&] { return actionLog().size() >= commands.size(); }, 30s));
    auto log = actionLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "Refused: Vesk took a screenshot (acting is off)"),
              log.end());
    EXPECT_TRUE(app->visibleWindow("Vesk asks").empty());
}

TEST_F(DeviceAgentGuiTest, QuitWithAQuestionOpenAndAShortcutSleepingEndsEverythingInTime) {
    // A Shortcut that notes its process id and sleeps.
    std::string shortcuts = app->home() / (".local/share/" + app->appID() + "/Shortcuts");
    std::filesystem::create_directories(shortcuts);
    const std::string pidFile = app->home() / "nap.pid";
    std::ofstream(shortcuts + "/Nap") << "#!/bin/sh\necho $$ > '" << pidFile << ".new'\nmv '"
                                      << pidFile << ".new' '" << pidFile << "'\nsleep 600\n";
    std::filesystem::permissions(shortcuts + "/Nap", std::filesystem::perms::owner_all);

    const std::string device = startSignedIn(true);
    ASSERT_FALSE(device.empty());
    ASSERT_TRUE(waitFor(
        [&] {
            return app->process().output().find("session hook: signed-in") != std::string::npos;
        },
        60s));
    service.control(
        "POST", "/_dev/device/commands",
        json{{"device", device},
             {"commands",
              json::array({{{"id", "q"}, {"kind", "ask"}, {"args", {{"question", "Still there?"}}}},
                           {{"id", "nap"}, {"kind", "shortcut"}, {"args", {{"name", "Nap"}}}}})}});
    ASSERT_TRUE(waitFor([&] { return !app->visibleWindow("Vesk asks").empty(); }, 60s))
        << app->process().output();
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(pidFile); }, 60s))
        << app->process().output();
    pid_t script = std::stoi(readFile(pidFile));
    pid_t group = getpgid(script);
    ASSERT_GT(group, 0);
    ASSERT_NE(group, getpgid(app->process().pid())) << "the Shortcut runs in a group of its own";
    auto before = descendants(app->process().pid());
    ASSERT_TRUE(before.count(script)) << "the Shortcut is the application's descendant";

    app->process().signal(SIGTERM);  // how the session ends the application
    auto code = app->process().waitExit(60s);
    ASSERT_TRUE(code.has_value()) << "still running\n" << app->process().output();
    EXPECT_EQ(*code, 0) << "an exit status, not a signal (no crash, no core)\n"
                        << app->process().output();
    EXPECT_EQ(app->process().output().find("did not stop in time"), std::string::npos)
        << "every thread ended within the quit's budget\n"
        << app->process().output();
    EXPECT_TRUE(waitFor([&] { return kill(-group, 0) == -1 && errno == ESRCH; }, 30s))
        << "a process of the Shortcut's group is left";
    EXPECT_TRUE(waitFor(
        [&] { return std::all_of(before.begin(), before.end(), [](pid_t p) { return ended(p); }); },
        30s))
        << "a process the application started is left";
}

}  // namespace
