// Launch at login through a real autostart folder: the entry validates with the desktop's own
// checker, turning off keeps it with Hidden=true, odd executable paths stay one argument, and
// an unwritable folder is reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "linux/adapters/Proc.h"
#include "linux/adapters/XdgAutostart.h"
#include "support/Files.h"
#include "support/TempDir.h"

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
