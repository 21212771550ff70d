#pragma once
// Where tests find the build and leave what a person may want to look at afterwards:
// <build>/artifacts (screenshots) and <build>/artifacts/logs (child process output).
#include <string>

namespace zuroru {

namespace testsupport {

// $ZURORU_BUILD_DIR when set, else the build folder the tests were configured in.
std::string buildDir();
// $ZURORU_ARTIFACTS_DIR when set (two test runs side by side keep apart the logs they read
// back), else <build>/artifacts; created on first use.
std::string artifactsDir();
std::string logsDir();  // created on first use

// A picture of the whole screen ($DISPLAY) as <artifacts>/<name>.png; returns its path, or
// the empty string when it could not be taken.
std::string screenshot(const std::string& name);

}  // namespace testsupport

}  // namespace zuroru
