// Launch at login through a real autostart folder: the entry validates with the desktop's own
// checker, turning off keeps it with Hidden=true, odd executable paths stay one argument, and
// an unwritable folder is reported. "Open Login Items" opens the desktop's startup settings,
// else the folder in the file manager, else is not offered.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "linux/adapters/files/XdgAutostart.h"
#include "linux/adapters/process/Proc.h"
#include "support/Files.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

using namespace zuroru;
using Status = platform::LoginItems::Status;

TEST(XdgAutostartTest, RegisterValidateAndTurnOff) {
    testsupport::TempDir dir;
    const std::string exe = dir.path() + "/my \"odd\" $dir/zuroru";
    adapters::XdgAutostart item(dir.path() + "/autostart", "ai.vesk.test", "Vesk AI", exe);
    EXPECT_EQ(item.status(), Status::notRegistered);
    EXPECT_FALSE(item.unregisterApp());  // nothing to turn off
    EXPECT_FALSE(std::filesystem::exists(item.path()));

    EXPECT_FALSE(item.registerApp());
    EXPECT_EQ(item.status(), Status::enabled);
    auto check = adapters::Proc::run("/usr/bin/desktop-file-validate", {item.path()}, 30);
    EXPECT_EQ(check.code, 0) << check.out << check.err << testsupport::readFile(item.path());
    // Quoted as the desktop-entry rules ask: one argument whatever the path holds.
    EXPECT_NE(testsupport::readFile(item.path())
                  .find("Exec=\"" + dir.path() + "/my \\\\\"odd\\\\\" \\\\$dir/zuroru\"\n"),
              std::string::npos)
        << testsupport::readFile(item.path());

    EXPECT_FALSE(item.unregisterApp());
    EXPECT_EQ(item.status(), Status::notRegistered);
    EXPECT_NE(testsupport::readFile(item.path()).find("Hidden=true"), std::string::npos);
    EXPECT_FALSE(item.registerApp());
    EXPECT_EQ(item.status(), Status::enabled);
}

TEST(XdgAutostartTest, UnwritableFolderIsReported) {
    testsupport::TempDir dir;
    {
        std::ofstream blocker(dir.path() + "/autostart");  // a file where the folder should be
    }
    adapters::XdgAutostart item(dir.path() + "/autostart", "ai.vesk.test", "Vesk AI", "/bin/true");
    auto error = item.registerApp();
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("Could not write"), std::string::npos);
    EXPECT_EQ(item.status(), Status::notRegistered);
}

namespace {

// A desktop of its own: data and config folders that hold only what a test puts there, a
// program that notes its arguments, and the desktop's name. GIO reads these folders once per
// process, and each test runs in a process of its own.
struct DesktopFolders {
    testsupport::TempDir root;
    std::string data = root.path() + "/data", config = root.path() + "/config";
    testsupport::ScopedEnv dataDirs{"XDG_DATA_DIRS", data};
    testsupport::ScopedEnv dataHome{"XDG_DATA_HOME", root.path() + "/data-home"};
    testsupport::ScopedEnv configHome{"XDG_CONFIG_HOME", config};
    testsupport::ScopedEnv configDirs{"XDG_CONFIG_DIRS", root.path() + "/config-dirs"};
    testsupport::ScopedEnv desktop{"XDG_CURRENT_DESKTOP", std::string("XFCE")};
    testsupport::ScopedEnv path{"PATH", std::string("/usr/bin:/bin")};

    DesktopFolders() { std::filesystem::create_directories(data + "/applications"); }
    // An app `id` whose program writes its arguments to `root/<id>.ran`.
    void app(const std::string& id, const std::string& extra) {
        std::string script = root.path() + "/" + id + ".sh";
        testsupport::writeFile(script, "#!/bin/sh\necho \"$@\" > '" + ran(id) + ".part'\nmv '" +
                                           ran(id) + ".part' '" + ran(id) + "'\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        testsupport::writeFile(
            data + "/applications/" + id + ".desktop",
            "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + script + " %u\n" + extra);
    }
    std::string ran(const std::string& id) const { return root.path() + "/" + id + ".ran"; }
    // `app` is the default for folders.
    void fileManager(const std::string& id) {
        app(id, "MimeType=inode/directory;\n");
        std::filesystem::create_directories(config);
        testsupport::writeFile(config + "/mimeapps.list",
                               "[Default Applications]\ninode/directory=" + id + ".desktop\n");
    }
};

}  // namespace

TEST(XdgAutostartTest, SettingsProgramsOfTheCurrentDesktopComeFirst) {
    struct Case {
        std::string current, first;
    };
    for (const Case& c : std::vector<Case>{{"", "gnome-session-properties.desktop"},
                                           {"XFCE", "xfce-session-settings.desktop"},
                                           {"ubuntu:GNOME", "gnome-session-properties.desktop"},
                                           {"KDE", "kcm_autostart.desktop"},
                                           {"Unknown:MATE", "mate-session-properties.desktop"}}) {
        auto programs = adapters::XdgAutostart::settingsPrograms(c.current);
        ASSERT_FALSE(programs.empty());
        EXPECT_EQ(programs[0].desktopEntry, c.first) << c.current;
        EXPECT_EQ(programs.size(), adapters::XdgAutostart::settingsPrograms("").size());
    }
}

TEST(XdgAutostartTest, OpensTheDesktopsStartupSettings) {
    DesktopFolders desktop;
    desktop.app("xfce-session-settings", "");
    desktop.fileManager("files");
    adapters::XdgAutostart item(desktop.root.path() + "/autostart", "ai.vesk.test", "Vesk AI",
                                "/bin/true");
    ASSERT_TRUE(item.canOpenSettings());
    item.openSettings();
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return std::filesystem::exists(desktop.ran("xfce-session-settings")); }));
    EXPECT_FALSE(std::filesystem::exists(desktop.ran("files")));
}

TEST(XdgAutostartTest, ElseShowsTheAutostartFolderInTheFileManager) {
    DesktopFolders desktop;
    desktop.fileManager("files");
    const std::string folder = desktop.root.path() + "/not yet made/autostart";
    adapters::XdgAutostart item(folder, "ai.vesk.test", "Vesk AI", "/bin/true");
    ASSERT_TRUE(item.canOpenSettings());
    item.openSettings();
    ASSERT_TRUE(
        testsupport::waitFor([&] { return std::filesystem::exists(desktop.ran("files")); }));
    // GIO hands a local file's path to a program that takes %u.
    EXPECT_EQ(testsupport::readFile(desktop.ran("files")), folder + "\n");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(XdgAutostartTest, WithNeitherThereIsNothingToOpen) {
    DesktopFolders desktop;
    adapters::XdgAutostart item(desktop.root.path() + "/autostart", "ai.vesk.test", "Vesk AI",
                                "/bin/true");
    EXPECT_FALSE(item.canOpenSettings());
}
