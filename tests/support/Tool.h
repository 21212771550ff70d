#pragma once
// Runs a desktop tool for a test (xdotool, wmctrl, xprop, xwininfo, secret-tool, gdbus) and
// reads what it wrote. A tool that is missing, cannot start, is still running at the deadline
// or ends with an exit code the caller did not allow throws ToolFailure, which the test
// reports as its failure: a check on the output ("the window is gone", "no token is stored")
// can never pass on a broken tool.
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zuroru {

namespace testsupport {

struct ToolFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ToolRun {
    int exitCode = -1;
    std::string out, err;  // trimmed of white space at both ends
};

// The run, whatever its exit code (the caller judges it); throws when the tool is missing,
// cannot start or outlives `deadline`.
ToolRun runTool(const std::vector<std::string>& argv,
                std::chrono::milliseconds deadline = std::chrono::seconds(30));

// Standard output of a run that must end with exit code 0.
std::string commandOutput(const std::vector<std::string>& argv,
                          std::chrono::milliseconds deadline = std::chrono::seconds(30));

// For a search that answers "nothing found" with exit code 1 and nothing on standard error
// (xdotool search, secret-tool lookup): nothing then, its standard output on exit code 0.
std::optional<std::string> commandQuery(
    const std::vector<std::string>& argv,
    std::chrono::milliseconds deadline = std::chrono::seconds(30));

}  // namespace testsupport

}  // namespace zuroru
