#include "support/ChildTests.h"

#include <filesystem>
#include <fstream>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace zuroru::testsupport {

namespace {

constexpr const char* privateBusConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

}  // namespace

::testing::AssertionResult childTestsPass(const ChildTests& run) {
    TempDir dir;
    std::vector<std::string> argv;
    if (run.privateBus) {
        std::ofstream(dir / "bus.conf") << privateBusConfig;
        argv = {"/usr/bin/dbus-run-session", "--config-file=" + (dir / "bus.conf"), "--"};
    }
    argv.push_back(std::filesystem::read_symlink("/proc/self/exe").string());
    argv.push_back("--gtest_filter=" + run.filter);
    ChildProcess child(ChildSpec{argv, run.env, "", ""});
    auto code = child.waitExit(std::chrono::seconds(120));
    if (!code)
        return ::testing::AssertionFailure() << "the child hung; its output:\n" << child.output();
    const std::string passed = "[  PASSED  ] " + std::to_string(run.expectedPassed) +
                               (run.expectedPassed == 1 ? " test" : " tests");
    if (*code != 0 || child.output().find(passed) == std::string::npos)
        return ::testing::AssertionFailure()
               << "the child ended with " << *code << " and did not report \"" << passed
               << "\"; its output:\n"
               << child.output();
    return ::testing::AssertionSuccess();
}

}  // namespace zuroru::testsupport
