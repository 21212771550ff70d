/*
 * Runs a program for a test and turns doubtful outcomes into a thrown ToolFailure that carries the
 * command line and, once there was a run, both outputs. runTool does the work and accepts any exit
 * code from zero up; commandOutput and commandQuery call it and narrow which codes are allowed.
 */
#include "support/Tool.h"

#include <glib.h>

#include "linux/adapters/GOwned.h"
#include "linux/adapters/process/Proc.h"

namespace zuroru {

namespace testsupport {
namespace {

// Joins the arguments with single spaces and no quoting, for messages only: {"xprop", "-root"}
// becomes "xprop -root".
std::string described(const std::vector<std::string>& argv) {
    std::string text;
    for (const auto& a : argv) text += (text.empty() ? "" : " ") + a;
    return text;
}

[[noreturn]] void fail(const std::vector<std::string>& argv, const std::string& why,
                       const ToolRun* run = nullptr) {
    std::string message = "`" + described(argv) + "` " + why;
    if (run) message += "\nstandard output: " + run->out + "\nstandard error: " + run->err;
    throw ToolFailure(message);
}

}  // namespace

ToolRun runTool(const std::vector<std::string>& argv, std::chrono::milliseconds deadline) {
    if (argv.empty()) throw ToolFailure("runTool: no program given");
    // Looking the program up first lets the message say that it is not installed, which a failed
    // start alone would not tell.
    adapters::GChars found{g_find_program_in_path(argv[0].c_str())};
    if (!found) fail(argv, "failed: " + argv[0] + " is not installed (not found in PATH)");
    const std::string path = found.str();

    const auto start = std::chrono::steady_clock::now();
    // The runner takes seconds as a double, so 1500 ms is passed as 1.5.
    const auto result = adapters::Proc::run(path, {argv.begin() + 1, argv.end()},
                                            std::chrono::duration<double>(deadline).count());
    ToolRun run{result.code, result.out, result.err};
    // A failed start is checked before the elapsed time, so it is not reported as a timeout.
    if (result.code < 0) fail(argv, "could not start", &run);
    // The runner ends a child at the deadline; its code then is the signal's number.
    if (std::chrono::steady_clock::now() - start >= deadline)
        fail(argv, "was still running after " + std::to_string(deadline.count()) + " ms", &run);
    return run;
}

std::string commandOutput(const std::vector<std::string>& argv,
                          std::chrono::milliseconds deadline) {
    ToolRun run = runTool(argv, deadline);
    if (run.exitCode != 0)
        fail(argv, "failed with exit code " + std::to_string(run.exitCode), &run);
    return run.out;
}

std::optional<std::string> commandQuery(const std::vector<std::string>& argv,
                                        std::chrono::milliseconds deadline) {
    ToolRun run = runTool(argv, deadline);
    if (run.exitCode == 0) return run.out;
    // Both conditions are needed: exit code 1 with text on standard error is a real failure and
    // throws, while exit code 1 in silence means that nothing was found.
    if (run.exitCode == 1 && run.err.empty()) return std::nullopt;
    fail(argv, "failed with exit code " + std::to_string(run.exitCode), &run);
}

}  // namespace testsupport

}  // namespace zuroru
