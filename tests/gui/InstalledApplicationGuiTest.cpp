// The application as `cmake --install` lays it out in a fresh prefix: it starts from there with
// the bundle file and web extension beside its executable, its desktop entry registers the
// zuroru: scheme (so `gio open` hands a link to the running instance), the window's class is
// the one the entry names, and the command line answers --version and --help. It is started as
// in a Wayland session that asks GDK for Wayland, which must not keep it off the X display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/AppUnderTest.h"
#include "support/Artifacts.h"
#include "support/DevService.h"
#include "support/Files.h"
#include "support/Tool.h"
#include "support/WaitFor.h"

using namespace zuroru;

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

class InstalledApplicationGuiTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "needs the headless session of scripts/test";
        ChildProcess install(
            ChildSpec{{"cmake", "--install", buildDir(), "--prefix", prefix.path()}, {}, "", ""});
        ASSERT_EQ(install.waitExit(120s), 0) << install.output();
        // The installed bundle file, pointed at the stand-in and given this test's own id.
        service.writeBundle(prefix / "lib/zuroru/bundle.json", {{"CFBundleIdentifier", appID}});
    }

    // The environment of a desktop session that has the prefix in its search paths.
    std::map<std::string, std::optional<std::string>> env() const {
        auto e = home.env();
        const char* path = std::getenv("PATH");
        e["PATH"] = prefix / "bin" + ":" + (path ? path : "/usr/bin:/bin");
        e["XDG_DATA_DIRS"] = prefix / "share" + ":/usr/share";
        e["ZURORU_BUNDLE_FILE"] = std::nullopt;  // the installed one beside the executable
        e["GSETTINGS_BACKEND"] = "memory";
        e["G_MESSAGES_DEBUG"] = "ai.vesk.zuroru";  // the log domain: the debug lines too
        return e;
    }

    struct Run {
        std::optional<int> exitCode;
        std::string out, err;
    };
    // Runs a command to its end, with standard output and error apart.
    Run run(std::vector<std::string> argv) {
        std::string errPath = home / "run.err";
        argv.insert(argv.begin(), {"sh", "-c", "exec \"$0\" \"$@\" 2>\"$RUN_ERR\""});
        ChildSpec spec{argv, env(), "", ""};
        spec.env["RUN_ERR"] = errPath;
        ChildProcess child(spec);
        Run r;
        r.exitCode = child.waitExit(60s);
        r.out = child.output();
        r.err = readFile(errPath);
        return r;
    }

    TempDir prefix;
    TestHome home;
    DevService service;
    std::string appID = "ai.vesk.zuroru.installed" + std::to_string(getpid());
};

TEST_F(InstalledApplicationGuiTest, CommandLineAnswersVersionAndHelp) {
    const std::string zuroru = prefix / "bin/zuroru";
    auto version = run({zuroru, "--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    // The version comes from the bundle file found beside the installed executable.
    auto bundle = nlohmann::json::parse(readFile(prefix / "lib/zuroru/bundle.json"));
    EXPECT_EQ(version.out, "zuroru " + bundle["CFBundleShortVersionString"].get<std::string>() +
                               " (" + bundle["CFBundleVersion"].get<std::string>() + ")\n");

    auto help = run({zuroru, "--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    for (const char* part :
         {"Usage:", "--help-gapplication", "--version", "zuroru ask QUESTION", "zuroru send TEXT"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part << " missing from\n" << help.out;
    auto gapplication = run({zuroru, "--help-gapplication"});
    EXPECT_EQ(gapplication.exitCode, 0);
    EXPECT_NE(gapplication.out.find("--gapplication-service"), std::string::npos)
        << gapplication.out;

    auto bogus = run({zuroru, "--no-such-option"});
    EXPECT_NE(bogus.exitCode, 0);
    EXPECT_NE((bogus.out + bogus.err).find("--no-such-option"), std::string::npos) << bogus.err;
}

TEST_F(InstalledApplicationGuiTest, RunsFromThePrefixAndTakesALinkOpenedThroughItsDesktopEntry) {
    const std::string entry = readFile(prefix / "share/applications/ai.vesk.zuroru.desktop");
    ASSERT_NE(entry.find("Exec=zuroru %u"), std::string::npos) << entry;

    auto appEnv = env();
    appEnv["WAYLAND_DISPLAY"] = "wayland-zuroru-absent";
    appEnv["GDK_BACKEND"] = "wayland";
    ChildProcess app(ChildSpec{{prefix / "bin/zuroru"}, appEnv, "", ""});
    std::string window;
    ASSERT_TRUE(waitFor(
        [&] {
            auto ids = searchWindows({"--all", "--onlyvisible", "--pid", std::to_string(app.pid()),
                                      "--name", "^Vesk AI$"});
            window = ids.empty() ? "" : ids.front();
            return !window.empty();
        },
        60s))
        << app.output();
    EXPECT_FALSE(service.waitForRequest("route=/chat&method=GET", 60s).is_null());
    ASSERT_TRUE(
        waitFor([&] { return app.output().find("splash hidden") != std::string::npos; }, 60s))
        << app.output();
    EXPECT_EQ(app.output().find("extension is missing"), std::string::npos)
        << "the web extension must be found beside the installed executable\n"
        << app.output();
    screenshot("installed-application");
    const std::string notice = "ZuroRU: Wayland session: running through XWayland.";
    auto first = app.output().find(notice);
    EXPECT_NE(first, std::string::npos) << app.output();
    EXPECT_EQ(app.output().find(notice, first + 1), std::string::npos) << "said more than once";

    // Desktops match the window to its entry by the window's class.
    const std::string wmClass = commandOutput({"xprop", "-id", window, "WM_CLASS"});
    auto at = entry.find("StartupWMClass=");
    ASSERT_NE(at, std::string::npos);
    const std::string named = entry.substr(at + 15, entry.find('\n', at) - at - 15);
    EXPECT_NE(wmClass.find("\"" + named + "\""), std::string::npos) << wmClass << " vs " << named;

    // `gio open` finds the handler of the scheme through the installed entry; the launch it
    // makes hands the link to the running instance and ends.
    const std::string link = "zuroru://ask?q=installed%20and%20asked&send=1";
    auto opened = run({"gio", "open", link});
    EXPECT_EQ(opened.exitCode, 0) << opened.err;
    EXPECT_TRUE(waitFor(
        [&] { return app.output().find("link received: " + link) != std::string::npos; }, 60s))
        << app.output();
    EXPECT_TRUE(app.running());
}

}  // namespace
