#pragma once
// Tests of what file modes refuse. Root passes every mode check, so when the test process runs
// as root the current test runs again in a child as the unprivileged user scripts/setup
// creates, and the child's result is the test's.
//
//     if (testsupport::ranAsUnprivilegedUser()) return;
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/ChildProcess.h"

namespace zuroru {

namespace testsupport {

inline constexpr const char* unprivilegedUser = "zuroru-test";

// False when this process is not root: the test goes on here. True when the test ran in the
// child (a failure there is reported here) or could not (no such user: a failure).
inline bool ranAsUnprivilegedUser() {
    if (::geteuid() != 0) return false;
    if (!::getpwnam(unprivilegedUser)) {
        ADD_FAILURE() << "root passes every mode check: this test runs as the user "
                      << unprivilegedUser << ", which scripts/setup creates";
        return true;
    }
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // A copy of this program in a folder the user may enter (the build folder may sit in one
    // that is closed to others); the child makes its own temporary folder, since the parent's
    // is closed to other users too.
    namespace fs = std::filesystem;
    std::string folder = (fs::path("/tmp") / "zuroru-unprivileged-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        ADD_FAILURE() << "no folder for the unprivileged copy";
        return true;
    }
    const fs::path copy = fs::path(folder) / "tests";
    fs::copy_file(fs::read_symlink("/proc/self/exe"), copy);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    ChildProcess child(ChildSpec{{"setpriv", std::string("--reuid=") + unprivilegedUser,
                                  std::string("--regid=") + unprivilegedUser, "--clear-groups",
                                  copy.string(), "--gtest_filter=" + name},
                                 {{"TMPDIR", "/tmp"}},
                                 "",
                                 "/tmp"});
    auto code = child.waitExit(std::chrono::seconds(120));
    EXPECT_EQ(code, 0) << "as " << unprivilegedUser << ":\n" << child.output();
    EXPECT_NE(child.output().find("[       OK ] " + name), std::string::npos)
        << "the test did not pass as " << unprivilegedUser << ":\n"
        << child.output();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return true;
}

}  // namespace testsupport

}  // namespace zuroru
